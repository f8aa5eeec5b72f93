/*
 * Drives DManagerActiveTaskList end to end against local fixture servers. These include a WHOIS
 * server whose answer depends on the name's prefix, a second server with full records for details,
 * four rank servers, and in some tests a DNS fixture, SOCKS test peers and a second DDatabase on
 * the same file that acts as another process. Each test writes options into the fixture's settings
 * store, builds a manager with makeManager, starts a lookup or a list change, and waits until
 * LookupObserver hears that the work ended. The observer keeps every progress, failure and finish
 * note in arrival order, so tests can check counts and stage order. Tests then read the items, the
 * statistics snapshot and the database rows. Managers are locals of each test, so they end before
 * the fixture members they were built over.
 */
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/ProxyList.h"
#include "support/DnsFixtureServer.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// Records what the manager reports instead of showing it. Progress, failure and finish become
// Notes in arrival order, list clears and end-of-work reports are counted, and the item, column
// and collect callbacks do nothing.
class LookupObserver : public DTaskListObserver {
public:
    // One reported event, held by value, so later changes to the task do not alter a note already
    // taken.
    struct Note {
        char what;  // 'p' progress, 'f' failure, 'd' finished
        QByteArray name;
        QByteArray message;
        int kind;
    };
    void onTaskProgress(const QueryTask& t) override { add('p', t); }
    void onTaskFailure(const QueryTask& t) override { add('f', t); }
    void onTaskFinished(const QueryTask& t) override { add('d', t); }
    void onItemAdded(TaskItem*) override {}
    void onListCleared() override { ++cleared; }
    void onColumnsChanged(quint32) override {}
    void collectItems(QList<TaskItem*>&) override {}
    void onLookupIdle() override {
        ++idle;
        // Read at the moment of the report, so a test can tell that the manager was already idle
        // when it said the work ended, not only afterwards; false while no manager is set.
        idleWhenTold = manager && manager->IsIdle();
    }

    // Number of notes of one kind, e.g. two items with five stages each give count('d') == 10.
    int count(char what) const {
        return static_cast<int>(std::count_if(notes.begin(), notes.end(),
                                              [&](const Note& n) { return n.what == what; }));
    }

    QList<Note> notes;
    // Set once any note arrives on a thread other than the application's, and never cleared.
    bool offThread = false;
    int cleared = 0;
    int idle = 0;  // times told that the work ended
    bool idleWhenTold = false;
    // Set by makeManager; only onLookupIdle reads it.
    const DManagerActiveTaskList* manager = nullptr;

private:
    void add(char what, const QueryTask& t) {
        // Compares with the thread of the QCoreApplication instance, so the test app must exist
        // before any note comes in.
        offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        notes.append({what, t.name, t.message, t.kind});
    }
};

// Builds a reply that sends data, held back by delayMs milliseconds when that is not zero.
Reply answer(const QByteArray& data, int delayMs = 0) {
    return Reply{Reply::Mode::Answer, data, delayMs};
}

// A rank service: one answer holding every service's marker.
WhoisFixtureServer* rankServer(const QByteArray& terminator) {
    // The four rank servers get the same body and differ only in the terminator passed to
    // WhoisFixtureServer; the caller owns the returned server.
    return new WhoisFixtureServer(
        [](const QByteArray& request) {
            // An empty request gets a default-constructed Reply rather than the body.
            if (request.isEmpty())
                return Reply{};
            return answer(
                "Rank_1:1:5\n<POPULARITY URL=\"x/\" TEXT=\"42\"/>\n"
                "AltaVista found 1,234 results\n<span class=\"ofSoMany\">5.678</span>");
        },
        terminator);
}

