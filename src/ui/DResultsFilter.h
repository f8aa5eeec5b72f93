#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class DResultsModel;

// The rows of the results list the filter bar lets through: all of them, or only the free, the
// registered or the ones to check again, and only names that hold the text typed. The test is
// a look at the row's own fields, so filtering two million rows takes a moment, not minutes.
class DResultsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Show { All, Free, Registered, CheckAgain };

    explicit DResultsFilter(DResultsModel* source, QObject* parent = nullptr);

    void setShow(Show show);
    Show show() const { return m_show; }
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // Whether some row may be left out.
    bool isFiltering() const { return m_show != Show::All || !m_text.isEmpty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void refilter();

    DResultsModel* m_source;
    Show m_show = Show::All;
    QString m_text;
};
