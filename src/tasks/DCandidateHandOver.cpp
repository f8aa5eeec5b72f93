/*
 * Collects candidates from a producing thread into batches and posts each batch to the thread of
 * m_context, where the target receives them. When four batches have been posted but not yet taken,
 * the producer blocks until one is taken. EndCandidates and the option reads run on the target's
 * thread and wait for it. A caller already on that thread reaches the target directly, with no
 * batching.
 */
#include "DCandidateHandOver.h"

#include "base/ThreadHandOver.h"

#include <QThread>

DCandidateHandOver::DCandidateHandOver(DCandidateReceiver& target) : m_target(target) {}

bool DCandidateHandOver::onTargetThread() const {
    return QThread::currentThread() == m_context.thread();
}

template <typename F>
void DCandidateHandOver::callThere(F&& f) const {
    HandOver::call(&m_context, std::forward<F>(f));
}

void DCandidateHandOver::AddCandidate(const QByteArray& name, const QString& display) {
    if (onTargetThread()) {
        m_target.AddCandidate(name, display);
        return;
    }
    // Shared copies: the texts are not copied, only counted.
    m_batch.emplace_back(name, display);
    // A send happens at 2048 names, or when a name arrives after more than 30 ms. It also happens
    // when the timer is invalid, so the first name of a run goes over alone. The age is only
    // checked when a name arrives.
    if (m_batch.size() >= kBatchSize || !m_sinceSend.isValid() ||
        m_sinceSend.elapsed() >= kBatchAgeMs)
        send();
}

void DCandidateHandOver::send() {
    if (m_batch.empty()) {
        m_sinceSend.start();
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        // The target thread lowers m_inFlight after each batch it hands over, which frees room
        // here.
        m_taken.wait(lock, [this] { return m_inFlight < kBatchesInFlight; });
        ++m_inFlight;
    }
    // The batch moves into the posted call. The moved-from vector is then replaced and given room
    // for a full batch again.
    HandOver::post(&m_context, [this, batch = std::move(m_batch)] {
        for (const auto& [name, display] : batch)
            m_target.AddCandidate(name, display);
        {
            std::lock_guard lock(m_mutex);
            --m_inFlight;
        }
        m_taken.notify_all();
    });
    m_batch = Batch();
    m_batch.reserve(kBatchSize);
    // From here, not from before a wait for room: a held-back producer still fills its batches.
    m_sinceSend.start();
}

void DCandidateHandOver::EndCandidates() {
    if (onTargetThread()) {
        m_target.EndCandidates();
        return;
    }
    send();
    // Invalid again, so the next run's first candidate is sent at once.
    m_sinceSend.invalidate();
    // Queued after every batch: when it returns, the receiver has taken them all.
    callThere([this] { m_target.EndCandidates(); });
}

bool DCandidateHandOver::DomainNamesShowSpaces() const {
    bool show = true;
    callThere([this, &show] { show = m_target.DomainNamesShowSpaces(); });
    return show;
}

bool DCandidateHandOver::DomainNamesShowUpperCase() const {
    bool show = true;
    callThere([this, &show] { show = m_target.DomainNamesShowUpperCase(); });
    return show;
}