// Each test gets a fresh temporary directory, settings store and database, with the servers
// listening on local ports for the fixture's whole life. Members are destroyed in reverse order,
// so the servers and the observer go first and the database closes before the temporary directory
// is removed.
class ManagerLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureTestApp();
        // The server with full records, asked when details are wanted. It echoes the trimmed name
        // and names a registrar different from the thin answer's, so a test can see which answer
        // was read last.
        m_details = std::make_unique<WhoisFixtureServer>([](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            return answer("Domain Name: " + request.trimmed() + "\nRegistrar: Full Record Inc\n");
        });
        // Captured by value into the next lambda so that the thin answers can name this server.
        const QByteArray detailsHost = m_details->hostAndPort();
        m_whois = std::make_unique<WhoisFixtureServer>([detailsHost](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            // The zone's server asks for names with its "=" prefix.
            QByteArray name = request.trimmed();
            if (name.startsWith('='))
                name.remove(0, 1);
            // The name's prefix picks the case. taken gives a thin record naming the details
            // server, unclear an answer that fits nothing, away a demand to wait a very long time,
            // slow no reply at all, delayed a record held back 800 ms, and any other name a
            // no-match answer.
            if (name.startsWith("taken"))
                return answer("Domain Name: " + name +
                              "\nRegistrar: Thin\nWhois Server: " + detailsHost + "\n");
            if (name.startsWith("unclear"))
                return answer("% Unexpected reply\n");
            if (name.startsWith("away"))
                return answer("Please go away for 999999999 Seconds\n");
            if (name.startsWith("slow"))
                return Reply{Reply::Mode::Silent, {}, 0};
            if (name.startsWith("delayed"))
                return answer("Domain Name: " + name + "\nRegistrar: Old\n", 800);
            return answer("No match for \"" + name + "\".\n");
        });
        // Rank servers are made even when a test leaves the rank stages off, so every host setting
        // below points at a live local port.
        m_google.reset(rankServer("\r\n"));
        m_alexa.reset(rankServer("\r\n\r\n"));
        m_altavista.reset(rankServer("\r\n\r\n\r\n"));
        m_alltheweb.reset(rankServer("\r\n\r\n\r\n"));

        // Tests that need other values overwrite these before calling makeManager, so the values
        // here act as the defaults.
        DSettingsKey options = m_settings.openKey(u"Options"_s);
        options.writeDword(u"QueryTimeout"_s, 2);
        options.writeDword(u"RecheckDoubtful"_s, 0);
        // Pacing is tested on its own; these servers answer as fast as they are asked.
        options.writeDword(u"WhoisRatePerMinute"_s, 0);
        options.writeDword(u"RdapRatePerMinute"_s, 0);
        // WHOIS only, without DNS first, and free answers are not checked against DNS, unless a
        // test says so.
        options.writeDword(u"LookUpType"_s, 0);
        options.writeDword(u"ConfirmFree"_s, 0);
        options.writeDword(u"DnsFirst"_s, 0);
        DSettingsKey services = m_settings.openKey(u"Services"_s);
        services.writeString(u"GoogleRankHost"_s, hostOf(*m_google));
        services.writeString(u"AlexaHost"_s, hostOf(*m_alexa));
        services.writeString(u"AltavistaHost"_s, hostOf(*m_altavista));
        services.writeString(u"AllTheWebHost"_s, hostOf(*m_alltheweb));
        // Names ending in .com go to the prefix-driven WHOIS server; the thin-registry test points
        // this at its own server before making its manager.
        m_defaults.com = hostOf(*m_whois);
        // The file lives in this test's temporary directory, so no rows carry over between tests.
        m_db = std::make_unique<DDatabase>(m_dir.filePath(u"Orvandel.db"_s));
    }

    static QString hostOf(const WhoisFixtureServer& server) {
        return QString::fromLatin1(server.hostAndPort());
    }

    // Builds a manager over the fixture's database, settings and defaults, attaches the observer,
    // and adds each name with itself as the shown name. EndCandidates follows the last
    // AddCandidate, as in every test that adds names.
    std::unique_ptr<DManagerActiveTaskList> makeManager(const QList<QByteArray>& names) {
        auto manager = std::make_unique<DManagerActiveTaskList>(*m_db, m_settings, m_defaults);
        manager->Initialise();
        manager->setObserver(&m_observer);
        // Lets onLookupIdle ask this manager whether it is idle; a previous manager's pointer is
        // replaced here.
        m_observer.manager = manager.get();
        for (const QByteArray& name : names)
            manager->AddCandidate(name, QString::fromLatin1(name));
        manager->EndCandidates();
        return manager;
    }

    // Waits for the observer to hear that the work ended, and checks that it had.
    bool waitIdle(DManagerActiveTaskList& manager, int timeoutMs = 20000) {
        // Clearing idle afterwards makes the next waitIdle need a fresh report rather than pass on
        // this one. The result is true only if the manager was idle both when it reported and now.
        if (!waitUntil([&] { return m_observer.idle > 0; }, timeoutMs))
            return false;
        m_observer.idle = 0;
        return m_observer.idleWhenTold && manager.IsIdle();
    }

    QTemporaryDir m_dir;
    DSettingsStore m_settings;
    WhoisServerDefaults m_defaults;
    std::unique_ptr<DDatabase> m_db;
    LookupObserver m_observer;
    std::unique_ptr<WhoisFixtureServer> m_details, m_whois, m_google, m_alexa, m_altavista,
        m_alltheweb;
};

}  // namespace

TEST_F(ManagerLookupTest, EveryStageRunsInTurnAndIsStored) {
    // The rank stages are off by default; stored options turn them on.
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 1);
    // Two items, each with one WHOIS and four rank stages, give ten finish notes in all.
    auto manager = makeManager({"taken1.com", "free1.com"});
    const ManagerStatistics before = manager->statisticsSnapshot();
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));

    // Every note must arrive on the main thread, even though the lookup talks to servers.
    EXPECT_FALSE(m_observer.offThread);
    EXPECT_EQ(m_observer.count('d'), 10);
    EXPECT_EQ(m_observer.count('f'), 0);
    const quint32 allDone = CHECK_WHOIS | DONE_WHOIS | CHECK_GOOGLE | DONE_GOOGLE | CHECK_ALEXA |
                            DONE_ALEXA | CHECK_ALTAVISTA | DONE_ALTAVISTA | CHECK_ALLTHEWEB |
                            DONE_ALLTHEWEB;
    const TaskItem& taken = *manager->items()[0];
    EXPECT_EQ(taken.is_registered, 1);
    // The thin answer names a details server, so the taken item also gets DETAILS_AVAILABLE; the
    // free one does not.
    EXPECT_EQ(taken.check_flags, allDone | DETAILS_AVAILABLE);
    EXPECT_EQ(taken.results().registrar, "Thin");
    EXPECT_EQ(taken.results().rank_google, "5:10");
    EXPECT_EQ(taken.results().rank_alexa, "42");
    EXPECT_EQ(taken.results().rank_altavista, "1234");
    EXPECT_EQ(taken.results().rank_alltheweb, "5678");
    const TaskItem& free = *manager->items()[1];
    EXPECT_EQ(free.is_registered, 0);
    EXPECT_EQ(free.check_flags, allDone);

    // One item's stages follow each other: its finish notes come in stage order.
    QList<int> kinds;
    for (const auto& n : m_observer.notes) {
        if (n.what == 'd' && n.name == "taken1.com")
            kinds.append(n.kind);
    }
    // After the WHOIS stage come the two stages that report QUERY_RANK, then the two that report
    // QUERY_RANK_ALTAVISTA, never interleaved.
    EXPECT_EQ(kinds, (QList<int>{QUERY_WHOIS, QUERY_RANK, QUERY_RANK, QUERY_RANK_ALTAVISTA,
                                 QUERY_RANK_ALTAVISTA}));

    const ManagerStatistics after = manager->statisticsSnapshot();
    // Counters are compared as differences from the snapshot, so whatever totals the store held
    // before do not matter.
    EXPECT_EQ(after.TotalChecked - before.TotalChecked, 10u);
    EXPECT_EQ(after.Whois - before.Whois, 2u);
    EXPECT_EQ(after.Google - before.Google, 2u);
    EXPECT_EQ(after.AllTheWeb - before.AllTheWeb, 2u);
    EXPECT_EQ(after.Registered - before.Registered, 1u);

    // The rows hold the results.
    EXPECT_EQ(m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems WHERE rank_alexa='42' AND "
                               u"is_registered=1 AND registrar='Thin';"_s),
              1);
}

