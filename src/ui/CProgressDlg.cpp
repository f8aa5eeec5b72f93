/*
 * Runs a worker function on its own thread behind a modal progress dialog and carries the worker's
 * progress back to the widgets. The worker starts at the dialog's first show and calls SetRange,
 * Update and SetStep from its thread. These calls store the newest values in m_pending under the
 * mutex and queue one delayed apply, which moves the values into the bar and the label. When the
 * worker returns, Close posts a reject. done, reached from Cancel or from that reject, sets the
 * cancel flag, waits for the thread while still serving the calls it posts, applies the last
 * values and closes.
 */
#include "CProgressDlg.h"

#include "base/ThreadHandOver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kApplyDelayMs = 40;

}  // namespace

CProgressDlg::CProgressDlg(Worker worker, const QString& caption, QWidget* parent)
    : QDialog(parent),
      m_worker(std::move(worker)),
      m_text(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_cancelButton(new QPushButton(u"Cancel"_s, this)) {
    setObjectName(u"progressDialog"_s);
    setWindowTitle(caption);
    setModal(true);
    m_text->setObjectName(u"progressText"_s);
    m_bar->setObjectName(u"progressBar"_s);
    m_cancelButton->setObjectName(u"progressCancel"_s);
    // A 0..0 range shows a busy bar until showEvent sets a real range.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CProgressDlg::~CProgressDlg() {
    // The dialog is normally closed before it goes; a worker still running would read freed
    // memory, so it is waited for here as a last resort.
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void CProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // exchange returns the old value, so only the first show starts the worker; later shows change
    // nothing.
    if (m_initialised.exchange(true)) {
        return;
    }
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_text->clear();
    // With a hidden start the dialog stays invisible until Show sets the opacity back to 1.
    if (m_hiddenStart) {
        setWindowOpacity(0.0);
    }
    startWorker();
}

void CProgressDlg::startWorker() {
    m_thread = QThread::create([this] {
        if (m_worker) {
            m_worker(*this);
        }
        // The dialog closes itself once the worker function returns.
        Close();
    });
    m_thread->start();
}

void CProgressDlg::post() {
    // Called with the mutex held. The newest values are shown a moment later, at most
    // every kApplyDelayMs: repainting for every candidate would cost more than making it.
    if (!m_applyQueued) {
        m_applyQueued = true;
        // m_applyQueued stays set until apply clears it, so updates in the meantime only overwrite
        // m_pending and queue no further apply.
        HandOver::post(this,
                       [this] { QTimer::singleShot(kApplyDelayMs, this, &CProgressDlg::apply); });
    }
}

void CProgressDlg::apply() {
    Pending pending;
    {
        QMutexLocker lock(&m_mutex);
        // The values are taken out under the lock so that the widgets are then set without holding
        // it.
        pending = std::move(m_pending);
        m_pending = {};
        m_applyQueued = false;
    }
    if (pending.range) {
        // The bar takes an int, so a larger max is clamped; for example, 3000000000 shows as
        // 2147483647.
        m_bar->setRange(0, static_cast<int>(qMin<quint32>(pending.max, INT_MAX)));
        m_bar->setValue(0);
        m_text->clear();
        if (!pending.caption.isEmpty()) {
            setWindowTitle(pending.caption);
        }
    }
    if (pending.text) {
        m_text->setText(pending.textValue);
    }
    if (pending.position) {
        m_bar->setValue(static_cast<int>(qMin<quint32>(pending.positionValue, INT_MAX)));
    }
}

void CProgressDlg::SetRange(quint32 max, const QString& caption) {
    // Calls made before the first show are ignored.
    if (!m_initialised) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    // A new range drops any pending text or position and forgets the last values, so the next
    // Update or SetStep is shown even if it equals an earlier one.
    m_pending = {};
    m_pending.range = true;
    m_pending.max = max;
    m_pending.caption = caption;
    m_lastCount = -1;
    m_lastPosition = -1;
    m_lastText.clear();
    post();
}

bool CProgressDlg::pendPosition(quint32 position) {
    // Called with the mutex held; a position equal to the last one queues nothing.
    if (position == m_lastPosition) {
        return false;
    }
    m_lastPosition = position;
    m_pending.position = true;
    m_pending.positionValue = position;
    return true;
}

void CProgressDlg::Update(quint32 count, quint32 position) {
    if (!m_initialised) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    if (count != m_lastCount) {
        m_lastCount = count;
        m_pending.text = true;
        m_pending.textValue = QString::asprintf("Generated %d domains", static_cast<int>(count));
        changed = true;
    }
    const bool positionChanged = pendPosition(position);
    if (changed || positionChanged) {
        post();
    }
}

void CProgressDlg::SetStep(const QString& text, quint32 position) {
    if (!m_initialised) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    bool changed = false;
    if (text != m_lastText) {
        m_lastText = text;
        m_pending.text = true;
        m_pending.textValue = text;
        changed = true;
    }
    const bool positionChanged = pendPosition(position);
    if (changed || positionChanged) {
        post();
    }
}

void CProgressDlg::Show() {
    HandOver::post(this, [this] {
        m_hiddenStart = false;
        setWindowOpacity(1.0);
    });
}

void CProgressDlg::Close() {
    // Called from the worker thread when it ends; the reject then reaches done, which waits for
    // that thread.
    HandOver::post(this, [this] { reject(); });
}

QString CProgressDlg::text() const {
    return m_text->text();
}

int CProgressDlg::position() const {
    return m_bar->value();
}

void CProgressDlg::done(int result) {
    // done runs only once, for example when Cancel is followed by the worker's own Close.
    if (m_closing) {
        return;
    }
    m_closing = true;
    m_cancel = true;
    if (m_thread) {
        // Give the worker a moment, then wait for it while serving the calls it makes into
        // this thread (a candidate added to the results list waits for that).
        m_thread->wait(QDeadlineTimer(100));
        // Each pass waits at most 50 ms or until the thread finishes, and the nested loop keeps
        // serving the calls the worker posts meanwhile.
        while (!m_thread->isFinished()) {
            QEventLoop loop;
            connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            if (!m_thread->isFinished()) {
                loop.exec();
            }
        }
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // This shows the last values the worker queued before it ended.
    apply();
    QDialog::done(result);
}
