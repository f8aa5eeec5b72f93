/*
 * Tests that WHOIS and rank queries go through SOCKS 4, 4A and 5 and HTTP CONNECT proxies, with
 * and without credentials. Each way a proxy can fail must end the task as failed, with proxyFailed
 * set and a fixed message. One WHOIS fixture that echoes the queried name and four proxy peers are
 * started once in SetUpTestSuite and deleted in TearDownTestSuite. Tests add ProxyFixtureServer
 * instances for the hanging, garbage, rejecting and 4A-relay cases. query runs one task in a fresh
 * pool and returns its final report.
 */
#include "lookup/DRankSocket.h"
#include "storage/ProxyList.h"
#include "storage/TaskItem.h"
#include "support/LocalProxy.h"
#include "support/ProxyFixtureServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QTcpServer>

using Reply = WhoisFixtureServer::Reply;

namespace {

class ProxyQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApp();
        // The WHOIS fixture starts first because the two tinyproxy peers are given its port.
        // release hands each peer to a raw static pointer, and TearDownTestSuite deletes them all.
        s_whois = new WhoisFixtureServer([](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            // Echoing the trimmed request lets each case check that the right name reached the
            // server.
            return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\n", 0};
        });
        s_dante = TestPeer::dante().release();
        s_microsocks = TestPeer::microsocks("alice", "s3cret").release();
        s_tinyproxy = TestPeer::tinyproxy({s_whois->port()}).release();
        s_tinyproxyAuth = TestPeer::tinyproxy({s_whois->port()}, "bob", "pw").release();
    }
    static void TearDownTestSuite() {
        delete s_dante;
        delete s_microsocks;
        delete s_tinyproxy;
        delete s_tinyproxyAuth;
        delete s_whois;
    }

    // A short time-out only where a hanging proxy is to meet it.
    static RecordingPool::Report query(const ProxySettings& p, const QByteArray& server,
                                       const QByteArray& name = "a.com", int timeoutSeconds = 2) {
        // A fresh pool per call keeps finals to this one task. An empty Report is returned if
        // nothing finishes within 30 s, so the caller's checks fail instead of reading from an
        // empty list.
        QuerySettings settings;
        settings.timeoutSeconds = timeoutSeconds;
        RecordingPool pool(10, settings);
        pool.AddTask(&p, name, server, nullptr, false, QUERY_WHOIS);
        EXPECT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 30000));
        const auto finals = pool.finals();
        return finals.isEmpty() ? RecordingPool::Report{} : finals.first();
    }

    static inline WhoisFixtureServer* s_whois = nullptr;
    static inline TestPeer* s_dante = nullptr;
    static inline TestPeer* s_microsocks = nullptr;
    static inline TestPeer* s_tinyproxy = nullptr;
    static inline TestPeer* s_tinyproxyAuth = nullptr;
};

}  // namespace

