/*
 * Runs lookup type 2 end to end against local fixtures and checks the outcome on items,
 * statistics, stored rows and fixture logs. SetUp starts the RDAP and WHOIS fixtures, writes the
 * options, writes a bootstrap copy that maps only "com" to the RDAP fixture, points the .net and
 * fallback WHOIS servers at the WHOIS fixture, and opens a database in the temporary directory.
 * makeManager depends on all of that, so tests that change settings or the bootstrap copy must do
 * it before calling makeManager. Each test starts a lookup and waits for the manager to go idle
 * before it inspects anything.
 */
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapSocket.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "support/FailureObserver.h"
#include "support/QtPrinters.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// Lookup type 2 over a list that mixes a zone with an RDAP service (.com, served by the RDAP
// fixture) and one without (.net, served by a WHOIS fixture).
class ManagerRdapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureTestApp();
        // Built without a handler, so the registrar, dates, statuses and doubtful verdict checked
        // in the first test are what the tests expect this fixture's own answers to give.
        m_rdap = std::make_unique<RdapFixtureServer>();
        m_whois = std::make_unique<WhoisFixtureServer>([](const QByteArray& request) {
            // Any non-empty request is answered as registered, with the trimmed request echoed as
            // the domain name, so one answer stands for any zone that reaches this server.
            if (request.isEmpty())
                return Reply{};
            return Reply{Reply::Mode::Answer,
                         "Domain Name: " + request.trimmed() + "\nRegistrar: Port 43 Inc\n", 0};
        });
        DSettingsKey options = m_settings.openKey(u"Options"_s);
        // The last test lowers this to 1 to bound how long a silent bootstrap server can hold up
        // the lookup.
        options.writeDword(u"QueryTimeout"_s, 5);
        // Pacing is tested on its own; these servers answer as fast as they are asked.
        options.writeDword(u"WhoisRatePerMinute"_s, 0);
        options.writeDword(u"RdapRatePerMinute"_s, 0);
        options.writeDword(u"LookUpType"_s, 2);
        // Doubtful answers are left as they are instead of being asked again after a while.
        options.writeDword(u"RecheckDoubtful"_s, 0);
        options.writeDword(u"ConfirmFree"_s, 0);
        options.writeDword(u"DnsFirst"_s, 0);
        // Rank checks are switched off, so each item carries only the registry lookup.
        for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s,
                                    u"CheckAltavistaRank"_s, u"CheckAlltheWebRank"_s})
            options.writeDword(rank, 0);
        // Nothing may be fetched from outside; the copy below is fresh anyway.
        m_settings.openKey(u"Services"_s)
            .writeString(u"RdapBootstrapUrl"_s,
                         u"http://127.0.0.1:%1/dns.json"_s.arg(TestPeer::freePort()));
        // Written under the file name DRdapBootstrap reads. Only "com" maps to the RDAP fixture,
        // so .net has no RDAP service and goes to WHOIS; tests that delete this file force a
        // refresh or the built-in snapshot.
        QFile copy(QDir(m_dir.path()).filePath(DRdapBootstrap::fileName()));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(RdapFixtureServer::bootstrap({u"com"_s}, m_rdap->baseUrl()));
        copy.close();
        // The .net server and the fallback both point at the WHOIS fixture, so any zone without an
        // RDAP service, ".test" under the built-in snapshot included, is answered there.
        m_defaults.net = QString::fromLatin1(m_whois->hostAndPort());
        m_defaults.fallback = m_defaults.net;
        m_db = std::make_unique<DDatabase>(m_dir.filePath(u"Orvandel.db"_s));
    }

    // Initialise runs before candidates are added, and EndCandidates closes the list before a test
    // calls StartLookup. The bootstrap is read from the copy in the temporary directory at this
    // point.
    std::unique_ptr<DManagerActiveTaskList> makeManager(const QList<QByteArray>& names) {
        auto manager = std::make_unique<DManagerActiveTaskList>(*m_db, m_settings, m_defaults);
        manager->Initialise();
        manager->setRdapBootstrap(std::make_shared<DRdapBootstrap>(m_dir.path()));
        manager->setObserver(&m_observer);
        for (const QByteArray& name : names)
            manager->AddCandidate(name, QString::fromLatin1(name));
        manager->EndCandidates();
        return manager;
    }

    // Gives the manager at most 20 seconds to go idle, and returns false if it does not.
    static bool waitIdle(DManagerActiveTaskList& manager) {
        return waitUntil([&] { return manager.IsIdle(); }, 20000);
    }

    // Searches linearly by query name and returns nullptr if nothing matches.
    static TaskItem* item(DManagerActiveTaskList& manager, const QByteArray& name) {
        for (const auto& i : manager.items()) {
            if (i->query_name() == name)
                return i.get();
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    DSettingsStore m_settings;
    WhoisServerDefaults m_defaults;
    std::unique_ptr<DDatabase> m_db;
    std::unique_ptr<RdapFixtureServer> m_rdap;
    std::unique_ptr<WhoisFixtureServer> m_whois;
    FailureObserver m_observer{true};
};

}  // namespace

