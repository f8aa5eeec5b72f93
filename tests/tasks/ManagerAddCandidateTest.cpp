/*
 * Tests how the manager takes candidate names, stores each new one as a row of active_task_iems,
 * reports it to an observer, and sets a loaded item's planned check from the stored lookup type.
 * Options and statistics are read from DSettingsStore at Initialise, and are written back only by
 * saveOptions and saveStatistics. Each test builds a manager on the fixture's fresh database and
 * settings, calls Initialise before anything else, and ends a run of AddCandidate calls with
 * EndCandidates. The last test feeds candidates from a worker thread and checks that notifications
 * still arrive on the manager's thread.
 */
#include "base/DSettingsStore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/TestApp.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps only each added item's display name and the thread its notification ran on; every other
// callback does nothing.
class RecordingObserver : public DTaskListObserver {
public:
    void onTaskProgress(const QueryTask&) override {}
    void onTaskFailure(const QueryTask&) override {}
    void onTaskFinished(const QueryTask&) override {}
    void onItemAdded(TaskItem* item) override {
        added.append(item->gui_name);
        threads.append(QThread::currentThread());
    }
    void onListCleared() override {}
    void onColumnsChanged(quint32) override {}
    void collectItems(QList<TaskItem*>&) override {}
    void onLookupIdle() override {}

    QStringList added;
    QList<QThread*> threads;
};

class ManagerHandOver : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }

    QString dbPath() const { return dir.filePath(u"Orvandel.db"_s); }

    QTemporaryDir dir;
    DSettingsStore settings;
    // db is built from dbPath(), which uses dir, so dir must be declared before db.
    DDatabase db{dbPath()};
};

TEST_F(ManagerHandOver, StoresNewNamesOnce) {
    DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
    manager.Initialise();
    RecordingObserver observer;
    manager.setObserver(&observer);

    manager.AddCandidate("shop.com", u"Shop.com"_s);
    // Same domain_name, different display: this one is refused, so duplicates are judged by
    // domain_name and the first display, "Shop.com", is kept.
    manager.AddCandidate("shop.com", u"SHOP.com"_s);
    // The single quote must reach the table intact, which the row count of 2 below confirms.
    manager.AddCandidate("it's.xyz", u"It's.xyz"_s);
    manager.EndCandidates();

    ASSERT_EQ(manager.itemCount(), 2);
    EXPECT_EQ(observer.added, (QStringList{u"Shop.com"_s, u"It's.xyz"_s}));
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 2);

    const TaskItem& shop = *manager.items()[0];
    EXPECT_EQ(shop.domain_name, "shop.com");
    EXPECT_EQ(shop.query_name(), "shop.com");
    EXPECT_EQ(shop.gui_name, u"Shop.com"_s);
    EXPECT_EQ(shop.display_name(), u"Shop.com"_s);
    EXPECT_EQ(shop.whois_server_src, "whois.verisign-grs.com");
    EXPECT_EQ(shop.check_flags, quint32(CHECK_WHOIS));
    // The .com item gets its own WHOIS server; the .xyz item is expected to get whois.iana.org.
    EXPECT_EQ(manager.items()[1]->whois_server_src, "whois.iana.org");
    EXPECT_EQ(manager.FindItem(shop.id), &shop);
    // No item was given id 12345, so the lookup yields null.
    EXPECT_EQ(manager.FindItem(12345), nullptr);
}

TEST_F(ManagerHandOver, RefusesNamesTheTableAlreadyHolds) {
    {
        // Scoped so this manager is destroyed before the second one opens the same database, whose
        // table then already holds kept.com.
        DManagerActiveTaskList first(db, settings, WhoisServerDefaults());
        first.Initialise();
        first.AddCandidate("kept.com", u"Kept.com"_s);
        first.EndCandidates();
    }
    DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
    manager.Initialise();
    manager.AddCandidate("kept.com", u"Kept.com"_s);
    EXPECT_EQ(manager.itemCount(), 0);
}

