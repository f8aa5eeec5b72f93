#pragma once

#include "DCandidateReceiver.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

// Hands a run's candidates to a receiver on a thread of its own, in batches, so that making
// names and storing them use two processor cores. At most a few batches wait at a time: a
// producer faster than the receiver waits for it instead of piling names up. The receiver sees
// every candidate in the order given, and EndCandidates only after the last one; the display
// options are read from it directly. Its AddCandidate must not wait for the thread that runs
// the producer (MayAddFromAnotherThread), else the pipe hands every candidate over directly.
class DCandidatePipe : public DCandidateReceiver {
public:
    explicit DCandidatePipe(DCandidateReceiver& target);
    ~DCandidatePipe() override;
    DCandidatePipe(const DCandidatePipe&) = delete;
    DCandidatePipe& operator=(const DCandidatePipe&) = delete;

    void AddCandidate(const QByteArray& name, const QString& display) override;
    // Waits until the receiver has taken every candidate, then ends the run on it.
    void EndCandidates() override;
    bool DomainNamesShowSpaces() const override { return m_target.DomainNamesShowSpaces(); }
    bool DomainNamesShowUpperCase() const override { return m_target.DomainNamesShowUpperCase(); }

    static constexpr std::size_t kBatchSize = 2048;
    static constexpr int kBatchesInFlight = 4;

private:
    using Batch = std::vector<std::pair<QByteArray, QString>>;

    void send();
    // Waits for the batches sent so far and stops the thread.
    void drain();
    // Hands the batch to the receiver on this thread.
    void deliverHere();

    DCandidateReceiver& m_target;
    Batch m_batch;
    QSemaphore m_free{kBatchesInFlight};
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;  // lives on m_thread while it runs
};
