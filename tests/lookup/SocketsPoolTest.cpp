#include "lookup/DSocketsPool.h"
#include "storage/TaskItem.h"
#include "support/LocalProxy.h"
#include "support/ProxyFixtureServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QThread>

#include <mutex>

using Reply = WhoisFixtureServer::Reply;

namespace {

class SocketsPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }
};

WhoisFixtureServer::Handler answerAfter(int delayMs) {
    return [delayMs](const QByteArray& request) {
        if (request.isEmpty())
            return Reply{};
        return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\n", delayMs};
    };
}

QByteArray nameOf(int i) {
    return "name" + QByteArray::number(i) + ".com";
}

}  // namespace

TEST_F(SocketsPoolTest, RunsAtMostTenQueriesAndStartsTheNextWhenOneEnds) {
    WhoisFixtureServer server(answerAfter(300));
    RecordingPool pool;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(pool.AddTask(nullptr, nameOf(i), server.hostAndPort(), nullptr, false, 0), 1);
    ASSERT_TRUE(waitUntil([&] { return server.maxConcurrent() == 10; }, 5000));
    EXPECT_TRUE(pool.IsWorking());
    EXPECT_EQ(pool.SocketKinds(), QList<int>(10, QUERY_WHOIS));
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 11; }, 5000));
    EXPECT_EQ(server.maxConcurrent(), 10);
    EXPECT_EQ(server.connections(), 11);
    EXPECT_EQ(pool.SocketKinds().size(), 10);
    EXPECT_TRUE(waitUntil([&] { return !pool.IsWorking(); }, 2000));
    for (const auto& r : pool.finals())
        EXPECT_EQ(r.status, TASK_DONE);
}

TEST_F(SocketsPoolTest, AtMostTheSetNumberOfQueriesRunPerWhoisServer) {
    WhoisFixtureServer slow(answerAfter(300));
    WhoisFixtureServer quick(answerAfter(0));
    QuerySettings settings;
    settings.whoisPerServer = 2;
    RecordingPool pool(10, settings);
    for (int i = 0; i < 6; ++i)
        pool.AddTask(nullptr, nameOf(i), slow.hostAndPort(), nullptr, false, 0);
    pool.AddTask(nullptr, "quick.com", quick.hostAndPort(), nullptr, false, 0);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 7; }, 10000));
    EXPECT_EQ(slow.maxConcurrent(), 2);
    EXPECT_EQ(slow.connections(), 6);
    // The other server's query did not wait behind the paced queue.
    EXPECT_EQ(pool.finals().constFirst().name, "quick.com");
    EXPECT_TRUE(pool.IsIdle());
}

TEST_F(SocketsPoolTest, AnEqualWaitingTaskIsRefused) {
    WhoisFixtureServer server(answerAfter(500));
    RecordingPool pool(1);
    const QByteArray host = server.hostAndPort();
    EXPECT_EQ(pool.AddTask(nullptr, "busy.com", host, nullptr, false, 0), 1);
    ASSERT_TRUE(waitUntil([&] { return pool.IsWorking(); }, 2000));
    EXPECT_EQ(pool.AddTask(nullptr, "same.com", host, nullptr, false, 0), 1);
    EXPECT_EQ(pool.AddTask(nullptr, "same.com", host, nullptr, true, 0), 0);
    EXPECT_EQ(pool.AddTask(nullptr, "same.com", "other.server:1", nullptr, false, 0), 1);
    // Another kind is another task. A rank query waits for the one busy socket as the WHOIS
    // queries do (a DNS check would start at once on a socket of its own).
    EXPECT_EQ(pool.AddTask(nullptr, "same.com", host, nullptr, false, QUERY_RANK), 1);
    EXPECT_EQ(pool.QueuedCount(), 3);
    EXPECT_EQ(pool.messagesOf("same.com").count("Waiting..."), 3);
}

