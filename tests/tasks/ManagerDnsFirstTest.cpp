#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "support/DnsFixtureServer.h"
#include "support/FailureObserver.h"
#include "support/LocalRegistryTest.h"
#include "support/QtPrinters.h"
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

// A WHOIS lookup over a DNS server and a WHOIS server of our own. DNS: "ns" names have name
// servers, "broken" names get server failures, every name under .wild has records (a wildcard
// zone), the rest do not exist. WHOIS: "taken" and .wild names are registered, the rest free.
class ManagerDnsFirstTest : public LocalRegistryTest {
protected:
    void SetUp() override {
        ensureTestApp();
        m_dns = std::make_unique<DnsFixtureServer>([](const DnsFixtureServer::Question& q) {
            if (q.name.startsWith("ns") || q.name.endsWith(".wild"))
                return Answer::Record;
            if (q.name.startsWith("broken"))
                return Answer::ServFail;
            return Answer::NxDomain;
        });
        ASSERT_TRUE(m_dns->ok());
        m_whois = std::make_unique<WhoisFixtureServer>([this](const QByteArray& request) {
            QByteArray name = request.trimmed();
            if (name.startsWith('='))
                name.remove(0, 1);
            const int delay = m_whoisDelayMs.load();
            if (name.startsWith("taken") || name.startsWith("ns") || name.endsWith(".wild"))
                return Reply{Reply::Mode::Answer,
                             "Domain Name: " + name + "\nRegistrar: Port 43 Inc\n", delay};
            return Reply{Reply::Mode::Answer, "No match for \"" + name.toUpper() + "\".\n", delay};
        });
        useLocalServers();
    }

    // The names the WHOIS server was asked about, sorted, each as often as it was asked.
    QList<QByteArray> whoisNames() const {
        QList<QByteArray> names;
        for (QByteArray request : m_whois->requests()) {
            request = request.trimmed();
            if (request.startsWith('='))
                request.remove(0, 1);
            names << request;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // How often DNS was asked for the name's NS records.
    int nsQuestions(const QByteArray& name) const {
        int n = 0;
        for (const auto& q : m_dns->questions())
            n += q.name == name && q.type == DnsFixtureServer::kTypeNs ? 1 : 0;
        return n;
    }

    // The names asked under the zone that are none of the listed ones: its wildcard probes.
    QList<QByteArray> probes(const QByteArray& zone, const QList<QByteArray>& listed) const {
        QList<QByteArray> found;
        for (const auto& q : m_dns->questions()) {
            if (q.name.endsWith(zone) && !listed.contains(q.name) && !found.contains(q.name))
                found << q.name;
        }
        return found;
    }

    bool waitIdle(DManagerActiveTaskList& manager) {
        return waitUntil([&] { return manager.IsIdle(); }, 20000);
    }

    std::atomic<int> m_whoisDelayMs{0};
};

}  // namespace

TEST_F(ManagerDnsFirstTest, NamesWithNameServersAreRegisteredWithoutAskingTheRegistry) {
    const QList<QByteArray> names{"ns1.com", "ns2.com", "nx.com", "broken.com"};
    auto manager = makeManager(names);
    EXPECT_TRUE(manager->dnsFirst()) << "on unless the setting turns it off";
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_TRUE(m_observer.failures.isEmpty()) << m_observer.failures.join(' ').toStdString();

    // Only the names without name servers went to the registry.
    EXPECT_EQ(whoisNames(), (QList<QByteArray>{"broken.com", "nx.com"}));
    // One long random name of the zone was asked first.
    const QList<QByteArray> probe = probes(".com", names);
    ASSERT_EQ(probe.size(), 1);
    EXPECT_GE(probe[0].size(), 30);
    EXPECT_EQ(m_dns->questions().first().name, probe[0]);

    struct Case {
        QByteArray name;
        qint32 registered;
        TaskOutcome outcome;
        QByteArray status;
        int nsQuestions;
    };
    const Case cases[] = {
        {"ns1.com", 1, TaskOutcome::Registered, "by DNS", 1},
        {"ns2.com", 1, TaskOutcome::Registered, "by DNS", 1},
        // The NXDOMAIN found first confirms the registry's free answer: no second question.
        {"nx.com", 0, TaskOutcome::NotRegisteredConfirmed, "confirmed by DNS", 1},
        // DNS failed first: the registry decides, and its free answer is checked as usual.
        {"broken.com", 0, TaskOutcome::NotRegistered,
         "not confirmed (DNS lookup failed: server failure (SERVFAIL))", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TaskItem* i = item(*manager, c.name);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->is_registered, c.registered);
        EXPECT_EQ(i->results().outcome, c.outcome);
        EXPECT_EQ(i->results().status, c.status);
        EXPECT_EQ(nsQuestions(c.name), c.nsQuestions);
        EXPECT_TRUE(i->check_flags & DONE_WHOIS);
        EXPECT_FALSE(i->check_flags & (IN_LOOKUP | DNS_FIRST_ASKING | DNS_FIRST_NO_SUCH_NAME));
    }
    const DManagerActiveTaskList::LookupProgress progress = manager->lookupProgress();
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(progress.left(), 0);

    // The registry's record of a name found by DNS comes on demand, and replaces "by DNS".
    TaskItem* ns1 = item(*manager, "ns1.com");
    EXPECT_TRUE(DManagerActiveTaskList::registeredByDns(*ns1));
    EXPECT_TRUE(ns1->check_flags & DETAILS_AVAILABLE);
    manager->GetDetails(ns1);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(whoisNames(), (QList<QByteArray>{"broken.com", "ns1.com", "nx.com"}));
    EXPECT_EQ(ns1->results().registrar, "Port 43 Inc");
    EXPECT_EQ(ns1->is_registered, 1);
    EXPECT_FALSE(DManagerActiveTaskList::registeredByDns(*ns1));

    // The verdicts are stored: a list read back shows them.
    DDatabaseLock lock(*m_db);
    CppSQLite3Query q = m_db->ExecQuery(
        u"SELECT status, outcome FROM active_task_iems WHERE domain_name = 'ns2.com';"_s);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.GetStringField(0), u"by DNS"_s);
    EXPECT_EQ(q.GetIntField(1, 0), static_cast<int>(TaskOutcome::Registered));
}

