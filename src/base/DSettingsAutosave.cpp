/*
 * A single-shot timer runs saveNow, and the store's change notifier starts it. Changes within one
 * delay therefore share one save, and failures are reported once until a save succeeds.
 */
#include "DSettingsAutosave.h"

#include "DSettingsStore.h"

DSettingsAutosave::DSettingsAutosave(DSettingsStore& store, int delayMs, QObject* parent)
    : QObject(parent), m_store(store) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &DSettingsAutosave::saveNow);
    // The store tells under its lock, possibly on a worker thread: only an event is posted.
    m_store.setChangeNotifier([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A running timer is not restarted, so a steady stream of changes is still saved
                // one delay after the first.
                if (!m_timer.isActive())
                    m_timer.start();
            },
            Qt::QueuedConnection);
    });
}

DSettingsAutosave::~DSettingsAutosave() {
    m_store.setChangeNotifier({});
}

bool DSettingsAutosave::saveNow() {
    m_timer.stop();
    QString reason;
    if (m_store.save(&reason)) {
        m_failing = false;
        return true;
    }
    if (!m_failing) {
        m_failing = true;
        emit saveFailed(reason);
    }
    return false;
}