TEST_F(SocketsPoolTest, ASocketOfTheWrongKindIsReplaced) {
    WhoisFixtureServer server(answerAfter(0));
    QuerySettings settings;
    settings.googleRankHost = server.hostAndPort();
    settings.altavistaHost = server.hostAndPort();
    RecordingPool pool(1, settings);
    TaskItem item;
    item.check_flags = CHECK_WHOIS | DONE_WHOIS | CHECK_GOOGLE | CHECK_ALTAVISTA;
    TaskItem finished;
    finished.check_flags = CHECK_WHOIS | DONE_WHOIS;

    struct Step {
        int kind;
        TaskItem* item;
        QList<int> kinds;
        int finals;
    };
    const QList<Step> steps{
        {QUERY_WHOIS, nullptr, {QUERY_WHOIS}, 1},
        {QUERY_RANK, &item, {QUERY_RANK}, 2},
        {QUERY_RANK_ALTAVISTA, &item, {QUERY_RANK_ALTAVISTA}, 3},
        // No rank stage pending: the socket lets the task go without a report.
        {QUERY_RANK, &finished, {QUERY_RANK}, 3},
        {QUERY_WHOIS, nullptr, {QUERY_WHOIS}, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.kind);
        pool.AddTask(nullptr, "kind.com", server.hostAndPort(), s.item, false, s.kind);
        ASSERT_TRUE(waitUntil(
            [&] { return pool.finalCount() == s.finals && pool.SocketKinds() == s.kinds; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !pool.IsWorking(); }, 2000));
    }
}

TEST_F(SocketsPoolTest, AStopWaitsForTheWorkerHoweverLongItsLastReportTakes) {
    WhoisFixtureServer silent([](const QByteArray&) { return Reply{Reply::Mode::Silent, {}, 0}; });
    RecordingPool pool;
    // The "Stoped" report is handled for longer than a stop serves events.
    pool.setOnFinal([](QueryTask*) { QThread::msleep(DSocketsPool::kStopWaitMs + 500); });
    pool.AddTask(nullptr, "slow.com", silent.hostAndPort(), nullptr, false, 0);
    ASSERT_TRUE(waitUntil([&] { return pool.IsWorking(); }, 5000));
    pool.StopAllWorkAndGetOut();
    // Nothing of the worker is left running: its report was complete when the stop returned.
    EXPECT_EQ(pool.finalCount(), 1);
}

TEST_F(SocketsPoolTest, StopEndsRunningQueriesAndEmptiesTheQueue) {
    WhoisFixtureServer silent([](const QByteArray&) { return Reply{Reply::Mode::Silent, {}, 0}; });
    RecordingPool pool;
    for (int i = 0; i < 25; ++i)
        pool.AddTask(nullptr, nameOf(i), silent.hostAndPort(), nullptr, false, 0);
    ASSERT_TRUE(waitUntil([&] { return silent.requests().size() == 10; }, 5000));
    EXPECT_TRUE(pool.IsWorking());
    EXPECT_EQ(pool.QueuedCount(), 15);

    QElapsedTimer clock;
    clock.start();
    pool.Stop();
    EXPECT_LT(clock.elapsed(), DSocketsPool::kStopWaitMs);
    EXPECT_FALSE(pool.IsWorking());
    EXPECT_EQ(pool.QueuedCount(), 0);
    EXPECT_TRUE(pool.SocketKinds().isEmpty());
    const auto finals = pool.finals();
    ASSERT_EQ(finals.size(), 10);
    for (const auto& r : finals) {
        EXPECT_EQ(r.status, TASK_FAILED);
        EXPECT_EQ(r.message, "Stoped");
        EXPECT_TRUE(r.response.isEmpty());
    }

    // A fresh worker takes work at once.
    WhoisFixtureServer server(answerAfter(0));
    pool.clear();
    pool.AddTask(nullptr, "again.com", server.hostAndPort(), nullptr, false, 0);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 5000));
    EXPECT_EQ(pool.finals().first().status, TASK_DONE);
}

