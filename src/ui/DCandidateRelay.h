#pragma once

#include "generation/DCandidateReceiver.h"

#include <QElapsedTimer>
#include <QObject>

#include <utility>
#include <vector>

class DManagerActiveTaskList;

// Hands the candidates of a generation run from its worker thread to the active task manager on
// the user interface thread, a few hundred at a time. One blocking hand-over per candidate
// would cost more than making and storing the candidate; in batches the list keeps pace with
// generation. A batch goes over when it is full, when the last one went over a moment ago
// (so a slow run shows each name at once) and at the end of the run.
class DCandidateRelay : public DCandidateReceiver {
public:
    static constexpr std::size_t kBatchSize = 512;
    static constexpr qint64 kBatchAgeMs = 30;

    // Built on the user interface thread, where the manager's list lives.
    explicit DCandidateRelay(DManagerActiveTaskList& manager);

    void AddCandidate(const QByteArray& name, const QString& display) override;
    void EndCandidates() override;
    bool MayAddFromAnotherThread() const override;
    bool DomainNamesShowSpaces() const override;
    bool DomainNamesShowUpperCase() const override;

private:
    void flush();

    DManagerActiveTaskList& m_manager;
    QObject m_context;
    // Touched by one thread at a time: the thread that hands the generation's candidates over
    // (the generator's helper, then the generator at the end of the run), and read by the user
    // interface thread only while that thread waits for it.
    std::vector<std::pair<QByteArray, QString>> m_pending;
    QElapsedTimer m_sinceFlush;
};
