/*
 * Runs RDAP queries end to end against a local fixture server that answers according to the domain
 * name asked. Each query's recorded outcome is then fed to DRdapReader to check the verdict, HTTP
 * status and Retry-After. Suite setup starts one fixture server, a SOCKS 5 peer and an HTTP proxy
 * peer, which all tests share. query() builds a fresh pool per call and blocks until that pool's
 * single final report arrives. The proxy test checks that both carriers reach the server, and that
 * dead, misconfigured or unsupported proxies end the task without any direct request. The last
 * test drives DRdapBootstrap's refresh and on-disk copy across several instances sharing one
 * temporary directory.
 */
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapReader.h"
#include "lookup/DRdapSocket.h"
#include "storage/ProxyList.h"
#include "support/LocalProxy.h"
#include "support/QtPrinters.h"
#include "support/RdapFixtureServer.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// One finished RDAP query as the pool's host sees it.
struct Outcome {
    int status = -1;
    QByteArray message;
    QByteArray response;
    int httpStatus = -1;
    // Starts at -2 rather than -1 so a value the task never reported is distinguishable from the
    // -1 the cases expect for "no Retry-After".
    int retryAfterSeconds = -2;
    int proxyFailed = -1;
};

class RdapQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApp();
        s_server = new RdapFixtureServer();
        s_microsocks = TestPeer::microsocks("alice", "s3cret").release();
        // The HTTP proxy peer is given the fixture server's port, so the server must exist before
        // this line.
        s_tinyproxy = TestPeer::tinyproxy({s_server->port()}).release();
    }
    static void TearDownTestSuite() {
        delete s_microsocks;
        delete s_tinyproxy;
        delete s_server;
    }

    static Outcome query(const QByteArray& url, const ProxySettings& p = {},
                         int timeoutSeconds = 5) {
        QuerySettings settings;
        settings.timeoutSeconds = timeoutSeconds;
        RecordingPool pool(10, settings);
        // Guards out against the final callback, which the pool may call from its worker thread
        // while this thread polls.
        std::mutex mutex;
        Outcome out;
        pool.setOnFinal([&](QueryTask* task) {
            std::lock_guard lock(mutex);
            out = {task->status,     task->message,           task->response,
                   task->httpStatus, task->retryAfterSeconds, task->proxy_failed};
        });
        pool.AddTask(&p, "x", url, nullptr, false, QUERY_RDAP);
        // EXPECT rather than ASSERT, so on a timeout the default Outcome (status -1) is returned
        // and the caller's checks fail with the URL shown.
        EXPECT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 30000)) << url.constData();
        std::lock_guard lock(mutex);
        return out;
    }

    // Starts a refresh and waits for its outcome: 1 loaded, 0 failed, -1 not started or no end.
    static int refresh(DRdapBootstrap& bootstrap, const QString& from, int timeoutSeconds = 5) {
        int outcome = -1;
        // Connected before the refresh starts so an emission during refreshIfStale is not missed.
        QObject::connect(&bootstrap, &DRdapBootstrap::refreshFinished,
                         [&](bool loaded) { outcome = loaded ? 1 : 0; });
        if (!bootstrap.refreshIfStale(from, timeoutSeconds))
            return -1;
        // The wait's result is ignored: if no signal comes within 15 s, outcome stays -1 and the
        // caller sees "no end".
        waitUntil([&] { return outcome >= 0; }, 15000);
        return outcome;
    }

    // For example url("taken.com") gives baseUrl + "domain/taken.com"; the request check below
    // shows that baseUrl ends in "/rdap/".
    static QByteArray url(const char* name) { return s_server->baseUrl() + "domain/" + name; }

    static inline RdapFixtureServer* s_server = nullptr;
    static inline TestPeer* s_microsocks = nullptr;
    static inline TestPeer* s_tinyproxy = nullptr;
};

}  // namespace