TEST_F(ManagerRdapTest, RdapWhereTheZoneHasItElseWhoisAndTheVerdictsAreStored) {
    auto manager = makeManager({"taken.com", "free.com", "down.com", "other.net"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(m_observer.failures.isEmpty()) << m_observer.failures.join('|').constData();

    TaskItem* taken = item(*manager, "taken.com");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->is_registered, 1);
    EXPECT_EQ(taken->results().registrar, "MarkMonitor Inc.");
    EXPECT_EQ(taken->results().date_create, "1997-09-15T04:00:00Z");
    EXPECT_EQ(taken->results().date_expire, "2028-09-14T04:00:00Z");
    EXPECT_TRUE(taken->results().status.startsWith("client delete prohibited, "));
    EXPECT_TRUE(taken->results().raw_data.contains("\"ldhName\": \"GOOGLE.COM\""));
    // The registrar record lives on the RDAP fixture's own port under /registrar/. It is stored as
    // whois_server, and GetDetails below fetches that same path.
    const QByteArray registrarRecord =
        "http://127.0.0.1:" + QByteArray::number(m_rdap->port()) + "/registrar/domain/taken.com";
    EXPECT_EQ(taken->results().whois_server, registrarRecord);
    // Equality means no DOUBTFUL_MARK and no DETAILS_FETCHED yet.
    EXPECT_EQ(taken->check_flags,
              static_cast<quint32>(CHECK_WHOIS | DONE_WHOIS | DETAILS_AVAILABLE));

    TaskItem* free = item(*manager, "free.com");
    EXPECT_EQ(free->is_registered, 0);
    EXPECT_FALSE(free->check_flags & DOUBTFUL_MARK);
    TaskItem* down = item(*manager, "down.com");
    // Ends unregistered but doubtful; with RecheckDoubtful at 0 it stays so until asked again.
    EXPECT_EQ(down->is_registered, 0);
    EXPECT_TRUE(down->check_flags & DOUBTFUL_MARK);

    // The zone without an RDAP service went to its WHOIS server.
    TaskItem* other = item(*manager, "other.net");
    EXPECT_EQ(other->is_registered, 1);
    EXPECT_EQ(other->results().registrar, "Port 43 Inc");
    // The .net server takes its query prefix.
    EXPECT_EQ(m_whois->requests(), QList<QByteArray>{"=other.net\r\n"});
    // Counts all four names, RDAP and WHOIS lookups alike.
    EXPECT_EQ(manager->statisticsSnapshot().Whois, 4u);

    // The row holds what the item holds.
    EXPECT_EQ(m_db->ExecScalar(u"SELECT is_registered FROM active_task_iems WHERE "
                               u"domain_name = 'taken.com';"_s),
              1);

    // "Get details" reads the registrar's own record.
    manager->GetDetails(taken);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(m_rdap->paths().contains("/registrar/domain/taken.com"));
    // The registrar's record replaces registrar and status and adds the update date, while the
    // creation date stays the same.
    EXPECT_EQ(taken->results().registrar, "MarkMonitor, Inc.");
    EXPECT_EQ(taken->results().status, "active");
    EXPECT_EQ(taken->results().date_update, "2024-08-02T02:17:33Z");
    EXPECT_EQ(taken->results().date_create, "1997-09-15T04:00:00Z");
    EXPECT_TRUE(taken->check_flags & DETAILS_FETCHED);

    // "Check again" asks the RDAP service again.
    EXPECT_EQ(manager->CheckAgain(down), 1);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_rdap->paths().count("/rdap/domain/down.com"), 2);
    EXPECT_TRUE(down->check_flags & DOUBTFUL_MARK);
}