TEST_F(ManagerDnsFirstTest, AWildcardZoneGoesToTheRegistryAndTheSettingTurnsItOff) {
    const QList<QByteArray> names{"ns1.com", "a.wild", "b.wild"};
    auto manager = makeManager(names);
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(manager->wildcardZones(), QList<QByteArray>{".wild"});
    // The zone's names were not asked of DNS; the registry decided them.
    EXPECT_EQ(probes(".wild", names).size(), 1);
    EXPECT_EQ(nsQuestions("a.wild"), 0);
    EXPECT_EQ(whoisNames(), (QList<QByteArray>{"a.wild", "b.wild"}));
    EXPECT_EQ(item(*manager, "a.wild")->results().registrar, "Port 43 Inc");
    EXPECT_EQ(item(*manager, "ns1.com")->results().status, "by DNS");

    // Off: every name goes to the registry, and DNS hears nothing before it.
    const qsizetype asked = m_dns->questions().size();
    m_settings.openKey(u"Options"_s).writeDword(u"DnsFirst"_s, 0);
    manager->StartLookup(DManagerActiveTaskList::LookupScope::All);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_FALSE(manager->dnsFirst());
    EXPECT_EQ(m_dns->questions().size(), asked);
    EXPECT_EQ(whoisNames(), (QList<QByteArray>{"a.wild", "a.wild", "b.wild", "b.wild", "ns1.com"}));
    EXPECT_EQ(item(*manager, "ns1.com")->results().registrar, "Port 43 Inc");
}