TEST_F(ManagerLookupTest, ADnsCheckThatFailsLeavesTheItemUnchecked) {
    // Answers by prefix: a record for taken, a server failure for broken, and no such name for
    // anything else.
    DnsFixtureServer dns([](const DnsFixtureServer::Question& q) {
        if (q.name.startsWith("taken"))
            return DnsFixtureServer::Answer::Record;
        if (q.name.startsWith("broken"))
            return DnsFixtureServer::Answer::ServFail;
        return DnsFixtureServer::Answer::NxDomain;
    });
    ASSERT_TRUE(dns.ok());
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    // With LookUpType 1 the only stage is DNS, as the flags below show, and no WHOIS query is
    // made.
    options.writeDword(u"LookUpType"_s, 1);
    options.writeString(u"DnsServers"_s, QString::fromLatin1(dns.hostAndPort()));
    auto manager = makeManager({"taken4.com", "free4.com", "broken4.com"});
    const ManagerStatistics before = manager->statisticsSnapshot();
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));

    const TaskItem& taken = *manager->items()[0];
    const TaskItem& free = *manager->items()[1];
    const TaskItem& broken = *manager->items()[2];
    EXPECT_EQ(taken.is_registered, 1);
    EXPECT_EQ(taken.check_flags, static_cast<quint32>(CHECK_DNS | DONE_DNS));
    EXPECT_EQ(free.is_registered, 0);
    // last_checked is set for the free and the broken item alike; only the flags and the outcome
    // tell a failure from an answer.
    EXPECT_NE(free.last_checked, 0);
    EXPECT_EQ(free.check_flags, static_cast<quint32>(CHECK_DNS | DONE_DNS));
    // The failure is reported; the item keeps its pending check and is to be checked again,
    // with what went wrong.
    EXPECT_NE(broken.last_checked, 0);
    EXPECT_EQ(broken.is_registered, 0);
    EXPECT_EQ(broken.check_flags, static_cast<quint32>(CHECK_DNS));
    EXPECT_EQ(broken.results().outcome, TaskOutcome::Failed);
    EXPECT_TRUE(broken.results().outcome_reason.contains("SERVFAIL"))
        << broken.results().outcome_reason.constData();
    EXPECT_EQ(ItemVerdict::of(broken).availability, u"Check again"_s);
    // Exactly one failure note, and the loop checks that it names the broken item and carries the
    // server's error.
    EXPECT_EQ(m_observer.count('f'), 1);
    for (const auto& n : m_observer.notes) {
        if (n.what == 'f') {
            EXPECT_TRUE(n.name == "broken4.com" && n.message.contains("SERVFAIL"))
                << n.name.constData() << ": " << n.message.constData();
        }
    }
    const ManagerStatistics after = manager->statisticsSnapshot();
    // Only the two answered queries count toward DNS; the failed one does not.
    EXPECT_EQ(after.DNS - before.DNS, 2u);
    EXPECT_EQ(after.Registered - before.Registered, 1u);
    EXPECT_EQ(m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems WHERE outcome=5;"_s), 1);
}

TEST_F(ManagerLookupTest, DetailsAndCheckAgain) {
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    auto manager = makeManager({"taken2.com", "unclear2.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    TaskItem* taken = manager->items()[0].get();
    TaskItem* unclear = manager->items()[1].get();
    // The unexpected reply leaves its item marked doubtful; the thin record does not.
    EXPECT_TRUE(unclear->check_flags & DOUBTFUL_MARK);
    EXPECT_FALSE(taken->check_flags & DOUBTFUL_MARK);

    const quint32 detailsBefore = manager->statisticsSnapshot().Details;
    // Asks the server named in the thin answer, which receives the name once, followed by CRLF.
    manager->GetDetails(taken);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(taken->results().registrar, "Full Record Inc");
    // After the full record, the flags hold DETAILS_REQUESTED and DETAILS_FETCHED, and
    // DETAILS_AVAILABLE is gone.
    EXPECT_EQ(taken->check_flags,
              static_cast<quint32>(CHECK_WHOIS | DONE_WHOIS | DETAILS_REQUESTED | DETAILS_FETCHED));
    EXPECT_EQ(manager->statisticsSnapshot().Details, detailsBefore + 1);
    EXPECT_EQ(m_details->requests(), QList<QByteArray>{"taken2.com\r\n"});

    // Without a registrar's server there are no details to get.
    manager->GetDetails(unclear);
    // No work was queued, so the manager is idle at once, with nothing to wait for.
    EXPECT_TRUE(manager->IsIdle());

    // Check again keeps the doubtful mark until the new answer is read.
    EXPECT_EQ(manager->CheckAgain(unclear), 1);
    EXPECT_TRUE(unclear->check_flags & DOUBTFUL_MARK);
    ASSERT_TRUE(waitIdle(*manager));
    // The new answer is again unexpected, so the mark is still there once it has been read.
    EXPECT_TRUE(unclear->check_flags & DOUBTFUL_MARK);
    EXPECT_EQ(unclear->check_flags & DONE_WHOIS, static_cast<quint32>(DONE_WHOIS));
}

TEST_F(ManagerLookupTest, ADoubtfulAnswerIsAskedAgainAfterABackOffThenLeft) {
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank :
         {u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s, u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    options.writeDword(u"CheckGoogleRank"_s, 1);
    // Up to two re-checks are allowed for a doubtful answer.
    options.writeDword(u"RecheckDoubtful"_s, 2);
    auto manager = makeManager({"unclear6.com", "taken6.com"});
    QList<int> waits;
    // Stands in for the real delay. It records the requested seconds and fires on the next
    // event-loop turn, so the back-off is checked without waiting for it.
    manager->setScheduler([&waits](int seconds, std::function<void()> fire) {
        waits.append(seconds);
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(fire));
    });
    const ManagerStatistics before = manager->statisticsSnapshot();
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));

    // The wait doubles: 30 seconds before the first re-check and 60 before the second.
    EXPECT_EQ(waits, (QList<int>{30, 60}));
    int asked = 0;
    for (const QByteArray& request : m_whois->requests())
        asked += request.contains("unclear6") ? 1 : 0;
    // One first ask plus two re-checks, and no third re-check after that.
    EXPECT_EQ(asked, 3);
    const TaskItem& unclear = *manager->items()[0];
    EXPECT_TRUE(unclear.check_flags & DOUBTFUL_MARK);
    EXPECT_TRUE(unclear.check_flags & DONE_WHOIS);
    // The item's rank stage waits until its WHOIS answer is settled.
    QList<int> kinds;
    for (const auto& n : m_observer.notes) {
        if (n.what == 'd' && n.name == "unclear6.com")
            kinds.append(n.kind);
    }
    EXPECT_EQ(kinds, (QList<int>{QUERY_WHOIS, QUERY_WHOIS, QUERY_WHOIS, QUERY_RANK}));
    // Four WHOIS queries in all: three for the doubtful name and one for taken6.com.
    EXPECT_EQ(manager->statisticsSnapshot().Whois - before.Whois, 4u);
    EXPECT_EQ(manager->items()[1]->check_flags & DOUBTFUL_MARK, 0u);
}