TEST_F(RdapQueryTest, AnswersReachTheReaderWithStatusRetryAfterAndBody) {
    const Outcome taken = query(url("taken.com"));
    EXPECT_EQ(taken.status, TASK_DONE);
    EXPECT_EQ(taken.httpStatus, 200);
    EXPECT_EQ(DRdapReader::Read(taken.httpStatus, taken.response).registrar, "MarkMonitor Inc.");
    // Queries run one at a time, so the last recorded request belongs to the query just made.
    const QByteArray request = s_server->requests().last();
    EXPECT_TRUE(request.startsWith("GET /rdap/domain/taken.com HTTP/1.1\r\n"))
        << request.constData();
    EXPECT_TRUE(request.contains("\r\nAccept: application/rdap+json")) << request.constData();

    const struct {
        const char* name;
        int httpStatus;
        int retryAfter;
        DRdapResult::Verdict verdict;
    } cases[] = {
        {"free.com", 404, -1, DRdapResult::Verdict::NotRegistered},
        {"busy.com", 429, 17, DRdapResult::Verdict::Doubtful},
        {"down.com", 503, -1, DRdapResult::Verdict::Doubtful},
        {"garbage.com", 200, -1, DRdapResult::Verdict::Doubtful},
        {"huge.com", 200, -1, DRdapResult::Verdict::Doubtful},
    };
    // Each case runs in its own pool; the Retry-After column shows that only the throttled answer
    // carries a wait, 17 seconds.
    for (const auto& c : cases) {
        const Outcome o = query(url(c.name));
        EXPECT_EQ(o.status, TASK_DONE) << c.name;
        EXPECT_EQ(o.httpStatus, c.httpStatus) << c.name;
        EXPECT_EQ(o.retryAfterSeconds, c.retryAfter) << c.name;
        EXPECT_EQ(DRdapReader::Read(o.httpStatus, o.response).verdict, c.verdict) << c.name;
        // A huge answer is cut off just past the limit, never read whole.
        EXPECT_LE(o.response.size(), DRdapReader::kMaxBodyBytes + 1) << c.name;
    }
}

TEST_F(RdapQueryTest, ASilentServerEndsDoubtfulAtTheTimeOut) {
    QElapsedTimer clock;
    clock.start();
    // A one-second timeout; a clock bound of 10 s leaves room for setup while still proving the
    // silent server does not hold the query for the 30 s wait limit.
    const Outcome o = query(url("slow.com"), {}, 1);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(o.status, TASK_DONE);
    // Status 0 is how a query with no answer in time reaches the reader, which rates it Doubtful.
    EXPECT_EQ(o.httpStatus, 0);
    EXPECT_EQ(DRdapReader::Read(o.httpStatus, o.response).verdict, DRdapResult::Verdict::Doubtful);
}

TEST_F(RdapQueryTest, FailuresAreReportedNotRead) {
    // A port nothing listens on, so the connection is refused; with no proxy in use, proxyFailed
    // must stay 0.
    const quint16 closed = TestPeer::freePort();
    const Outcome refused =
        query("http://127.0.0.1:" + QByteArray::number(closed) + "/domain/a.com");
    EXPECT_EQ(refused.status, TASK_FAILED);
    EXPECT_TRUE(refused.message.startsWith("Error while connecting to server (http://127.0.0.1:"))
        << refused.message.constData();
    EXPECT_EQ(refused.proxyFailed, 0);

    // Without a scheme this host string is not a usable RDAP URL, and the task fails rather than
    // being read.
    const Outcome notUrl = query("whois.example.com");
    EXPECT_EQ(notUrl.status, TASK_FAILED);
}

TEST_F(RdapQueryTest, QueriesGoThroughSocks5AndHttpProxiesAndNeverAround) {
    // Both peers must be running; otherwise every carrier case below would fail for an unrelated
    // reason.
    for (TestPeer* peer : {s_microsocks, s_tinyproxy})
        ASSERT_TRUE(peer->ok()) << peer->error().toStdString();
    const struct {
        const char* what;
        ProxySettings proxy;
    } carriers[] = {
        {"SOCKS 5 with a password",
         localProxy(PROXYTYPE_SOCKS5, s_microsocks->port(), "alice", "s3cret", true)},
        {"HTTP", localProxy(PROXYTYPE_HTTP11, s_tinyproxy->port())},
    };
    for (const auto& c : carriers) {
        const Outcome o = query(url("busy.com"), c.proxy);
        EXPECT_EQ(o.status, TASK_DONE) << c.what << ": " << o.message.constData();
        EXPECT_EQ(o.httpStatus, 429) << c.what;
        EXPECT_EQ(o.retryAfterSeconds, 17) << c.what;
    }

    // A proxy that refuses the connection fails the query and is marked, so the item gets the
    // next proxy.
    const Outcome dead =
        query(url("taken.com"), localProxy(PROXYTYPE_SOCKS5, TestPeer::freePort()));
    EXPECT_EQ(dead.status, TASK_FAILED);
    EXPECT_EQ(dead.proxyFailed, 1);
    EXPECT_EQ(dead.message, "\r\nProxy Error: No connection");
    const Outcome wrongPassword =
        query(url("taken.com"),
              localProxy(PROXYTYPE_SOCKS5, s_microsocks->port(), "alice", "wrong", true));
    EXPECT_EQ(wrongPassword.status, TASK_FAILED);
    EXPECT_EQ(wrongPassword.proxyFailed, 1);

    // SOCKS 4 cannot carry the query: it fails with its reason and nothing goes out directly.
    const qsizetype before = s_server->requests().size();
    for (int type : {PROXYTYPE_SOCKS4, PROXYTYPE_SOCKS4A}) {
        const Outcome o = query(url("taken.com"), localProxy(type, s_microsocks->port()));
        EXPECT_EQ(o.status, TASK_FAILED);
        EXPECT_EQ(o.message, DRdapSocket::Socks4Refusal());
        // The refusal concerns the proxy type, not a dead proxy, so the proxy is not marked as
        // failed.
        EXPECT_EQ(o.proxyFailed, 0);
    }
    EXPECT_EQ(s_server->requests().size(), before);
}