// Start Lookup asks the names without a verdict; "Check all again" asks every one.
TEST_F(ManagerDnsFirstTest, StartAsksOnlyTheUnansweredNamesAndGoesOnAfterAStop) {
    m_settings.openKey(u"Options"_s).writeDword(u"DnsFirst"_s, 0);
    m_settings.openKey(u"Options"_s).writeDword(u"ConfirmFree"_s, 0);
    m_settings.openKey(u"Options"_s).writeDword(u"WhoisPerServer"_s, 1);
    QList<QByteArray> names;
    for (int i = 0; i < 6; ++i)
        names << "taken" + QByteArray::number(i) + ".com";
    auto manager = makeManager(names);
    // One query at a time, each answered late: the stop comes with some names answered.
    m_whoisDelayMs = 150;
    manager->StartLookup();
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::count_if(manager->items().cbegin(), manager->items().cend(),
                                 [](const auto& i) { return ItemVerdict::of(*i).checked(); }) >= 2;
        },
        20000));
    manager->Stop();
    // The query the stop ended is no outcome: its name has no verdict.
    QList<QByteArray> answered;
    for (const auto& i : manager->items()) {
        EXPECT_FALSE(ItemVerdict::of(*i).checkAgain()) << i->results().outcome_reason.constData();
        if (ItemVerdict::of(*i).checked())
            answered << i->query_name();
    }
    ASSERT_GE(answered.size(), 2);
    ASSERT_LT(answered.size(), names.size());
    m_whoisDelayMs = 0;
    manager->StartLookup();
    EXPECT_EQ(manager->lookupProgress().total, names.size() - answered.size());
    ASSERT_TRUE(waitIdle(*manager));
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(ItemVerdict::of(*item(*manager, name)).isRegistered());
        if (answered.contains(name)) {
            EXPECT_EQ(whoisNames().count(name), 1) << "answered before the stop: not asked again";
        }
    }

    // Nothing is left to ask; a name marked Check again is asked again, alone.
    const qsizetype before = m_whois->requests().size();
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_whois->requests().size(), before);
    TaskItem* again = item(*manager, "taken3.com");
    again->mutableResults().outcome = TaskOutcome::CheckAgain;
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_whois->requests().size(), before + 1);
    EXPECT_EQ(m_whois->requests().last().trimmed(), "=taken3.com");

    manager->StartLookup(DManagerActiveTaskList::LookupScope::All);
    EXPECT_EQ(manager->lookupProgress().total, names.size());
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_whois->requests().size(), before + 1 + names.size());
}

TEST(LookupProgressTest, TellsTheStagesAndTheTimeLeft) {
    using Progress = DManagerActiveTaskList::LookupProgress;
    struct Case {
        Progress progress;
        QString text;
    };
    const Case cases[] = {
        {{100, 60, 30, -1}, u"DNS: 60 left, registry: 30 left, time left not known yet"_s},
        {{100, 60, 0, 12}, u"DNS: 60 left, about 12 s left"_s},
        {{100, 0, 30, 125}, u"registry: 30 left, about 3 min left"_s},
        {{5000, 0, 4000, 7500},
         u"registry: %1 left, about 2 h 5 min left"_s.arg(QLocale().toString(4000))},
        {{100, 0, 0, -1}, u"registry: 0 left"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.progress.text(), c.text);
}

// A long list goes to the pool a slice at a time from the event loop, so the thread that owns
// the list is never held for all of it: every name still gets its verdict, and a stop between
// slices leaves the rest unqueued.
TEST_F(ManagerDnsFirstTest, ALongListIsQueuedInSlicesAndAStopDropsTheRest) {
    const int count = static_cast<int>(DManagerActiveTaskList::kQueueSlice) * 2 + 100;
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << "ns" + QByteArray::number(i) + ".com";
    auto manager = makeManager(names);

    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 60000));
    int registered = 0;
    for (const auto& i : manager->items())
        registered += ItemVerdict::of(*i).isRegistered() ? 1 : 0;
    EXPECT_EQ(registered, count);
    EXPECT_TRUE(m_whois->requests().isEmpty());

    // Without DNS first the names are queued from the start; a stop right after the start
    // drops the slices still to come.
    m_settings.openKey(u"Options"_s).writeDword(u"DnsFirst"_s, 0);
    manager->StartLookup(DManagerActiveTaskList::LookupScope::All);
    EXPECT_LE(manager->pool().QueuedCount(),
              static_cast<qsizetype>(DManagerActiveTaskList::kQueueSlice));
    manager->Stop();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(manager->pool().QueuedCount(), 0);
    EXPECT_TRUE(manager->IsIdle());
}
