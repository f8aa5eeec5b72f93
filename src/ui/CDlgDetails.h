#pragma once

#include <QWidget>

class QPlainTextEdit;
class TaskItem;

// The details pane: the raw reply of the selected item's last check, read-only.
class CDlgDetails : public QWidget {
    Q_OBJECT
public:
    explicit CDlgDetails(QWidget* parent = nullptr);

    // Shows the item's raw reply, below the note when there is one; none empties the pane.
    void showItem(const TaskItem* item, const QString& note = {});
    QString text() const;

private:
    QPlainTextEdit* m_edit;
};