TEST_F(ManagerLookupTest, AnAbsurdNamedWaitIsNotWaitedFor) {
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    // Re-checks are allowed here, so an empty waits list shows that the throttle answer itself
    // ended the item.
    options.writeDword(u"RecheckDoubtful"_s, 2);
    auto manager = makeManager({"away8.com"});
    QList<int> waits;
    manager->setScheduler([&waits](int seconds, std::function<void()> fire) {
        waits.append(seconds);
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(fire));
    });
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    // A wait longer than ten minutes ends the item as Check again at once: neither a re-check
    // nor a throttle's re-ask. (Shorter waits hold the server's lane: ManagerPacingTest.)
    EXPECT_TRUE(waits.isEmpty());
    // The server was asked only once.
    EXPECT_EQ(m_whois->requests().size(), 1);
    const TaskItem& away = *manager->items()[0];
    EXPECT_TRUE(away.check_flags & DOUBTFUL_MARK);
    EXPECT_TRUE(away.check_flags & DONE_WHOIS);
}

// Another process (the command line) changes the list while this one holds its copy: a sort's
// write-back and a delete must not put the stale copy over the other's rows.
TEST_F(ManagerLookupTest, AStaleListIsReadAgainInsteadOfWrittenBack) {
    auto manager = makeManager({"alpha1.com", "alpha2.com", "alpha3.com"});
    // Reads the list once, so the manager holds a copy that later steps can go stale.
    manager->ReloadSorted(0, true);
    // Opens its own DDatabase on the same file to act as the other process; it closes at the end
    // of each call.
    const auto other = [&](const QString& sql) {
        DDatabase db(m_dir.filePath(u"Orvandel.db"_s));
        db.ExecDml(sql);
    };
    const auto rows = [&](const QString& where) {
        return m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems WHERE "_s + where);
    };

    // Verdicts stored by the other process survive a sort and are shown after it.
    other(u"UPDATE active_task_iems SET is_registered=1, last_checked=5;"_s);
    // A sort after a change elsewhere still succeeds, and the other process's values stay in the
    // rows and show in the reloaded items.
    ASSERT_EQ(manager->ReloadSorted(0, false), 1);
    EXPECT_EQ(rows(u"is_registered=1 AND last_checked=5;"_s), 3);
    for (const auto& item : manager->items())
        EXPECT_EQ(item->last_checked, 5);

    // A list cleared and filled anew keeps its new names under the old ids.
    const QList<qint32> ids{manager->items()[0]->id, manager->items()[1]->id,
                            manager->items()[2]->id};
    other(u"DELETE FROM active_task_iems;"_s);
    // Reinserts under the same ids, so only the names tell these rows from the ones the manager
    // holds.
    for (int i = 0; i < 3; ++i)
        other(
            u"INSERT INTO active_task_iems (id, domain_name, gui_name, is_registered) VALUES "
            u"(%1, 'beta%2.com', 'beta%2.com', 0);"_s.arg(ids[i])
                .arg(i + 1));
    // Deleting an old row deletes nothing and asks for the list to be read again.
    EXPECT_EQ(manager->RemoveItem(ids[0]), -1);
    // The refused delete left all three new rows in place.
    EXPECT_EQ(rows(u"domain_name LIKE 'beta%';"_s), 3);
    ASSERT_EQ(manager->ReloadSorted(0, true), 1);
    EXPECT_EQ(rows(u"domain_name LIKE 'beta%';"_s), 3);
    ASSERT_EQ(manager->items().size(), 3u);
    // The reload brings in the new names under the old ids.
    EXPECT_EQ(manager->items()[0]->storedName(), "beta1.com");

    // With nothing changed elsewhere, a delete goes through.
    EXPECT_EQ(manager->RemoveItem(manager->items()[0]->id), 1);
    // The where text "1;" matches every row, so this counts the whole table.
    EXPECT_EQ(rows(u"1;"_s), 2);
    // Several at once, an id of no item passed over.
    const qint32 second = manager->items()[1]->id;
    // 987654 matches no item and is passed over, so two of the three ids count.
    EXPECT_EQ(manager->RemoveItems({manager->items()[0]->id, 987654, second}), 2);
    EXPECT_EQ(rows(u"1;"_s), 0);
    EXPECT_EQ(manager->itemCount(), 0);
    EXPECT_FALSE(manager->FindItem(second));
}