TEST_F(ManagerHandOver, LookupTypeSetsPlannedCheck) {
    struct Case {
        quint32 lookupType;
        quint32 expected;
    };
    // Lookup type 0 plans CHECK_WHOIS and 1 plans CHECK_DNS; type 5 leaves the loaded item's own
    // flags, 0x12345, unchanged.
    for (const Case c : {Case{0, CHECK_WHOIS}, Case{1, CHECK_DNS}, Case{5, 0x12345}}) {
        settings.openKey(u"Options"_s).writeDword(u"LookUpType"_s, c.lookupType);
        DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
        manager.Initialise();

        auto loaded = std::make_unique<TaskItem>();
        loaded->id = 77;
        loaded->domain_name = "loaded.net";
        loaded->gui_name = u"Loaded.net"_s;
        loaded->check_flags = 0x12345;
        // LoadItem takes ownership of the item; FindItem finds it by the id set here, 77.
        manager.LoadItem(std::move(loaded));
        const TaskItem* item = manager.FindItem(77);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->check_flags, c.expected) << c.lookupType;
        EXPECT_EQ(item->query_name(), "loaded.net");
        EXPECT_EQ(item->display_name(), u"Loaded.net"_s);
    }
}

TEST_F(ManagerHandOver, ReadsAndWritesOptionsAndStatistics) {
    settings.openKey(u"Options"_s).writeDword(u"CheckAlexaRank"_s, 1);
    settings.openKey(u"Options"_s).writeDword(u"DomainNamesShowSpaces"_s, 0);
    // The settings are written before the manager is built because Initialise reads them.
    settings.openKey(u"Statistis"_s).writeDword(u"Whois"_s, 41);
    {
        DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
        manager.Initialise();
        // The rank stages are off unless stored on.
        EXPECT_EQ(manager.options().CheckAlexaRank, 1u);
        EXPECT_EQ(manager.options().CheckGoogleRank, 0u);
        EXPECT_EQ(manager.options().CheckAltavistaRank, 0u);
        EXPECT_EQ(manager.options().CheckAlltheWebRank, 0u);
        // LV_Columns was never stored, so the default of all bits set is used.
        EXPECT_EQ(manager.options().LV_Columns, 0xFFFFFFFFu);
        EXPECT_FALSE(manager.DomainNamesShowSpaces());
        EXPECT_TRUE(manager.DomainNamesShowUpperCase());
        EXPECT_EQ(manager.statistics().Whois, 41u);
        // statistics() hands back a modifiable reference: 41 + 1 makes the 42 read back after the
        // save.
        manager.statistics().Whois += 1;
        manager.statistics().Registered = 3;
        manager.saveOptions();
        manager.saveStatistics();
    }
    {
        // Only an explicit save writes them: a front end's changes for one run stay its own.
        DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
        manager.Initialise();
        manager.options().LookUpType = 1;
        // Both changes are made without a save; the checks below read Whois 42, not 7, and a
        // LookUpType of 2, not 1.
        manager.statistics().Whois = 7;
    }
    const DSettingsKey stats = settings.openKey(u"Statistis"_s);
    EXPECT_EQ(stats.readDword(u"Whois"_s, 0), 42u);
    EXPECT_EQ(stats.readDword(u"Registered"_s, 0), 3u);
    // The first manager saved a new configuration's lookup type, not the second one's change.
    EXPECT_EQ(settings.openKey(u"Options"_s).readDword(u"LookUpType"_s, 9), 2u);
    EXPECT_EQ(settings.openKey(u"Options"_s).readDword(u"LV_Columns"_s, 0), 0xFFFFFFFFu);
}