TEST_F(ManagerRdapTest, AProxyThatCannotCarryRdapFailsTheItemAndIsNotBypassed) {
    {
        // The block ends before makeManager, so the SOCKS4 proxy, on a free port, is already in
        // the database the manager reads.
        ProxyList proxies(*m_db);
        proxies.load();
        proxies.addProxy({PROXYTYPE_SOCKS4, "127.0.0.1", TestPeer::freePort(), {}, {}, false});
    }
    auto manager = makeManager({"taken.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    // Exactly one failure with the SOCKS4 refusal text, no DONE_WHOIS, and no request at the RDAP
    // fixture: the lookup did not go around the proxy.
    ASSERT_EQ(m_observer.failures.size(), 1);
    EXPECT_EQ(m_observer.failures.first(), "taken.com: " + DRdapSocket::Socks4Refusal());
    EXPECT_FALSE(manager->items()[0]->check_flags & DONE_WHOIS);
    EXPECT_TRUE(m_rdap->requests().isEmpty());
}

TEST_F(ManagerRdapTest, AnRdapLookupWaitsForADueRefreshOfTheBootstrapCopy) {
    const QByteArray file = RdapFixtureServer::bootstrap({u"test"_s}, m_rdap->baseUrl());
    // Serves the file mapping ".test" to the RDAP fixture at /dns.json only; any other path gets
    // 404.
    RdapFixtureServer files([&](const QByteArray& path, const QByteArray&) {
        return RdapFixtureServer::Response{path == "/dns.json" ? 200 : 404, file, {}, false};
    });
    m_settings.openKey(u"Services"_s)
        .writeString(u"RdapBootstrapUrl"_s, u"http://127.0.0.1:%1/dns.json"_s.arg(files.port()));
    const QString copy = QDir(m_dir.path()).filePath(DRdapBootstrap::fileName());
    ASSERT_TRUE(QFile::remove(copy));

    // The built-in snapshot knows no ".test": the lookup waits for the fresh file, whose RDAP
    // service finds the name free, and asks no WHOIS server.
    auto manager = makeManager({"free.test"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(QFile::exists(copy));
    // The bootstrap file is fetched exactly once before the name is asked.
    EXPECT_EQ(files.paths(), QList<QByteArray>{"/dns.json"});
    EXPECT_EQ(m_rdap->paths(), QList<QByteArray>{"/rdap/domain/free.test"});
    EXPECT_TRUE(m_whois->requests().isEmpty());
    EXPECT_EQ(manager->items()[0]->results().outcome, TaskOutcome::NotRegistered);
}

TEST_F(ManagerRdapTest, ABootstrapServerThatNeverAnswersDelaysTheLookupOnlyUntilTheTimeOut) {
    // Every response sets the last field true; by the test's name this server never answers, so
    // the wait ends at the one-unit QueryTimeout.
    RdapFixtureServer files([](const QByteArray&, const QByteArray&) {
        return RdapFixtureServer::Response{200, {}, {}, true};
    });
    m_settings.openKey(u"Options"_s).writeDword(u"QueryTimeout"_s, 1);
    m_settings.openKey(u"Services"_s)
        .writeString(u"RdapBootstrapUrl"_s, u"http://127.0.0.1:%1/dns.json"_s.arg(files.port()));
    ASSERT_TRUE(QFile::remove(QDir(m_dir.path()).filePath(DRdapBootstrap::fileName())));

    // The built-in snapshot is used: its zone lacks an RDAP service, so WHOIS answers.
    auto manager = makeManager({"late.test"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    // The name falls back to the WHOIS fixture, which answers every query as registered.
    EXPECT_EQ(m_whois->requests().size(), 1);
    EXPECT_EQ(manager->items()[0]->is_registered, 1);
}
