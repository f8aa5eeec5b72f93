/*
 * Runs real WHOIS queries through DWhoIsSocket against a local WhoisFixtureServer that answers
 * each request by a scripted Reply. A RecordingPool records each task's progress messages and
 * final report. runOne adds one task and waits for its report. The tests cover the exact request
 * sent (with a per-server prefix), line-end conversion of the answer and the order of progress
 * messages. They also cover empty, NUL, huge, endless and cut-off answers, a silent server hitting
 * the time-out, and refused or unnamed servers.
 */
#include "lookup/DWhoIsSocket.h"
#include "support/QtPrinters.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QTcpServer>

using Reply = WhoisFixtureServer::Reply;

namespace {

// Only the time-out differs from the defaults; 2 seconds keeps a failing connection from stalling
// the test.
QuerySettings quickSettings(int timeoutSeconds = 2) {
    QuerySettings s;
    s.timeoutSeconds = timeoutSeconds;
    return s;
}

// Runs one WHOIS query for name against server and returns the final report.
RecordingPool::Report runOne(RecordingPool& pool, const QByteArray& name, const QByteArray& server,
                             int timeoutMs = 10000) {
    // Clearing first makes finalCount count only this task's report.
    pool.clear();
    pool.AddTask(nullptr, name, server, nullptr, false, QUERY_WHOIS);
    // If no report arrives in time, the wait fails and an empty Report is returned, so the
    // caller's checks fail instead of reading a missing element.
    EXPECT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, timeoutMs));
    const auto finals = pool.finals();
    return finals.isEmpty() ? RecordingPool::Report{} : finals.first();
}

class WhoisQueryTest : public ::testing::Test {
protected:
    // Each test needs the shared test application before any socket or pool is created.
    void SetUp() override { ensureTestApp(); }
};

}  // namespace

TEST_F(WhoisQueryTest, DirectQueryReportsEveryStepAndKeepsTheAnswer) {
    WhoisFixtureServer server([](const QByteArray& request) {
        // An empty request gets the default Reply; only a real query is answered, by echoing its
        // trimmed text.
        if (request.isEmpty())
            return Reply{};
        return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\r\nend\n", 0};
    });
    RecordingPool pool(10, quickSettings());
    // The prefix "=" is put before the name for this server only, so the server sees
    // "=example.com\r\n".
    pool.setPrefix(server.hostAndPort(), "=");
    const auto report = runOne(pool, "example.com", server.hostAndPort());

    EXPECT_EQ(report.status, TASK_DONE);
    // A CR LF pair arrives as CR CR LF; a lone LF as CR LF.
    EXPECT_EQ(report.response, "Domain Name: =example.com\r\r\nend\r\n");
    EXPECT_EQ(server.requests(), QList<QByteArray>{"=example.com\r\n"});

    QList<QByteArray> messages = pool.messagesOf("example.com");
    // The finish message is taken out of the ordered comparison and only required to appear, as
    // checked below.
    messages.removeAll("Receiving data - finish\r\n");
    const QList<QByteArray> expected{"Waiting...",
                                     "Connecting (directly)...\r\n",
                                     "Connected successfully\r\n",
                                     "\r\nSending query...\r\n",
                                     "Sent\r\n",
                                     "Finished - sending data\r\n",
                                     "Finished - sending data\r\n"};
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(pool.messagesOf("example.com").contains("Receiving data - finish\r\n"));
}

