/*
 * Passes generated candidates on to the active task manager. A call made on the thread that owns
 * m_context goes straight through. Calls from other threads are gathered in m_pending and
 * delivered in one HandOver::call on that thread. EndCandidates flushes any remainder before
 * telling the manager the run has ended.
 */
#include "DCandidateRelay.h"

#include "base/ThreadHandOver.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QThread>

DCandidateRelay::DCandidateRelay(DManagerActiveTaskList& manager) : m_manager(manager) {}

void DCandidateRelay::AddCandidate(const QByteArray& name, const QString& display) {
    if (QThread::currentThread() == m_context.thread()) {
        m_manager.AddCandidate(name, display);
        return;
    }
    m_pending.emplace_back(name, display);
    // An invalid timer means no batch has gone since construction or since the last EndCandidates,
    // so the first candidate of a run goes over at once.
    if (m_pending.size() >= kBatchSize || !m_sinceFlush.isValid() ||
        m_sinceFlush.elapsed() >= kBatchAgeMs) {
        flush();
    }
}

void DCandidateRelay::flush() {
    // Restarted even when nothing is pending, so the batch age counts from the last flush attempt.
    m_sinceFlush.start();
    if (m_pending.empty()) {
        return;
    }
    HandOver::call(&m_context, [this] {
        for (const auto& [name, display] : m_pending) {
            m_manager.AddCandidate(name, display);
        }
    });
    // Cleared only after the hand-over, because the lambda reads m_pending through this rather
    // than through a copy.
    m_pending.clear();
}

void DCandidateRelay::EndCandidates() {
    if (QThread::currentThread() != m_context.thread()) {
        flush();
    }
    m_sinceFlush.invalidate();
    m_manager.EndCandidates();
}

bool DCandidateRelay::MayAddFromAnotherThread() const {
    // Candidates from another thread are handed to the manager's thread, which must not be the
    // one waiting for them.
    return QThread::currentThread() != m_context.thread();
}

bool DCandidateRelay::DomainNamesShowSpaces() const {
    return m_manager.DomainNamesShowSpaces();
}

bool DCandidateRelay::DomainNamesShowUpperCase() const {
    return m_manager.DomainNamesShowUpperCase();
}