TEST_F(ProxyQueryTest, QueriesGoThroughEveryKindOfProxy) {
    // A peer that failed to start stops the test with its own error text.
    for (TestPeer* peer : {s_dante, s_microsocks, s_tinyproxy, s_tinyproxyAuth})
        ASSERT_TRUE(peer->ok()) << peer->error().toStdString();
    ProxyFixtureServer socks4a(ProxyFixtureServer::Mode::Socks4aRelay);
    const QByteArray byAddress = s_whois->hostAndPort();
    // A host name rather than an address, which only SOCKS 4A passes to the proxy. The relay
    // records it in requestedHosts, checked at the end.
    const QByteArray byName = "whois.fixture.test:" + QByteArray::number(s_whois->port());

    struct Case {
        const char* what;
        ProxySettings proxy;
        QByteArray server;
    };
    const QList<Case> cases{
        {"SOCKS 4", localProxy(PROXYTYPE_SOCKS4, s_dante->port()), byAddress},
        {"SOCKS 5", localProxy(PROXYTYPE_SOCKS5, s_dante->port()), byAddress},
        {"SOCKS 5 with user and password",
         localProxy(PROXYTYPE_SOCKS5, s_microsocks->port(), "alice", "s3cret", true), byAddress},
        {"SOCKS 4A with a host name", localProxy(PROXYTYPE_SOCKS4A, socks4a.port()), byName},
        {"HTTP CONNECT", localProxy(PROXYTYPE_HTTP11, s_tinyproxy->port()), byAddress},
        {"HTTP CONNECT with user and password",
         localProxy(PROXYTYPE_HTTP11, s_tinyproxyAuth->port(), "bob", "pw", true), byAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto report = query(c.proxy, c.server, "proxied.com", 10);
        EXPECT_EQ(report.status, TASK_DONE) << report.message.constData();
        // The fixture ends its answer with "\n", but the report holds "\r\n".
        EXPECT_EQ(report.response, "Domain Name: proxied.com\r\n");
        EXPECT_EQ(report.proxyFailed, 0);
    }
    EXPECT_EQ(socks4a.requestedHosts(), QList<QByteArray>{"whois.fixture.test"});
}

TEST_F(ProxyQueryTest, ProxyFailuresAreMarkedWithTheirTexts) {
    ProxyFixtureServer hang(ProxyFixtureServer::Mode::Hang);
    ProxyFixtureServer garbage(ProxyFixtureServer::Mode::Garbage);
    ProxyFixtureServer reject(ProxyFixtureServer::Mode::Reject);
    quint16 closedPort = 0;
    {
        // Listening on port 0 takes a free port, and closing the server at the end of the block
        // leaves nothing listening there. That port serves both as a dead proxy and as a target
        // the proxies cannot reach.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const QByteArray server = s_whois->hostAndPort();
    // A port tinyproxy does not allow for CONNECT.
    const QByteArray otherPort = "127.0.0.1:" + QByteArray::number(closedPort);

    struct Case {
        const char* what;
        ProxySettings proxy;
        QByteArray server;
        QByteArray message;
    };
    // Every message starts with "\r\nProxy Error: ". Request failures add a second line with the
    // proxy's reason. A hanging proxy meets the two-second time-out and reads like one nobody
    // listens to. Credentials that are stored but not marked for use give "no logon" when the
    // proxy asks for them.
    const QList<Case> cases{
        {"nobody listens", localProxy(PROXYTYPE_SOCKS5, closedPort), server,
         "\r\nProxy Error: No connection"},
        {"proxy hangs", localProxy(PROXYTYPE_SOCKS5, hang.port()), server,
         "\r\nProxy Error: No connection"},
        {"proxy talks garbage", localProxy(PROXYTYPE_SOCKS5, garbage.port()), server,
         "\r\nProxy Error: Reuest failed\r\ninvalid reply from the proxy"},
        {"HTTP proxy talks garbage", localProxy(PROXYTYPE_HTTP11, garbage.port()), server,
         "\r\nProxy Error: Reuest failed\r\ninvalid reply from the proxy"},
        {"SOCKS 4 request rejected", localProxy(PROXYTYPE_SOCKS4, reject.port()), server,
         "\r\nProxy Error: Reuest failed\r\nrequest rejected or failed"},
        {"SOCKS 4A refused by dante", localProxy(PROXYTYPE_SOCKS4A, s_dante->port()),
         "whois.fixture.test:" + QByteArray::number(s_whois->port()),
         "\r\nProxy Error: Reuest failed\r\nrequest rejected or failed"},
        {"SOCKS 5 target unreachable", localProxy(PROXYTYPE_SOCKS5, s_dante->port()), otherPort,
         "\r\nProxy Error: Reuest failed\r\nConnection refused"},
        {"wrong password",
         localProxy(PROXYTYPE_SOCKS5, s_microsocks->port(), "alice", "wrong", true), server,
         "\r\nProxy Error: Authentification failed"},
        {"credentials stored but not to be used",
         localProxy(PROXYTYPE_SOCKS5, s_microsocks->port(), "alice", "s3cret", false), server,
         "\r\nProxy Error: Authentification no logon"},
        {"HTTP port not allowed", localProxy(PROXYTYPE_HTTP11, s_tinyproxy->port()), otherPort,
         "\r\nProxy Error: Reuest failed\r\nHTTP/1.1 403 Access violation"},
        {"HTTP proxy wants a logon", localProxy(PROXYTYPE_HTTP11, s_tinyproxyAuth->port()), server,
         "\r\nProxy Error: Authentification no logon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // query keeps its two-second default here, so the hanging proxy ends quickly.
        const auto report = query(c.proxy, c.server);
        EXPECT_EQ(report.status, TASK_FAILED);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.proxyFailed, 1);
    }
}

TEST_F(ProxyQueryTest, ProgressNamesTheProxy) {
    const ProxySettings p = localProxy(PROXYTYPE_SOCKS5, s_dante->port());
    QuerySettings settings;
    RecordingPool pool(10, settings);
    pool.AddTask(&p, "named.com", s_whois->hostAndPort(), nullptr, false, QUERY_WHOIS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 10000));
    // The progress text names the proxy's address and port, not the WHOIS server's.
    EXPECT_TRUE(pool.messagesOf("named.com")
                    .contains("Connecting (PROXY 127.0.0.1:" + QByteArray::number(s_dante->port()) +
                              ")...\r\n"));
}

TEST_F(ProxyQueryTest, RankQueryGoesThroughAProxyToo) {
    WhoisFixtureServer rank(
        [](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            return Reply{Reply::Mode::Answer, "Rank_1:1:7\n", 0};
        },
        "\r\n");
    QuerySettings settings;
    settings.googleRankHost = rank.hostAndPort();
    RecordingPool pool(10, settings);
    TaskItem item;
    // WHOIS is both checked and done, and the google rank is checked but not done, so the rank
    // task takes that stage.
    item.check_flags = CHECK_WHOIS | DONE_WHOIS | CHECK_GOOGLE;
    const ProxySettings socks = localProxy(PROXYTYPE_SOCKS5, s_dante->port());
    // No server is passed; the rank host comes from settings.googleRankHost.
    pool.AddTask(&socks, "abc.com", {}, &item, false, QUERY_RANK);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 10000));
    EXPECT_EQ(pool.finals().first().response, "Rank_1:1:7\r\n");
    // The fixture got exactly one request line through the SOCKS 5 proxy: "GET ", the google
    // request text, then "\r\n".
    EXPECT_EQ(rank.requests(),
              QList<QByteArray>{"GET " + DRankSocket::GoogleRequest("abc.com") + "\r\n"});
}
