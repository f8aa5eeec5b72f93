#include "generation/DCandidatePipe.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class Recorder : public DCandidateReceiver {
public:
    void AddCandidate(const QByteArray& name, const QString& display) override {
        if (slow)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        names.append(name);
        displays.append(display);
        threads.insert(QThread::currentThread());
        taken.fetch_add(1);
    }
    bool MayAddFromAnotherThread() const override { return fromAnotherThread; }
    void EndCandidates() override {
        namesAtEnd = names.size();
        endThread = QThread::currentThread();
    }

    bool slow = false;
    bool fromAnotherThread = true;
    QList<QByteArray> names;
    QStringList displays;
    QSet<QThread*> threads;
    std::atomic<int> taken{0};
    qsizetype namesAtEnd = -1;
    QThread* endThread = nullptr;
};

// Every candidate reaches the receiver in order, before its end, which comes on the producer's
// thread; a run shorter than a batch stays on that thread altogether, and so does every run to
// a receiver that must not be called from another thread.
TEST(CandidatePipe, HandsEveryCandidateOverInOrderBeforeTheEnd) {
    ensureTestApp();
    const int longRun = int(DCandidatePipe::kBatchSize) * 3 + 17;
    const struct {
        int count;
        bool fromAnotherThread;
        bool here;
    } cases[] = {{3, true, true}, {longRun, true, false}, {longRun, false, true}};
    for (const auto& [count, fromAnotherThread, here] : cases) {
        Recorder recorder;
        recorder.fromAnotherThread = fromAnotherThread;
        {
            DCandidatePipe pipe(recorder);
            for (int i = 0; i < count; ++i)
                pipe.AddCandidate("n" + QByteArray::number(i) + ".com",
                                  u"N"_s + QString::number(i) + u".com"_s);
            pipe.EndCandidates();
        }
        ASSERT_EQ(recorder.names.size(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(recorder.names[i], "n" + QByteArray::number(i) + ".com");
            EXPECT_EQ(recorder.displays[i], u"N"_s + QString::number(i) + u".com"_s);
        }
        EXPECT_EQ(recorder.namesAtEnd, count);
        EXPECT_EQ(recorder.endThread, QThread::currentThread());
        EXPECT_EQ(recorder.threads.contains(QThread::currentThread()), here) << count;
        EXPECT_EQ(recorder.threads.size(), 1) << count;
    }
}

// A receiver slower than the producer makes the producer wait: only a few batches are ever
// held between the two.
TEST(CandidatePipe, ASlowReceiverHoldsTheProducerBack) {
    ensureTestApp();
    Recorder recorder;
    recorder.slow = true;
    DCandidatePipe pipe(recorder);
    const int bound = int(DCandidatePipe::kBatchSize) * (DCandidatePipe::kBatchesInFlight + 2);
    int mostAhead = 0;
    for (int i = 0; i < int(DCandidatePipe::kBatchSize) * 12; ++i) {
        pipe.AddCandidate("n.com", u"N.com"_s);
        mostAhead = std::max(mostAhead, i + 1 - recorder.taken.load());
    }
    pipe.EndCandidates();
    EXPECT_LE(mostAhead, bound);
    EXPECT_EQ(recorder.taken.load(), int(DCandidatePipe::kBatchSize) * 12);
}

}  // namespace