// A long selection's rows leave the file on another thread: the items go at once, the manager
// stays busy until the file is written, and a list another process changed meanwhile keeps its
// rows.
TEST_F(ManagerLookupTest, ABackgroundDeleteLeavesTheListAtOnceAndTheFileAfter) {
    auto manager = makeManager({"gone1.com", "gone2.com", "kept3.com", "gone4.com"});
    manager->ReloadSorted(0, true);
    const auto rows = [&](const QString& where) {
        return m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems WHERE "_s + where);
    };
    QList<qint32> ids;
    for (const auto& item : manager->items()) {
        if (item->storedName().startsWith("gone"))
            ids.append(item->id);
    }
    QList<int> told;
    // Held by the test while the delete runs, so that the manager is seen busy.
    std::optional<DDatabaseLock> hold;
    // The held lock keeps the background writer waiting, so the removal is still running during
    // the checks below; it is optional so that it can be released mid-test.
    hold.emplace(*m_db);
    // The three known ids leave the list at once and are counted; the unknown id adds nothing.
    EXPECT_EQ(manager->RemoveItemsInBackground(ids + QList<qint32>{987654},
                                               [&told](int n) { told.append(n); }),
              3);
    EXPECT_EQ(manager->itemCount(), 1);
    EXPECT_FALSE(manager->FindItem(ids[0]));
    EXPECT_TRUE(manager->IsRemoving());
    EXPECT_FALSE(manager->IsIdle());
    // While the removal runs, a sort and another background delete are both refused with 0.
    EXPECT_EQ(manager->ReloadSorted(0, true), 0) << "a sort waits for the file";
    EXPECT_EQ(manager->RemoveItemsInBackground({manager->items()[0]->id}, {}), 0);
    hold.reset();
    // The callback gets the number of rows removed once the file has been written.
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 20000));
    EXPECT_EQ(told, QList<int>{3});
    EXPECT_FALSE(manager->IsRemoving());
    EXPECT_TRUE(manager->IsIdle());
    EXPECT_EQ(rows(u"1;"_s), 1);
    EXPECT_EQ(rows(u"domain_name='kept3.com';"_s), 1);

    // Another process changed the list since it was read: nothing is deleted, and -1 asks for
    // the list to be read again.
    {
        DDatabase other(m_dir.filePath(u"Orvandel.db"_s));
        // Changes every row, including the one the manager still holds, so its copy is now stale.
        other.ExecDml(u"UPDATE active_task_iems SET last_checked=9;"_s);
    }
    told.clear();
    EXPECT_EQ(manager->RemoveItemsInBackground({manager->items()[0]->id},
                                               [&told](int n) { told.append(n); }),
              1);
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 20000));
    // -1 through the callback, the same answer RemoveItem gives for a stale list.
    EXPECT_EQ(told, QList<int>{-1});
    EXPECT_EQ(rows(u"domain_name='kept3.com';"_s), 1);

    // Read again, every row of the list goes, in one step.
    ASSERT_EQ(manager->ReloadSorted(0, true), 1);
    ASSERT_EQ(manager->itemCount(), 1);
    told.clear();
    EXPECT_EQ(manager->RemoveItemsInBackground({manager->items()[0]->id},
                                               [&told](int n) { told.append(n); }),
              1);
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 20000));
    EXPECT_EQ(told, QList<int>{1});
    EXPECT_EQ(rows(u"1;"_s), 0);
    EXPECT_EQ(manager->itemCount(), 0);
}

TEST_F(ManagerLookupTest, AResultIsNotWrittenOverARowThatNowHoldsAnotherName) {
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    // The delayed prefix holds the answer for 800 ms, leaving time to replace the row before it
    // arrives.
    auto manager = makeManager({"delayed7.com"});
    const qint32 id = manager->items()[0]->id;
    manager->StartLookup();
    // Meanwhile another process clears the list and a new name gets the same row id.
    {
        DDatabase other(m_dir.filePath(u"Orvandel.db"_s));
        other.ExecDml(u"DELETE FROM active_task_iems;"_s);
        other.ExecDml(
            u"INSERT INTO active_task_iems (id, domain_name, gui_name, is_registered) VALUES (%1, "
            u"'new7.com', 'new7.com', 0);"_s.arg(id));
    }
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_observer.count('d'), 1);
    // The late answer for delayed7.com is dropped: the row keeps the new name and is_registered 0,
    // and no row is added.
    EXPECT_EQ(m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems WHERE id=%1 AND "
                               u"domain_name='new7.com' AND is_registered=0;"_s.arg(id)),
              1);
    EXPECT_EQ(m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 1);
}