TEST_F(RdapQueryTest, TheBootstrapCopyIsRefreshedWeeklyAndOnlyWithABootstrapFile) {
    // A bootstrap file mapping only "com" to the fixture server, so a successful load is visible
    // as a changed base URL.
    const QByteArray fresh = RdapFixtureServer::bootstrap({u"com"_s}, s_server->baseUrl());
    // A second fixture serving the bootstrap downloads by path: a valid file, an HTML page, or 404
    // for anything else.
    RdapFixtureServer files([&](const QByteArray& path, const QByteArray&) {
        if (path == "/dns.json")
            return RdapFixtureServer::Response{200, fresh, {}, false};
        if (path == "/broken.json")
            return RdapFixtureServer::Response{200, "<html>", {}, false};
        return RdapFixtureServer::Response{404, {}, {}, false};
    });
    const QString base = u"http://127.0.0.1:%1/"_s.arg(files.port());
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(DRdapBootstrap::fileName());

    {
        // With no copy in the directory, the instance starts from the built-in snapshot.
        DRdapBootstrap bootstrap(dir.path());
        EXPECT_EQ(bootstrap.baseFor("a.com"), "https://rdap.verisign.com/com/v1/");
        // A download that is not a bootstrap file changes nothing.
        EXPECT_EQ(refresh(bootstrap, base + u"broken.json"_s), 0);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(bootstrap.baseFor("a.com"), "https://rdap.verisign.com/com/v1/");
        // Once per run.
        EXPECT_FALSE(bootstrap.refreshIfStale(base + u"dns.json"_s, 5));
    }
    {
        DRdapBootstrap bootstrap(dir.path());
        // A new instance counts as a new run, so it may refresh; success both switches the table
        // and writes the copy.
        EXPECT_EQ(refresh(bootstrap, base + u"dns.json"_s), 1);
        EXPECT_EQ(bootstrap.baseFor("a.com"), s_server->baseUrl());
        // The loaded file replaces the snapshot entirely, so zones it lacks, such as "org", no
        // longer resolve.
        EXPECT_EQ(bootstrap.baseFor("a.org"), "");
    }
    // The copy serves the next run, and a fresh copy is not fetched again.
    {
        DRdapBootstrap bootstrap(dir.path());
        EXPECT_EQ(bootstrap.baseFor("a.com"), s_server->baseUrl());
        EXPECT_FALSE(bootstrap.refreshIfStale(base + u"dns.json"_s, 5));
    }
    // A week-old copy is fetched again; a failed fetch keeps it.
    {
        // Back-dating the copy's modification time by eight days makes it older than a week, so
        // the next instance must try a refresh.
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-8),
                                     QFileDevice::FileModificationTime));
    }
    {
        DRdapBootstrap bootstrap(dir.path());
        QElapsedTimer clock;
        clock.start();
        // The refused port makes the fetch fail fast, well under its 30 s timeout, and the old
        // copy stays in use.
        EXPECT_EQ(
            refresh(bootstrap, u"http://127.0.0.1:%1/dns.json"_s.arg(TestPeer::freePort()), 30), 0);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(bootstrap.baseFor("a.com"), s_server->baseUrl());
    }
    // A broken copy gives way to the built-in snapshot.
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncated JSON that cannot load, so the next instance falls back to the built-in
        // snapshot.
        file.write("{\"services\":");
    }
    EXPECT_EQ(DRdapBootstrap(dir.path()).baseFor("a.com"), "https://rdap.verisign.com/com/v1/");
}