TEST_F(SocketsPoolTest, EveryItemEndsWhateverTheServerDoes) {
    // The name says how the server behaves.
    WhoisFixtureServer server([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("silent"))
            return Reply{Reply::Mode::Silent, {}, 0};
        if (name.startsWith("endless"))
            return Reply{Reply::Mode::Endless, QByteArray(60000, 'e'), 0};
        if (name.startsWith("nul"))
            return Reply{Reply::Mode::Answer, QByteArray(100000, '\0'), 0};
        if (name.startsWith("limit"))
            return Reply{Reply::Mode::Answer, "WHOIS LIMIT EXCEEDED\n", 50};
        if (name.startsWith("cut"))
            return Reply{Reply::Mode::Answer, "Domain Name: CUT.COM\nRegistr", 10};
        if (name.startsWith("empty"))
            return Reply{Reply::Mode::Answer, {}, 0};
        return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\n", 5};
    });
    QuerySettings settings;
    settings.timeoutSeconds = 2;
    RecordingPool pool(10, settings);
    const QList<QByteArray> kinds{"silent", "endless", "nul", "limit", "cut", "empty", "ok"};
    int count = 0;
    for (int i = 0; i < 8; ++i) {
        for (const QByteArray& k : kinds) {
            // Two endless streams are enough; more only load the machine.
            if (k == "endless" && i >= 2)
                continue;
            pool.AddTask(nullptr, k + QByteArray::number(i) + ".com", server.hostAndPort(), nullptr,
                         false, 0);
            ++count;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == count; }, 60000));
    EXPECT_TRUE(waitUntil([&] { return !pool.IsWorking(); }, 2000));
    QHash<QByteArray, int> finalsPerName;
    for (const auto& r : pool.finals()) {
        ++finalsPerName[r.name];
        // An endless answer is cut at its limit and ends as an answer.
        const bool shouldFail = r.name.startsWith("silent");
        EXPECT_EQ(r.status, shouldFail ? TASK_FAILED : TASK_DONE)
            << r.name.constData() << ' ' << r.message.constData();
    }
    EXPECT_EQ(finalsPerName.size(), count);
    for (auto it = finalsPerName.cbegin(); it != finalsPerName.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().constData();
}

namespace {

// When each request reached a fixture, by the name asked, in ms since the recorder was made.
class ArrivalLog {
public:
    ArrivalLog() { m_clock.start(); }
    void add(const QByteArray& name) {
        std::lock_guard lock(m_mutex);
        m_times.append({name, m_clock.elapsed()});
    }
    // The arrival times of the names that start with prefix, in order.
    QList<qint64> of(const QByteArray& prefix) const {
        std::lock_guard lock(m_mutex);
        QList<qint64> times;
        for (const auto& [name, ms] : m_times) {
            if (name.startsWith(prefix))
                times.append(ms);
        }
        return times;
    }

private:
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    QList<std::pair<QByteArray, qint64>> m_times;
};

qint64 smallestGap(const QList<qint64>& times) {
    qint64 gap = std::numeric_limits<qint64>::max();
    for (qsizetype i = 1; i < times.size(); ++i)
        gap = std::min(gap, times[i] - times[i - 1]);
    return gap;
}

}  // namespace

// Each exit (here two proxies) is a lane of its own, and each lane keeps its rate: the server
// sees every lane's queries evenly spaced, and both lanes at once. A server whose limit counts a
// user has one lane whatever the exit.
TEST_F(SocketsPoolTest, EachLaneKeepsItsRateAndEachExitIsALane) {
    for (const bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "per user" : "per address");
        ArrivalLog log;
        WhoisFixtureServer server([&log](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            log.add(request.trimmed());
            return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\n", 0};
        });
        ProxyFixtureServer first(ProxyFixtureServer::Mode::Socks4aRelay);
        ProxyFixtureServer second(ProxyFixtureServer::Mode::Socks4aRelay);
        const ProxySettings a = localProxy(PROXYTYPE_SOCKS4A, first.port());
        const ProxySettings b = localProxy(PROXYTYPE_SOCKS4A, second.port());
        const QByteArray host = "whois.fixture.test:" + QByteArray::number(server.port());
        RecordingPool pool;
        pool.setLimit({120, 0, perUser});  // one query each 500 ms
        for (int i = 0; i < 3; ++i) {
            pool.AddTask(&a, "a" + nameOf(i), host, nullptr, false, QUERY_WHOIS);
            pool.AddTask(&b, "b" + nameOf(i), host, nullptr, false, QUERY_WHOIS);
        }
        ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 6; }, 10000));
        for (const auto& r : pool.finals())
            EXPECT_EQ(r.status, TASK_DONE) << r.message.constData();
        // A little slack for the relay's own scheduling; the pool spaces its sends 500 ms.
        for (const QByteArray lane : {"a", "b"}) {
            ASSERT_EQ(log.of(lane).size(), 3) << lane.constData();
            EXPECT_GE(smallestGap(log.of(lane)), 450) << lane.constData();
        }
        if (perUser) {
            EXPECT_GE(smallestGap(log.of("")), 450);
        } else {
            // The lanes ran side by side.
            EXPECT_LT(std::abs(log.of("a").first() - log.of("b").first()), 400);
        }
        EXPECT_EQ(pool.laneRate(QUERY_WHOIS, host, &a), 120);
    }
}

