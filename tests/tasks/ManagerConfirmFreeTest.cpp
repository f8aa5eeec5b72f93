#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/ZoneTable.h"
#include "support/DnsFixtureServer.h"
#include "support/FailureObserver.h"
#include "support/LocalRegistryTest.h"
#include "support/QtPrinters.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;
using Answer = DnsFixtureServer::Answer;

namespace {

// A free answer from a WHOIS or RDAP server is checked against the name's NS records, on a DNS
// server of our own: "nx" names do not exist, "ns" names have name servers, "broken" names get
// server failures only. Every .com name is free to the WHOIS server but "taken.com".
class ManagerConfirmFreeTest : public LocalRegistryTest {
protected:
    void SetUp() override {
        ensureTestApp();
        m_dns = std::make_unique<DnsFixtureServer>([](const DnsFixtureServer::Question& q) {
            if (q.name.startsWith("ns.") || q.name.startsWith("taken."))
                return Answer::Record;
            if (q.name.startsWith("broken."))
                return Answer::ServFail;
            return Answer::NxDomain;
        });
        ASSERT_TRUE(m_dns->ok());
        m_whois = std::make_unique<WhoisFixtureServer>([](const QByteArray& request) {
            // The .com server's queries carry its "=" prefix.
            QByteArray name = request.trimmed();
            if (name.startsWith('='))
                name.remove(0, 1);
            if (name.startsWith("taken"))
                return Reply{Reply::Mode::Answer,
                             "Domain Name: " + name + "\nRegistrar: Port 43 Inc\n", 0};
            return Reply{Reply::Mode::Answer, "No match for \"" + name.toUpper() + "\".\n", 0};
        });
        useLocalServers();
        DSettingsKey options = m_settings.openKey(u"Options"_s);
        // The registry is asked first here: what follows its free answer is under test.
        options.writeDword(u"DnsFirst"_s, 0);
    }

    QList<QByteArray> dnsNames() const {
        QList<QByteArray> names;
        for (const auto& q : m_dns->questions()) {
            if (!names.contains(q.name))
                names << q.name;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QByteArray storedStatus(const QByteArray& name) {
        DDatabaseLock lock(*m_db);
        CppSQLite3Query q =
            m_db->ExecQuery(u"SELECT status FROM active_task_iems WHERE domain_name = '%1';"_s.arg(
                QString::fromLatin1(name)));
        return q.Eof() ? QByteArray("(no row)") : q.GetStringField(0).toLatin1();
    }
};

}  // namespace

TEST_F(ManagerConfirmFreeTest, AFreeAnswerIsConfirmedContradictedOrLeftUnconfirmedByDns) {
    auto manager = makeManager({"nx.com", "ns.com", "broken.com", "taken.com"});
    EXPECT_TRUE(manager->confirmFree()) << "on unless the setting turns it off";
    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 20000));
    EXPECT_TRUE(m_observer.failures.isEmpty());

    // Only the names the server called free were asked about; the registered one was not.
    EXPECT_EQ(dnsNames(), (QList<QByteArray>{"broken.com", "ns.com", "nx.com"}));

    struct Case {
        QByteArray name;
        qint32 registered;
        quint32 marks;  // the doubtful mark and the marks of the DNS check
        QByteArray status;
    };
    const Case cases[] = {
        {"nx.com", 0, FREE_CONFIRMED, "confirmed by DNS"},
        {"ns.com", 0, FREE_HAS_NS | DOUBTFUL_MARK,
         "the server says free, but the name has name servers"},
        {"broken.com", 0, FREE_NOT_CONFIRMED,
         "not confirmed (DNS lookup failed: server failure (SERVFAIL))"},
        {"taken.com", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TaskItem* i = item(*manager, c.name);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->is_registered, c.registered);
        EXPECT_EQ(i->check_flags & (DOUBTFUL_MARK | kFreeCheckMarks), c.marks);
        EXPECT_TRUE(i->check_flags & DONE_WHOIS);
        EXPECT_EQ(i->results().status, c.status);
        EXPECT_EQ(storedStatus(c.name), c.status);
    }
    // The details pane shows the reason above the server's own answer.
    EXPECT_TRUE(item(*manager, "ns.com")
                    ->results()
                    .raw_data.startsWith("the server says free, but the name has name servers.\n\n"
                                         "No match for \"NS.COM\"."));

    // Check again starts over: the server's answer, then DNS again.
    ASSERT_EQ(manager->CheckAgain(item(*manager, "nx.com")), 1);
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 20000));
    EXPECT_EQ(item(*manager, "nx.com")->check_flags & (DOUBTFUL_MARK | kFreeCheckMarks),
              static_cast<quint32>(FREE_CONFIRMED));
}

TEST_F(ManagerConfirmFreeTest, TurnedOffTheServersVerdictStandsAndDnsIsNotAsked) {
    m_settings.openKey(u"Options"_s).writeDword(u"ConfirmFree"_s, 0);
    auto manager = makeManager({"ns.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 20000));
    TaskItem* i = item(*manager, "ns.com");
    EXPECT_EQ(i->is_registered, 0);
    EXPECT_EQ(i->check_flags & (DOUBTFUL_MARK | kFreeCheckMarks), 0u);
    EXPECT_TRUE(m_dns->questions().isEmpty());
}

// With lookup type 2 an RDAP service set for the zone is asked before the bootstrap file (whose
// .com service would be a registry's real one), and its 404 is checked against DNS too.
TEST_F(ManagerConfirmFreeTest, AZonesOwnRdapServiceIsUsedBeforeTheBootstrapFile) {
    RdapFixtureServer rdap;
    {
        ZoneTable zones(*m_db, m_defaults);
        Zone com = zones.zones().at(0);
        ASSERT_EQ(com.name_zone, u".com"_s);
        com.rdap_url = QString::fromLatin1(rdap.baseUrl());
        zones.changeZone(com);
    }
    m_settings.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 2);
    auto manager = makeManager({"taken.com", "free.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 20000));
    EXPECT_TRUE(m_observer.failures.isEmpty());
    QList<QByteArray> paths = rdap.paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (QList<QByteArray>{"/rdap/domain/free.com", "/rdap/domain/taken.com"}));
    EXPECT_TRUE(m_whois->requests().isEmpty());
    EXPECT_EQ(item(*manager, "taken.com")->is_registered, 1);
    EXPECT_EQ(item(*manager, "taken.com")->results().registrar, "MarkMonitor Inc.");
    EXPECT_EQ(item(*manager, "free.com")->is_registered, 0);
    EXPECT_EQ(item(*manager, "free.com")->results().status, "confirmed by DNS");
    EXPECT_EQ(dnsNames(), QList<QByteArray>{"free.com"});
}

TEST_F(ManagerConfirmFreeTest, ANewConfigurationLooksUpByRdapAndAStoredTypeIsKept) {
    DSettingsStore fresh;
    DManagerActiveTaskList first(*m_db, fresh, m_defaults);
    first.Initialise();
    EXPECT_EQ(first.options().LookUpType, 2u);
    EXPECT_EQ(first.lookupType(), 2);
    // m_settings holds 0, as a configuration saved by an earlier version does.
    DManagerActiveTaskList kept(*m_db, m_settings, m_defaults);
    kept.Initialise();
    EXPECT_EQ(kept.options().LookUpType, 0u);
}
