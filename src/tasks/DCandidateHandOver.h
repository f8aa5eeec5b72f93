#pragma once

#include "generation/DCandidateReceiver.h"

#include <QElapsedTimer>
#include <QObject>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// Hands a generation's candidates from the thread that makes them to a receiver on the thread
// that built this object (the manager's), in batches, so that making names and storing them
// use two processor cores. At most a few batches wait at a time: a producer faster than the
// receiver waits for it instead of piling names up, so that thread must keep its event loop
// running while another thread produces. The receiver sees every candidate in the order given,
// and EndCandidates only after the last one; a producer on the receiver's own thread hands
// everything over directly.
class DCandidateHandOver : public DCandidateReceiver {
public:
    explicit DCandidateHandOver(DCandidateReceiver& target);
    ~DCandidateHandOver() override = default;
    DCandidateHandOver(const DCandidateHandOver&) = delete;
    DCandidateHandOver& operator=(const DCandidateHandOver&) = delete;

    void AddCandidate(const QByteArray& name, const QString& display) override;
    // Waits until the receiver has taken every candidate and ended the run.
    void EndCandidates() override;
    // Read on the receiver's thread.
    bool DomainNamesShowSpaces() const override;
    bool DomainNamesShowUpperCase() const override;

    static constexpr std::size_t kBatchSize = 2048;
    static constexpr int kBatchesInFlight = 4;
    // A batch older than this goes over unfilled, so that a slow run shows each name soon.
    static constexpr qint64 kBatchAgeMs = 30;

private:
    using Batch = std::vector<std::pair<QByteArray, QString>>;

    bool onTargetThread() const;
    void send();
    // Runs f on the receiver's thread and waits for it.
    template <typename F>
    void callThere(F&& f) const;

    DCandidateReceiver& m_target;
    mutable QObject m_context;  // lives on the receiver's thread

    // Only on the producing thread.
    Batch m_batch;
    QElapsedTimer m_sinceSend;

    // Batches sent and not yet taken. Standard types: the thread checker sees them.
    std::mutex m_mutex;
    std::condition_variable m_taken;
    int m_inFlight = 0;
};
