#pragma once

#include "generation/DGenerationProgress.h"

#include <QDialog>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

// The modal progress dialog that runs one piece of work on a worker thread. The worker reports
// through the progress interface (from its own thread) and learns of "Cancel" by the cancel
// flag; closing the dialog, by "Cancel" or when the worker is done, waits for the worker
// while the user interface thread keeps serving what the worker sends it.
class CProgressDlg : public QDialog, public DGenerationProgress {
    Q_OBJECT
public:
    using Worker = std::function<void(CProgressDlg&)>;

    CProgressDlg(Worker worker, const QString& caption, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Before exec(): keep the dialog hidden until the worker calls Show().
    void setHiddenStart(bool hidden) { m_hiddenStart = hidden; }

    void SetRange(quint32 max, const QString& caption) override;
    void Update(quint32 count, quint32 position) override;
    bool isCancelled() const override { return m_cancel.load(); }
    void SetStep(const QString& text, quint32 position);
    void Show();
    // Asks the dialog to close; the worker calls it when it is done.
    void Close();

    QString text() const;
    int position() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Pending {
        bool range = false;
        quint32 max = 0;
        QString caption;
        bool text = false;
        QString textValue;
        bool position = false;
        quint32 positionValue = 0;
    };
    void post();
    // Queues a new bar position; false when it is the one last queued. m_mutex is held.
    bool pendPosition(quint32 position);
    void apply();
    void startWorker();

    Worker m_worker;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_initialised{false};
    bool m_hiddenStart = false;
    bool m_closing = false;

    // What the worker last reported, waiting to be shown on the user interface thread.
    QMutex m_mutex;
    Pending m_pending;
    bool m_applyQueued = false;
    qint64 m_lastCount = -1;
    qint64 m_lastPosition = -1;
    QString m_lastText;
};
