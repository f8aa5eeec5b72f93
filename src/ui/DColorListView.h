#pragma once

#include <QTableView>

class DResultsModel;
class QAbstractProxyModel;

// The results list's table: rows painted in their zone colours (the model gives the colours),
// a hand cursor over the cells a click acts on, and the clicks, Delete and Copy passed on.
class DColorListView : public QTableView {
    Q_OBJECT
public:
    explicit DColorListView(QWidget* parent = nullptr);

    // The view shows the model through the proxy (the filter) when one is given; rows told
    // to the outside are the model's rows.
    void setResultsModel(DResultsModel* model, QAbstractProxyModel* shown = nullptr);
    DResultsModel* resultsModel() const { return m_model; }
    int modelRow(const QModelIndex& index) const;
    QModelIndex viewIndex(int modelRow, int column = 0) const;

    // The headers get a selection of their own that stays empty: a header asks its selection
    // whether each column is wholly selected when it paints, which over millions of selected
    // rows means looking at every row.
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

signals:
    void cellClicked(int row, int column);
    void deletePressed();
    void copyPressed();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateCursor(const QPoint& pos);

    DResultsModel* m_model = nullptr;
    QAbstractProxyModel* m_shown = nullptr;
    QItemSelectionModel* m_headerSelection = nullptr;
};