TEST_F(WhoisQueryTest, BadAnswersEndInAVerdictOrAFailure) {
    struct Case {
        const char* what;
        Reply reply;
        int status;
        qsizetype responseSize;  // -1: do not check
        QByteArray message;      // the whole failure text, after the server's name
    };
    const QByteArray tenMegabytes = QByteArray(10 * 1024 * 1024, 'a');
    // A 10 MiB or endless answer is cut to kMaxAnswerBytes and then gets kCutMark, so its kept
    // size is the sum of both lengths.
    const qsizetype kKept =
        DWhoIsSocket::kMaxAnswerBytes + qsizetype(qstrlen(DWhoIsSocket::kCutMark));
    const QList<Case> cases{
        {"empty answer", {Reply::Mode::Answer, "", 0}, TASK_DONE, 0, ""},
        {"closed before the query", {Reply::Mode::CloseEarly, "", 0}, TASK_DONE, 0, ""},
        {"NUL bytes", {Reply::Mode::Answer, QByteArray(5000, '\0'), 0}, TASK_DONE, 10000, ""},
        // A huge or endless answer is kept up to 1 MiB, marked as cut, and read as it is.
        {"ten megabytes", {Reply::Mode::Answer, tenMegabytes, 0}, TASK_DONE, kKept, ""},
        {"cut off", {Reply::Mode::Answer, "Domain Name: A.COM\nRegis", 0}, TASK_DONE, 25, ""},
        {"silent",
         {Reply::Mode::Silent, "", 0},
         TASK_FAILED,
         -1,
         ")\r\n(Connection timed out)\r\n"},
        {"endless", {Reply::Mode::Endless, QByteArray(60000, 'z'), 0}, TASK_DONE, kKept, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply is copied into the handler by value so the handler owns its own copy.
        const Reply reply = c.reply;
        WhoisFixtureServer server([reply](const QByteArray& request) {
            // A CloseEarly reply is used even for the empty request, so the server closes before
            // any query is sent.
            if (request.isEmpty() && reply.mode != Reply::Mode::CloseEarly)
                return Reply{};
            return reply;
        });
        // Only the silent server is to meet the time-out; the others have ample time, even
        // under a slow sanitizer, and the endless answer is cut by its length.
        RecordingPool pool(10, quickSettings(reply.mode == Reply::Mode::Silent ? 1 : 20));
        const auto report = runOne(pool, "bad.com", server.hostAndPort(), 30000);
        EXPECT_EQ(report.status, c.status);
        if (c.responseSize >= 0) {
            EXPECT_EQ(report.response.size(), c.responseSize);
        }
        // Any answer kept at the cap must end with the cut mark.
        if (c.responseSize == kKept) {
            EXPECT_TRUE(report.response.endsWith(DWhoIsSocket::kCutMark));
        }
        if (!c.message.isEmpty()) {
            // The failure text is the fixed prefix, the server's host and port, then the case's
            // own ending.
            EXPECT_EQ(report.message, "\r\nError while receiving data from server (" +
                                          server.hostAndPort() + c.message);
        }
        // No proxy is used here, so no proxy failure may be counted.
        EXPECT_EQ(report.proxyFailed, 0);
        // The pool must be idle before the server of this iteration is destroyed at the end of the
        // loop body.
        EXPECT_TRUE(waitUntil([&] { return !pool.IsWorking(); }, 5000));
    }
}

TEST_F(WhoisQueryTest, ConnectionFailuresAreReported) {
    quint16 closedPort = 0;
    {
        // Listening on port 0 takes a free port, and leaving the block closes it, so the port has
        // nothing listening and the connect is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    RecordingPool pool(10, quickSettings());
    const QByteArray server = "127.0.0.1:" + QByteArray::number(closedPort);
    const auto refused = runOne(pool, "a.com", server);
    EXPECT_EQ(refused.status, TASK_FAILED);
    EXPECT_EQ(refused.message, "Error while connecting to server (" + server +
                                   ")\r\nError = 111\r\n(Connection refused)");

    // An empty server name must fail at connecting; only the start of the message is fixed.
    const auto unnamed = runOne(pool, "a.com", "");
    EXPECT_EQ(unnamed.status, TASK_FAILED);
    EXPECT_TRUE(unnamed.message.startsWith("Error while connecting to server ()\r\nError = -2"))
        << unnamed.message.constData();
}