// A throttle answer halves the lane's rate, and the wait it names holds the whole lane; a lane
// past its daily limit fails its queries without sending them.
TEST_F(SocketsPoolTest, AThrottleSlowsTheLaneAndTheNamedWaitHoldsIt) {
    ArrivalLog log;
    WhoisFixtureServer server([&log](const QByteArray& request) {
        if (request.isEmpty())
            return Reply{};
        log.add(request.trimmed());
        if (request.startsWith("first"))
            return Reply{Reply::Mode::Answer, "Please go away for 2 Seconds\n", 0};
        return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\n", 0};
    });
    RecordingPool pool;
    // A query a second: the throttle answer is surely in before the next query may go.
    pool.setLimit({60, 3});
    pool.setOnFinal([](QueryTask* task) {
        if (task->response.contains("go away")) {
            task->throttled = true;
            task->retryAfterSeconds = 2;
        }
    });
    for (const QByteArray name : {"first.com", "second.com", "third.com", "fourth.com"})
        pool.AddTask(nullptr, name, server.hostAndPort(), nullptr, false, QUERY_WHOIS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 4; }, 10000));
    ASSERT_EQ(log.of("first").size(), 1);
    ASSERT_EQ(log.of("second").size(), 1);
    // Sent a second after the first at the lane's rate, had the throttle not held the lane.
    EXPECT_GE(log.of("second").first() - log.of("first").first(), 1900);
    EXPECT_EQ(pool.throttleAnswers(), 1);
    // Halved to 30 a minute, then raised towards (never past) nine tenths of the refused 60.
    const double rate = pool.laneRate(QUERY_WHOIS, server.hostAndPort());
    EXPECT_GE(rate, 30);
    EXPECT_LE(rate, 54);
    // Three queries a day: the fourth is not sent.
    EXPECT_TRUE(log.of("fourth").isEmpty());
    const QList<QByteArray> fourth = pool.messagesOf("fourth.com");
    ASSERT_FALSE(fourth.isEmpty());
    EXPECT_EQ(fourth.last(),
              "the limit of 3 queries a day to " + server.hostAndPort() + " is reached");
}

// A server that answers every query with a throttle text is not asked for ever: after a few
// slow-downs in a row its lane is refused and the rest of its queries fail at once.
TEST_F(SocketsPoolTest, ALaneThrottledAgainAndAgainIsRefused) {
    WhoisFixtureServer server([](const QByteArray& request) {
        if (request.isEmpty())
            return Reply{};
        return Reply{Reply::Mode::Answer, "LIMIT EXCEEDED\n", 0};
    });
    RecordingPool pool;
    pool.setLimit({6000, 0});
    pool.setOnFinal([](QueryTask* task) { task->throttled = task->status == TASK_DONE; });
    for (int i = 0; i < 24; ++i)
        pool.AddTask(nullptr, nameOf(i), server.hostAndPort(), nullptr, false, QUERY_WHOIS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 24; }, 20000));
    int refused = 0;
    for (const auto& r : pool.finals()) {
        if (r.status == TASK_FAILED && r.message.contains("refuses to answer"))
            ++refused;
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(server.connections(), 24);
}