TEST_F(ManagerLookupTest, DeadProxiesAreTriedOnceEachAndRatedDown) {
    auto dante = TestPeer::dante();
    ASSERT_TRUE(dante->ok()) << dante->error().toStdString();
    // Two ports that had a listener a moment ago; both servers close when the block ends.
    quint16 dead[2] = {};
    {
        QTcpServer a, b;
        a.listen(QHostAddress::LocalHost, 0);
        b.listen(QHostAddress::LocalHost, 0);
        dead[0] = a.serverPort();
        dead[1] = b.serverPort();
    }
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    {
        // Added through a separate ProxyList on the same database, so the manager's own list finds
        // them when it loads.
        ProxyList proxies(*m_db);
        proxies.load();
        for (quint16 port : dead)
            proxies.addProxy({PROXYTYPE_SOCKS5, "127.0.0.1", port, {}, {}, false});
    }
    auto manager = makeManager({"taken3.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    // The first try and one more per proxy, then the stage stays pending.
    EXPECT_EQ(m_observer.count('f'), 3);
    EXPECT_EQ(m_observer.count('d'), 0);
    EXPECT_FALSE(manager->items()[0]->check_flags & DONE_WHOIS);
    // Each dead proxy is rated below zero.
    for (const ProxyRecord& r : manager->proxies()->records())
        EXPECT_LT(r.rating, 0);

    // With a working proxy in the list the retry gets through and rates it up.
    manager->proxies()->addProxy({PROXYTYPE_SOCKS5, "127.0.0.1", dante->port(), {}, {}, false});
    // Reloads so that the manager's list includes the new proxy before the second lookup.
    manager->proxies()->load();
    // Cleared so that the counts below cover the second lookup only.
    m_observer.notes.clear();
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_observer.count('d'), 1);
    EXPECT_EQ(manager->items()[0]->is_registered, 1);
    bool ratedUp = false;
    for (const ProxyRecord& r : manager->proxies()->records())
        ratedUp |= r.port == dante->port() && r.rating > 0;
    EXPECT_TRUE(ratedUp);
}

TEST_F(ManagerLookupTest, ListChangesWaitForTheLookupAndStopEndsIt) {
    auto manager = makeManager({"slow4.com", "free4.com"});
    manager->StartLookup();
    // The slow name never gets a reply, so the lookup stays working until it is stopped.
    ASSERT_TRUE(waitUntil([&] { return manager->IsWorking(); }, 5000));
    const qint32 id = manager->items()[0]->id;
    // While the lookup works, a delete and a sort return 0, and ClearList leaves both items.
    EXPECT_EQ(manager->RemoveItem(id), 0);
    EXPECT_EQ(manager->ReloadSorted(2, true), 0);
    manager->ClearList();
    EXPECT_EQ(manager->itemCount(), 2);

    manager->Stop();
    // Stop ends the work at once and reports the pending query as a failure with the message
    // checked below.
    EXPECT_FALSE(manager->IsWorking());
    bool stopped = false;
    for (const auto& n : m_observer.notes)
        stopped |= n.what == 'f' && n.name == "slow4.com" && n.message == "Stoped";
    EXPECT_TRUE(stopped);
    // A stopped lookup is not told as ended: whoever stopped it knows.
    waitUntil([] { return false; }, 300);
    // waitUntil with a condition that never holds just runs events for 300 ms, which gives a late
    // report time to arrive.
    EXPECT_EQ(m_observer.idle, 0);

    EXPECT_EQ(manager->RemoveItem(id), 1);
    EXPECT_EQ(manager->itemCount(), 1);
    EXPECT_EQ(manager->ReloadSorted(2, true), 1);
    EXPECT_EQ(manager->itemCount(), 1);
    manager->ClearList();
    EXPECT_EQ(manager->itemCount(), 0);
    // Only the second ClearList reached the observer.
    EXPECT_EQ(m_observer.cleared, 1);
    // Clearing the list also empties the table.
    EXPECT_EQ(m_db->ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 0);
}

// The end of the work reaches the observer once, when nothing is left: also for an empty list,
// and not before a doubtful answer's re-checks are done.
TEST_F(ManagerLookupTest, TheEndOfALookupIsToldOnce) {
    m_settings.openKey(u"Options"_s).writeDword(u"RecheckDoubtful"_s, 2);
    // First an empty list, then three names: one free, one doubtful and one taken.
    const QList<QList<QByteArray>> lists = {{}, {"free7.com", "unclear7.com", "taken7.com"}};
    for (const QList<QByteArray>& names : lists) {
        m_observer.idle = 0;
        auto manager = makeManager(names);
        int rechecks = 0;
        // Counts the re-checks and fires each one 50 ms later on the event loop rather than at
        // once.
        manager->setScheduler([&rechecks](int, std::function<void()> fire) {
            ++rechecks;
            QTimer::singleShot(50, QCoreApplication::instance(), std::move(fire));
        });
        manager->StartLookup();
        ASSERT_TRUE(waitUntil([&] { return m_observer.idle > 0; }, 20000)) << names.size();
        EXPECT_TRUE(m_observer.idleWhenTold);
        // Two re-checks for the doubtful name when there are names, and none for the empty list.
        EXPECT_EQ(rechecks, names.isEmpty() ? 0 : 2);
        // Five finish notes: one each for the free and the taken name, and three for the doubtful
        // one.
        EXPECT_EQ(m_observer.count('d'), names.isEmpty() ? 0 : 5);
        waitUntil([] { return false; }, 300);
        // Even after 300 ms more of events, no second report has come.
        EXPECT_EQ(m_observer.idle, 1) << names.size();
        m_observer.notes.clear();
    }
}

TEST_F(ManagerLookupTest, AStoredUserNameBringsItsPassword) {
    auto socks = TestPeer::microsocks("carol", "pa55");
    ASSERT_TRUE(socks->ok()) << socks->error().toStdString();
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    {
        ProxyList proxies(*m_db);
        proxies.load();
        // The password is stored scrambled with the key taken from the settings. The lookup can
        // only reach the peer, which was started with a user name and password, if the manager
        // turns it back.
        const QByteArray stored =
            ProxyList::scramble("pa55", ProxyList::keyFromSettings(m_settings));
        proxies.addProxy({PROXYTYPE_SOCKS5, "127.0.0.1", socks->port(), "carol", stored, false});
    }
    auto manager = makeManager({"taken5.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_observer.count('f'), 0);
    EXPECT_EQ(manager->items()[0]->is_registered, 1);
}

TEST_F(ManagerLookupTest, ThinRegistryAnswerOffersDetailsFromTheNamedServer) {
    DSettingsKey options = m_settings.openKey(u"Options"_s);
    for (const QString& rank : {u"CheckGoogleRank"_s, u"CheckAlexaRank"_s, u"CheckAltavistaRank"_s,
                                u"CheckAlltheWebRank"_s})
        options.writeDword(rank, 0);
    // The registry's short record as thin registries write it today: the registrar's server
    // under "Registrar WHOIS Server:", a disclaimer below.
    const QByteArray registrarServer = m_details->hostAndPort();
    // Answers every name with a registered thin record in upper case, naming the details server
    // under the Registrar WHOIS Server label, which the default fixture does not use.
    WhoisFixtureServer registry([registrarServer](const QByteArray& request) {
        if (request.isEmpty())
            return Reply{};
        const QByteArray name = request.trimmed().toUpper();
        return answer("   Domain Name: " + name +
                      "\r\n"
                      "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
                      "   Registrar WHOIS Server: " +
                      registrarServer +
                      "\r\n"
                      "   Registrar URL: http://www.registrar.test\r\n"
                      "   Updated Date: 2024-08-14T07:01:34Z\r\n"
                      "   Creation Date: 1995-08-14T04:00:00Z\r\n"
                      "   Registry Expiry Date: 2025-08-13T04:00:00Z\r\n"
                      "   Registrar: Test Registrar, LLC\r\n"
                      "   Registrar IANA ID: 376\r\n"
                      "   Registrar Abuse Contact Email:\r\n"
                      "   Registrar Abuse Contact Phone:\r\n"
                      "   Domain Status: clientDeleteProhibited "
                      "https://icann.org/epp#clientDeleteProhibited\r\n"
                      "   Name Server: A.NS.TEST\r\n"
                      "   DNSSEC: unsigned\r\n"
                      ">>> Last update of whois database: 2024-09-01T10:00:00Z <<<\r\n\r\n"
                      "NOTICE: The expiration date displayed in this record is the date the\r\n"
                      "registrar's sponsorship of the domain name registration in the registry "
                      "is\r\ncurrently set to expire.\r\n");
    });
    // Set before makeManager, so the manager's .com lookups reach this registry.
    m_defaults.com = hostOf(registry);
    auto manager = makeManager({"thin6.com"});
    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    TaskItem* item = manager->items()[0].get();
    EXPECT_EQ(item->is_registered, 1);
    EXPECT_FALSE(item->check_flags & DOUBTFUL_MARK);
    EXPECT_TRUE(item->check_flags & DETAILS_AVAILABLE);
    // The named server, registrar, URL and expiry are all read from the thin record, and
    // DETAILS_AVAILABLE is set.
    EXPECT_EQ(item->results().whois_server, registrarServer);
    EXPECT_EQ(item->results().registrar, "Test Registrar, LLC");
    EXPECT_EQ(item->results().referal_url, "http://www.registrar.test");
    EXPECT_EQ(item->results().date_expire, "2025-08-13T04:00:00Z");

    manager->GetDetails(item);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_EQ(m_details->requests(), QList<QByteArray>{"thin6.com\r\n"});
    EXPECT_EQ(item->results().registrar, "Full Record Inc");
    EXPECT_TRUE(item->check_flags & DETAILS_FETCHED);
}

// A lookup asks the best names first: the queries are queued highest score first, names of
// equal score in list order; the list itself keeps its order. Sorting by the Score column
// reads the list back by score.
TEST_F(ManagerLookupTest, BestScoredNamesAreAskedFirst) {
    // The words the score knows come from the dictionary table.
    m_db->ExecDml(u"CREATE TABLE Dictionary (id INTEGER PRIMARY KEY, Word TEXT UNIQUE);"_s);
    // At first, bake and bread are the only words in the dictionary.
    for (const QString& w : {u"bake"_s, u"bread"_s})
        m_db->ExecDml(u"INSERT INTO Dictionary (Word) VALUES ('%1');"_s.arg(w));
    const QList<QByteArray> names = {"xq-zk7-vvt-b9q.com", "bake-bread.com", "bakebread.com",
                                     "qzx.com", "bread.com"};
    auto manager = makeManager(names);
    // Scores are read before the lookup, so the expected order is fixed in advance.
    QList<int> scores;
    for (const auto& item : manager->items())
        scores.append(manager->scoreOf(*item));
    QList<QByteArray> expected = names;
    // stable_sort keeps list order among equal scores, which is the queue rule being checked.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QByteArray& a, const QByteArray& b) {
                         return scores[names.indexOf(a)] > scores[names.indexOf(b)];
                     });
    ASSERT_EQ(expected.first(), "bread.com") << "short dictionary words score best";
    ASSERT_EQ(expected.last(), "xq-zk7-vvt-b9q.com");

    manager->StartLookup();
    ASSERT_TRUE(waitIdle(*manager));
    QList<QByteArray> asked;
    for (const auto& n : m_observer.notes) {
        // The first Waiting... progress note for each name marks when it was queued; later notes
        // for the same name are skipped.
        if (n.what == 'p' && n.message == "Waiting..." && !asked.contains(n.name))
            asked.append(n.name);
    }
    EXPECT_EQ(asked, expected);
    QList<QByteArray> listed;
    for (const auto& item : manager->items())
        listed.append(item->domain_name);
    // The list keeps the order in which the names were added.
    EXPECT_EQ(listed, names);

    // Sorted by score, names of equal score by name.
    QList<QByteArray> byScore = names;
    // Sorting by name and then stably by score leaves equal scores in name order.
    std::sort(byScore.begin(), byScore.end());
    std::stable_sort(byScore.begin(), byScore.end(), [&](const QByteArray& a, const QByteArray& b) {
        return scores[names.indexOf(a)] > scores[names.indexOf(b)];
    });
    ASSERT_EQ(manager->ReloadSorted(DManagerActiveTaskList::kScoreColumn, false), 1);
    listed.clear();
    for (const auto& item : manager->items())
        listed.append(item->domain_name);
    EXPECT_EQ(listed, byScore);

    // A word added to the dictionary (an update) counts from the next lookup on.
    const TaskItem* qzx = nullptr;
    for (const auto& i : manager->items())
        qzx = i->domain_name == "qzx.com" ? i.get() : qzx;
    ASSERT_TRUE(qzx);
    const int before = manager->scoreOf(*qzx);
    m_db->ExecDml(u"INSERT INTO Dictionary (Word) VALUES ('qzx');"_s);
    // LookupScope::All checks every name again, so qzx.com is scored with the new word.
    manager->StartLookup(DManagerActiveTaskList::LookupScope::All);
    ASSERT_TRUE(waitIdle(*manager));
    EXPECT_GT(manager->scoreOf(*qzx), before);
}

// Sorts the manager's list by each column in turn and checks every item's place against a sort
// of the whole values.
static void expectSortsAsWholeValues(DManagerActiveTaskList& manager) {
    // The whole values, compared as the database compares them.
    const auto reference = [&](int column, bool ascending) {
        // Builds the order the manager must give: the current items sorted by one column, with
        // ties broken by gui_name and then by id.
        std::vector<const TaskItem*> items;
        for (const auto& item : manager.items())
            items.push_back(item.get());
        // Three-way comparison per column. Column 2, used in the sorts below, falls to the default
        // and compares registrars.
        const auto value = [&](const TaskItem& a, const TaskItem& b) -> int {
            switch (column) {
                case 0:
                    return a.gui_name.compare(b.gui_name);
                case 1:
                    // Yields -1, 0 or 1 from the two values, e.g. -1 against 1 gives -1.
                    return a.is_registered < b.is_registered ? -1
                                                             : a.is_registered > b.is_registered;
                case 13:
                    return a.last_checked < b.last_checked ? -1 : a.last_checked > b.last_checked;
                case DManagerActiveTaskList::kScoreColumn:
                    // The score difference, positive when a scores higher.
                    return manager.scoreOf(a) - manager.scoreOf(b);
                default:
                    return a.results().registrar.compare(b.results().registrar);
            }
        };
        std::sort(items.begin(), items.end(), [&](const TaskItem* a, const TaskItem* b) {
            const int c = value(*a, *b);
            if (c != 0)
                return ascending ? c < 0 : c > 0;
            const int byName = a->gui_name.compare(b->gui_name);
            return byName != 0 ? byName < 0 : a->id < b->id;
        });
        return items;
    };
    // Each sort starts from the order the previous one left, so some start in name order (after
    // column 0 ascending) and some do not.
    const struct {
        int column;
        bool ascending;
    } sorts[] = {{2, false}, {0, true},  {DManagerActiveTaskList::kScoreColumn, false},
                 {2, true},  {1, false}, {13, true},
                 {0, false}};
    for (const auto& s : sorts) {
        SCOPED_TRACE(testing::Message()
                     << "column " << s.column << (s.ascending ? " up" : " down"));
        std::vector<const TaskItem*> before;
        for (const auto& item : manager.items())
            before.push_back(item.get());
        const std::vector<const TaskItem*> expected = reference(s.column, s.ascending);
        std::vector<quint32> order;
        // SortHeld must succeed and fill order with one entry per item.
        ASSERT_TRUE(manager.SortHeld(s.column, s.ascending, order));
        ASSERT_EQ(order.size(), before.size());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(manager.items()[i].get(), expected[i])
                << i << ": " << manager.items()[i]->gui_name.toStdString() << " where "
                << expected[i]->gui_name.toStdString() << " belongs";
            // order[i] is the former index of the item now at i.
            EXPECT_EQ(manager.items()[i].get(), before[order[i]]) << "order names former places";
        }
    }
}

