#include "support/TestApp.h"
#include "tasks/DCandidateHandOver.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
    void EndCandidates() override {
        namesAtEnd = names.size();
        endThread = QThread::currentThread();
    }
    bool DomainNamesShowSpaces() const override {
        optionThread = QThread::currentThread();
        return false;
    }

    bool slow = false;
    QList<QByteArray> names;
    QStringList displays;
    QSet<QThread*> threads;
    std::atomic<int> taken{0};
    qsizetype namesAtEnd = -1;
    QThread* endThread = nullptr;
    mutable QThread* optionThread = nullptr;
};

// Runs the producer on a worker while this thread serves the hand-over, as both programs do.
void produceOnWorker(const std::function<void()>& produce) {
    QThread* worker = QThread::create(produce);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
}

// Every candidate reaches the receiver on its own thread, in order, before its end; the
// display options are read there too. A producer on the receiver's thread hands over directly.
TEST(CandidateHandOver, HandsEveryCandidateOverInOrderOnTheReceiversThread) {
    ensureTestApp();
    const int longRun = int(DCandidateHandOver::kBatchSize) * 3 + 17;
    for (const int count : {3, longRun}) {
        for (const bool onWorker : {true, false}) {
            Recorder recorder;
            DCandidateHandOver handOver(recorder);
            bool spaces = true;
            auto produce = [&] {
                spaces = handOver.DomainNamesShowSpaces();
                for (int i = 0; i < count; ++i)
                    handOver.AddCandidate("n" + QByteArray::number(i) + ".com",
                                          u"N"_s + QString::number(i) + u".com"_s);
                handOver.EndCandidates();
            };
            if (onWorker)
                produceOnWorker(produce);
            else
                produce();
            ASSERT_EQ(recorder.names.size(), count);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(recorder.names[i], "n" + QByteArray::number(i) + ".com");
                EXPECT_EQ(recorder.displays[i], u"N"_s + QString::number(i) + u".com"_s);
            }
            EXPECT_FALSE(spaces);
            EXPECT_EQ(recorder.namesAtEnd, count);
            EXPECT_EQ(recorder.endThread, QThread::currentThread());
            EXPECT_EQ(recorder.optionThread, QThread::currentThread());
            EXPECT_EQ(recorder.threads, QSet<QThread*>{QThread::currentThread()});
        }
    }
}

// A receiver slower than the producer makes the producer wait: only a few batches are ever
// held between the two.
TEST(CandidateHandOver, ASlowReceiverHoldsTheProducerBack) {
    ensureTestApp();
    Recorder recorder;
    recorder.slow = true;
    DCandidateHandOver handOver(recorder);
    const int total = int(DCandidateHandOver::kBatchSize) * 12;
    const int bound =
        int(DCandidateHandOver::kBatchSize) * (DCandidateHandOver::kBatchesInFlight + 1);
    int mostAhead = 0;
    produceOnWorker([&] {
        for (int i = 0; i < total; ++i) {
            handOver.AddCandidate("n.com", u"N.com"_s);
            mostAhead = std::max(mostAhead, i + 1 - recorder.taken.load());
        }
        handOver.EndCandidates();
    });
    EXPECT_LE(mostAhead, bound);
    // The producer did get ahead: the receiver ran beside it, not after it.
    EXPECT_GT(mostAhead, int(DCandidateHandOver::kBatchSize));
    EXPECT_EQ(recorder.taken.load(), total);
}

}  // namespace
