#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
struct TaskBuilderSettings;

// What the four mode pages of the task builder share: a status label, the "Add to list"
// button, and the one-second timer that copies the page into the record after the user's
// last change.
class CTabModePage : public QWidget {
    Q_OBJECT
public:
    CTabModePage(int mode, TaskBuilderSettings& settings, QWidget* parent = nullptr);

    int mode() const { return m_mode; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* addButton() const { return m_add; }

    virtual void storePage() = 0;
    virtual void loadPage() = 0;

    // Restarts the one-second timer; called on every change the page watches.
    void restartTimer();

signals:
    // 1 when the page's fields changed, 0 when its "Add to list" was pressed.
    void taskBuilder(int mode, int changed);

protected:
    void showEvent(QShowEvent* event) override;
    // Lays out the page's controls above the status label and the button.
    QVBoxLayout* controlsLayout() const { return m_controls; }

    TaskBuilderSettings& m_settings;

private:
    void addToList();

    int m_mode;
    QTimer m_timer;
    QLabel* m_status;
    QPushButton* m_add;
    QVBoxLayout* m_controls;
};