// A sort of millions of names compares small keys made from the values' starts. The order must
// still be the one a comparison of the whole values gives: texts and names longer than the
// keys, names with letters past the surrogates, equal values (by name, then id), both
// directions, from a list in name order and from one that is not. A list long enough to be
// sorted by two threads is sorted as well, with the same names among many that share their
// starts.
TEST_F(ManagerLookupTest, ASortOrdersAsAComparisonOfWholeValues) {
    // Pairs that agree only after many letters, characters on both sides of the UTF-16 surrogate
    // range, a replacement character and an accented letter, so that short keys alone cannot
    // decide every pair.
    const QStringList shown = {u"abcdefghij-one.com"_s,
                               u"abcdefghij-two.com"_s,
                               u"abcdefgh.com"_s,
                               u"abcd.com"_s,
                               u"a\U0001D49Cz.com"_s,
                               u"a\uE000z.com"_s,
                               u"a\uFFFDy.com"_s,
                               u"a\u00E9.com"_s,
                               u"zz.com"_s,
                               u"abcdefghij-one.net"_s,
                               u"abcdefghijk\u00E9.com"_s,
                               u"abcdefghijkz.com"_s,
                               u"b.com"_s,
                               u"a.com"_s};
    // Twelve registrars cycle against fourteen names, so names and registrars pair differently on
    // each pass. Empty texts, repeats and a non-ASCII byte string are included.
    const QList<QByteArray> registrars = {"Registrar Alpha Ltd",
                                          "Registrar Alpha",
                                          "Registrar Beta",
                                          "",
                                          "A",
                                          "\xE9t\xE9",
                                          "Registrar Alpha Ltd",
                                          "",
                                          "Z",
                                          "Registrar Beta",
                                          "A",
                                          "B"};
    // First the fourteen tricky names alone, then a list 1000 past kSortInTwo, which is long
    // enough to be sorted by two threads.
    for (const size_t count : {size_t(shown.size()), DManagerActiveTaskList::kSortInTwo + 1000}) {
        SCOPED_TRACE(testing::Message() << count << " names");
        auto manager = std::make_unique<DManagerActiveTaskList>(*m_db, m_settings, m_defaults);
        manager->Initialise();
        // Both passes share the database, so clearing drops the first pass's rows.
        manager->ClearList();
        // Past the tricky names, names that share their first twelve letters and more.
        for (size_t i = 0; i < count; ++i) {
            // Past the shown names, each name is a shown name's stem plus a number below count/3.
            // Most stem and number pairs therefore repeat, and equal names fall back to the id.
            const QString name =
                i < size_t(shown.size())
                    ? shown[int(i)]
                    : u"%1%2.com"_s.arg(shown[int(i % size_t(shown.size()))].section(u'.', 0, 0))
                          .arg((i * 7919) % (count / 3));
            // The stored name n<i>.com is unique, while the shown name is what the column 0 sort
            // compares.
            manager->AddCandidate("n" + QByteArray::number(qulonglong(i)) + ".com", name);
        }
        manager->EndCandidates();
        for (size_t i = 0; i < manager->items().size(); ++i) {
            TaskItem& item = *manager->items()[i];
            item.mutableResults().registrar = registrars[int(i % size_t(registrars.size()))];
            // is_registered cycles through -1, 0 and 1. last_checked is -5 for odd i and (i %
            // 1000) * 1000 for even i, e.g. 4000 for i = 4, so many values tie.
            item.is_registered = static_cast<qint32>(i % 3) - 1;
            item.last_checked = i % 2 ? -5 : static_cast<qint64>(i % 1000) * 1000;
        }
        expectSortsAsWholeValues(*manager);
    }
}