// Each option and counter is read from and written back to its own name: distinct values show
// a name paired with the wrong member.
TEST_F(ManagerHandOver, EachStoredValueKeepsItsName) {
    // The values 2 to 9 and 11 to 19 follow the member order and line up with the name lists
    // below, so each name holds a value unlike any other.
    const ManagerOptions options{2, 3, 4, 5, 6, 7, 8, 9};
    const QStringList optionNames{u"LookUpType"_s,
                                  u"CheckGoogleRank"_s,
                                  u"CheckAlexaRank"_s,
                                  u"CheckAltavistaRank"_s,
                                  u"CheckAlltheWebRank"_s,
                                  u"DomainNamesShowSpaces"_s,
                                  u"DomainNamesShowUpperCase"_s,
                                  u"LV_Columns"_s};
    const ManagerStatistics statistics{11, 12, 13, 14, 15, 16, 17, 18, 19};
    const QStringList statisticNames{u"TotalChecked"_s, u"DNS"_s,     u"Whois"_s,
                                     u"Google"_s,       u"Alexa"_s,   u"Altavista"_s,
                                     u"AllTheWeb"_s,    u"Details"_s, u"Registered"_s};
    for (int i = 0; i < optionNames.size(); ++i)
        settings.openKey(u"Options"_s).writeDword(optionNames[i], 2 + i);
    for (int i = 0; i < statisticNames.size(); ++i)
        settings.openKey(u"Statistis"_s).writeDword(statisticNames[i], 11 + i);

    DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
    manager.Initialise();
    EXPECT_EQ(manager.options(), options);
    EXPECT_EQ(manager.statistics(), statistics);

    // Written back under the same names.
    settings.openKey(u"Options"_s).writeDword(optionNames.first(), 0);
    // Zeroing the first option and the last counter before saving shows that each save writes
    // every value; a skipped name would read back 0.
    settings.openKey(u"Statistis"_s).writeDword(statisticNames.last(), 0);
    manager.saveOptions();
    manager.saveStatistics();
    for (int i = 0; i < optionNames.size(); ++i)
        EXPECT_EQ(settings.openKey(u"Options"_s).readDword(optionNames[i], 0), 2u + i)
            << optionNames[i].toStdString();
    for (int i = 0; i < statisticNames.size(); ++i)
        EXPECT_EQ(settings.openKey(u"Statistis"_s).readDword(statisticNames[i], 0), 11u + i)
            << statisticNames[i].toStdString();
}

TEST_F(ManagerHandOver, RowsReachTheFileInBoundedTransactions) {
    DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
    manager.Initialise();
    // More rows than one transaction holds (50,000).
    for (int i = 0; i < 60000; ++i)
        manager.AddCandidate(QByteArray("n") + QByteArray::number(i) + ".com", u"N.com"_s);
    // A second connection sees the committed rows while the run still goes on: only the
    // last, unfinished transaction is missing.
    {
        DDatabase other(dbPath());
        const int seen = other.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
        EXPECT_GE(seen, 10000);
        EXPECT_LE(seen, 60000);
    }
    // Commits the last, unfinished transaction, after which every row is visible to a new
    // connection.
    manager.EndCandidates();
    DDatabase other(dbPath());
    EXPECT_EQ(other.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 60000);
}

TEST_F(ManagerHandOver, NotifiesOnItsOwnThreadWhenAWorkerAdds) {
    // One application object for the whole test program: other tests need it too.
    ensureTestApp();

    DManagerActiveTaskList manager(db, settings, WhoisServerDefaults());
    manager.Initialise();
    RecordingObserver observer;
    manager.setObserver(&observer);

    // The worker calls the manager's hand-over instead of the manager itself; this thread's event
    // loop delivers the candidates while it waits.
    DCandidateReceiver& handOver = manager.candidateReceiver();
    QThread* worker = QThread::create([&handOver] {
        handOver.AddCandidate("a.com", u"A.com"_s);
        handOver.AddCandidate("b.com", u"B.com"_s);
        handOver.EndCandidates();
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // A 10 s fallback quits the loop, so the test cannot hang if the worker never finishes.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The worker must have finished before it is deleted, since a QThread may not be destroyed
    // while it runs.
    worker->wait();
    delete worker;

    EXPECT_EQ(observer.added, (QStringList{u"A.com"_s, u"B.com"_s}));
    // Every notification ran on the test thread, which owns the manager, not on the worker.
    for (QThread* thread : observer.threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

}  // namespace
