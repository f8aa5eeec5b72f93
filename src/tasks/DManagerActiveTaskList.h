#pragma once

#include "DCandidateHandOver.h"
#include "DItemIdIndex.h"
#include "base/DSettingDecl.h"
#include "generation/DCandidateReceiver.h"
#include "lookup/DSocketsPool.h"
#include "lookup/QueryTask.h"
#include "storage/TaskItem.h"
#include "storage/WhoisServerDefaults.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

class DActiveTaskTable;
class DScoreWords;
class DRdapBootstrap;
class DDatabase;
class DInsertBatch;
class DSettingsStore;
class DTaskListObserver;
class ProxyList;
class ServerLimits;
class WhoisServerTable;
class ZoneTable;

// The lookup options kept under Options. The rank services are off unless asked for: they no
// longer answer, so a rank stage would only add a failed query to every item. The defaults are
// the settings' declarations.
struct ManagerOptions {
    // 0 WHOIS, 1 DNS only, 2 RDAP where the zone has it, else WHOIS
    quint32 LookUpType = settingDecl(u"Options", u"LookUpType").defaultNumber;
    quint32 CheckGoogleRank = settingDecl(u"Options", u"CheckGoogleRank").defaultNumber;
    quint32 CheckAlexaRank = settingDecl(u"Options", u"CheckAlexaRank").defaultNumber;
    quint32 CheckAltavistaRank = settingDecl(u"Options", u"CheckAltavistaRank").defaultNumber;
    quint32 CheckAlltheWebRank = settingDecl(u"Options", u"CheckAlltheWebRank").defaultNumber;
    quint32 DomainNamesShowSpaces = settingDecl(u"Options", u"DomainNamesShowSpaces").defaultNumber;
    quint32 DomainNamesShowUpperCase =
        settingDecl(u"Options", u"DomainNamesShowUpperCase").defaultNumber;
    quint32 LV_Columns = settingDecl(u"Options", u"LV_Columns").defaultNumber;

    bool operator==(const ManagerOptions&) const = default;
};

// The usage counters kept under Statistis.
struct ManagerStatistics {
    quint32 TotalChecked = 0;
    quint32 DNS = 0;
    quint32 Whois = 0;
    quint32 Google = 0;
    quint32 Alexa = 0;
    quint32 Altavista = 0;
    quint32 AllTheWeb = 0;
    quint32 Details = 0;
    quint32 Registered = 0;

    bool operator==(const ManagerStatistics&) const = default;
};

// What the pool's worker read out of one finished query, handed to the manager's thread.
struct QueryOutcome {
    QueryTask task;           // the report as the socket made it, the answer included
    TaskItemResults results;  // the item's results with the answer read into them
    qint32 is_registered = 0;
    qint64 last_checked = 0;
    bool doubtful = false;
    // A "Get details" answer that holds no record: it leaves the registry's verdict as it was.
    bool keepVerdict = false;
    // The server a directory's answer referred the query to.
    QByteArray referral;
    int generation = 0;  // the lookup the query belonged to
    // For the DNS check of a free answer: what DNS said.
    enum class Confirmation { None, NoSuchName, NameServers } confirmation = Confirmation::None;
};

// A WHOIS server a directory named for a zone during a lookup.
struct LearnedServer {
    QByteArray zone;      // ".be"
    QByteArray server;    // the server named
    QByteArray referrer;  // the directory that named it
};

// Owns the active task list and what the lookups need beside it (proxies, zones, WHOIS
// servers, options, statistics). Generation hands its candidates over through candidateReceiver(),
// and the lookups run on the sockets pool it holds: each item's checks are queued one stage at a
// time. The pool's worker reads every finished query into a QueryOutcome and posts it here.
//
// The manager lives on the thread that built it: every public method runs there (asserted in
// debug builds), which stores, lists, applies outcomes and tells the observer. Nothing in it is
// locked; other threads reach it only through posted calls.
class DManagerActiveTaskList : public DCandidateReceiver {
public:
    // The items in list order.
    using ItemList = std::vector<std::unique_ptr<TaskItem>>;
    // Runs fire once after the given number of seconds, on the manager's thread.
    using Scheduler = std::function<void(int seconds, std::function<void()> fire)>;

    static constexpr int kRecheckFirstWaitSeconds = 30;
    // The longest wait a server may name before a re-check (WHOIS "go away for N seconds",
    // RDAP Retry-After).
    static constexpr int kMaxNamedWaitSeconds = 10 * 60;
    // How often one name is asked again in a lookup after a throttle answer. Each throttle
    // slows the server's lane, so these re-asks come ever further apart; they do not count
    // against Options\RecheckDoubtful.
    static constexpr int kMaxThrottleRetries = 8;
    // How many names a lookup queues at once before it lets the event loop run.
    static constexpr size_t kQueueSlice = 2000;
    // How many names a lookup's start looks at (verdict, server, DNS stage) at once.
    static constexpr size_t kPrepareSlice = 100000;

    DManagerActiveTaskList(DDatabase& db, DSettingsStore& settings, WhoisServerDefaults defaults);
    ~DManagerActiveTaskList() override;
    DManagerActiveTaskList(const DManagerActiveTaskList&) = delete;
    DManagerActiveTaskList& operator=(const DManagerActiveTaskList&) = delete;

    // Opens the proxies, zones and WHOIS servers tables and reads the options and statistics.
    void Initialise();
    // Reads the options and the statistics from the settings tree.
    void loadOptions();
    // Write them back; nothing else writes them.
    void saveOptions();
    void saveStatistics();

    // Stores a name the table does not hold yet and lists it.
    void AddCandidate(const QByteArray& name, const QString& display) override;
    // Commits the candidates of a run still waiting in the open transaction.
    void EndCandidates() override;
    bool DomainNamesShowSpaces() const override;
    bool DomainNamesShowUpperCase() const override;

    // Where a generation on any thread hands its candidates to this manager, in bounded batches.
    DCandidateReceiver& candidateReceiver() { return m_handOver; }

    // Lists an item read from the table.
    void LoadItem(std::unique_ptr<TaskItem> item);

    // Which names a lookup asks about.
    enum class LookupScope {
        Unanswered,  // the names without a verdict: never checked, Check again, failed
        All,         // every name of the list
    };
    // Checks the names of the scope with the stored options (refused while a query runs). A
    // lookup stopped and started again so asks only the names it had not answered.
    void StartLookup(LookupScope scope = LookupScope::Unanswered);
    // Turns DNS first off for the lookups started from now on, whatever Options\DnsFirst says.
    void setDnsFirstOff(bool off) {
        assertThread();
        m_dnsFirstOff = off;
    }
    // Whether a WHOIS or RDAP lookup asks DNS first (the setting as last read).
    bool dnsFirst() const {
        assertThread();
        return m_dnsFirst;
    }
    // The zones whose wildcard probe turned DNS first off in the last lookup.
    const QList<QByteArray>& wildcardZones() const {
        assertThread();
        return m_wildcardZones;
    }

    // Where the running lookup stands: the names it asks about, those still waiting for their
    // DNS answer or for the registry's verdict, and the time left as the answers' rates so far
    // let it be estimated.
    struct LookupProgress {
        qsizetype total = 0;
        qsizetype dnsLeft = 0;
        qsizetype registryLeft = 0;
        int secondsLeft = -1;  // -1: not known yet
        qsizetype left() const { return dnsLeft + registryLeft; }
        // "DNS: 1,204 left, registry: 310 left, about 3 min left"
        QString text() const;
    };
    LookupProgress lookupProgress() const;
    // A query time-out for the lookups started from now on instead of the stored one; 0 goes
    // back to the stored one.
    void setQueryTimeoutOverride(int seconds) {
        assertThread();
        m_timeoutOverride = seconds;
    }
    // Queues a fresh WHOIS query for the item; 0 when an equal query is already waiting.
    int CheckAgain(TaskItem* item);
    // Asks the registrar's WHOIS server named in the item's answer for the full record.
    void GetDetails(TaskItem* item);
    // Removes the item and its row; 0 while a query runs, -1 (nothing removed) when another
    // process changed the list since it was read: the list is then to be read again
    // (ReloadSorted).
    int RemoveItem(qint32 id);
    // Removes the items of the ids (ids of no item are passed over) and their rows in one
    // transaction; the number removed, or 0 and -1 as RemoveItem.
    int RemoveItems(const QList<qint32>& ids);
    // As RemoveItems, with the rows deleted from the file on a thread of its own: thousands of
    // rows scattered over a long list cost the disk most of a second. The items leave the list
    // at once; `done` runs later on this thread with the number removed, or -1 when another
    // process changed the list or the write failed (nothing was deleted: the list is to be read
    // again). Returns the number of items taken out (0, and no call of `done`, when the list is
    // busy or no id is known). Until `done` the manager is not idle (IsIdle).
    int RemoveItemsInBackground(const QList<qint32>& ids, std::function<void(int)> done);
    // Rows are being deleted by RemoveItemsInBackground.
    bool IsRemoving() const { return m_removing; }
    // Removes every item and row (not while a query runs).
    void ClearList();
    // Orders the list by a results list column (kScoreColumn: by score; equal values by
    // gui_name) and tells the observer every item in the new order; 0 while a query runs. The
    // items are put in order where they are (every result is stored as it comes, so nothing is
    // written); a list another process changed since it was read is read again as stored.
    int ReloadSorted(int column, bool ascending);
    // Orders the held items as ReloadSorted does, without telling the observer: order then holds
    // each item's former place, in the new order, for a view to move its own rows. False, with
    // nothing changed, while a query runs, when items are not held, or when another process
    // changed the list (ReloadSorted reads it again).
    bool SortHeld(int column, bool ascending, std::vector<quint32>& order);
    // SortHeld in steps, for a view that lets its event loop run between them: sortKeys makes
    // a key for each item, each sortStep does the next part of the sort until it says the order
    // is known (each item's present place, in the new order), and applyOrder puts it in place.
    // Between them, listVersion() tells whether the list changed (an item added, removed or
    // moved); a sort of an unchanged list may go on and its order be applied.
    bool CanSortHeld();
    struct SortKeys;
    std::shared_ptr<SortKeys> sortKeys(int column, bool ascending);
    bool sortStep(SortKeys& keys);
    // The order a finished sort found (empty until then); it lives as long as the keys.
    static std::span<const quint32> sortedOrder(const SortKeys& keys);
    void applyOrder(std::span<const quint32> order);
    quint64 listVersion() const { return m_listVersion; }
    // A list at least this long is sorted by two threads.
    static constexpr size_t kSortInTwo = 100000;
    // The results list column that shows each name's score.
    static constexpr int kScoreColumn = 15;
    // The item's name score (DNameScore) with the dictionary's words, read from the database on
    // first use and again at the start of a lookup when the dictionary changed; kept in the item.
    int scoreOf(const TaskItem& item);
    const DScoreWords& scoreWords();
    // The items' ids in the order a lookup asks them: highest score first, equal scores in list
    // order. A counting sort over the 101 scores, so that a list of millions orders in one pass.
    std::vector<qint32> idsByScore();
    ManagerStatistics statisticsSnapshot() const {
        assertThread();
        return m_statistics;
    }
    // The servers directories named for zones since the lookup started, one per zone, in the
    // order they were learned; a front end offers to keep them as the zones' servers.
    const QList<LearnedServer>& learnedServers() const {
        assertThread();
        return m_learned;
    }

    // Ends the lookup: running queries fail with "Stoped", waiting ones and pending re-checks
    // are dropped, and the worker is joined before a fresh one starts.
    void Stop();
    // Ends the worker for good (before the manager goes, or before a front end stops listening).
    void StopAllWorkAndGetOut();
    // True while a query runs.
    bool IsWorking() const;
    // True when nothing is left to do: no query waits or runs, no result waits to be applied
    // and no re-check is due. The observer hears of it (onLookupIdle) without asking.
    bool IsIdle() const;
    DSocketsPool& pool();

    // Replaces how re-checks of doubtful answers are timed (a timer by default).
    void setScheduler(Scheduler scheduler) {
        assertThread();
        m_scheduler = std::move(scheduler);
    }

    // The name of the item's pending rank stage ("Google rank", ...), empty when the pending
    // stage is no rank stage. A failed query leaves its stage pending, so this names it.
    static QString pendingRankStage(const TaskItem& item);
    static QString pendingRankStage(quint32 flags);

    TaskItem* FindItem(qint32 id) const;
    qsizetype itemCount() const;
    const ItemList& items() const {
        assertThread();
        return m_items;
    }

    void setObserver(DTaskListObserver* observer);
    // Where lookup type 2 finds each zone's RDAP service. Without one the manager uses the
    // built-in bootstrap snapshot and never refreshes it.
    void setRdapBootstrap(std::shared_ptr<DRdapBootstrap> bootstrap);
    DRdapBootstrap* rdapBootstrap() const {
        assertThread();
        return m_rdap.get();
    }
    // A front end that shows no list (the command line) stores candidates without keeping
    // them in memory, so that a long run stays small. On by default.
    // About this many items are to be loaded (a list being read): room is made for them at once.
    void reserveItems(size_t count) {
        assertThread();
        m_items.reserve(count);
    }
    void setHoldItems(bool hold) {
        assertThread();
        m_holdItems = hold;
    }
    DTaskListObserver* observer() const {
        assertThread();
        return m_observer;
    }

    // The row colour (0x00BBGGRR) of an item's zone, white when no zone matches.
    int colourFor(const TaskItem& item) const;
    // The zone part of a stored name: from its last dot on; none without a dot or when the only
    // dot starts the name.
    static QByteArray zoneSuffix(const QByteArray& name);
    // The WHOIS server a query for the name goes to: its zone's, else the fallback server.
    QByteArray whoisServerFor(const QByteArray& domain) const;

    ManagerOptions& options() {
        assertThread();
        return m_options;
    }
    const ManagerOptions& options() const {
        assertThread();
        return m_options;
    }
    ManagerStatistics& statistics() {
        assertThread();
        return m_statistics;
    }
    const ManagerStatistics& statistics() const {
        assertThread();
        return m_statistics;
    }
    qint32 lookupType() const {
        assertThread();
        return m_lookupType;
    }
    // Whether a free WHOIS or RDAP answer is checked against the name's NS records.
    bool confirmFree() const {
        assertThread();
        return m_confirmFree;
    }

    // The Status text of a name DNS first found delegated ("by DNS"), and whether an item's
    // verdict came so (its registry record is fetched by GetDetails).
    static const QByteArray& ByDnsText();
    static bool registeredByDns(const TaskItem& item);

    // The Status texts of that check.
    static const QByteArray& ConfirmedText();     // "confirmed by DNS"
    static const QByteArray& NameServersText();   // "the server says free, but the name ..."
    static const QByteArray& NotConfirmedText();  // "not confirmed"

    ProxyList* proxies() const {
        assertThread();
        return m_proxies.get();
    }
    ZoneTable* zones() const {
        assertThread();
        return m_zones.get();
    }
    // Reads the zone table again after its rows were changed, and forgets the WHOIS server
    // remembered for each zone, so that new candidates get the edited one.
    void reloadZones();
    WhoisServerTable* whoisServers() const {
        assertThread();
        return m_whoisServers.get();
    }
    // The query rates of the WHOIS servers and RDAP hosts (read again at each lookup's start).
    ServerLimits* serverLimits() const {
        assertThread();
        return m_serverLimits.get();
    }
    DDatabase& database() const {
        assertThread();
        return m_db;
    }
    DActiveTaskTable& table() const {
        assertThread();
        return *m_table;
    }

private:
    // Reads the dictionary's words again when the dictionary changed since they were read, and
    // then forgets the items' scores.
    void refreshScoreWords();
    QPair<qint64, qint64> dictionaryStamp();
    // Puts the held items in the order of a table column (ReloadSorted); the sort, whose order
    // holds the items' former places in their new order.
    std::shared_ptr<SortKeys> sortItems(int column, bool ascending);
    // The sort's steps: the keys' ties become the items' places in name order (for items not
    // read in it), then the keys are sorted and give way to the order.
    void rankByName(SortKeys& keys);
    void sortByValue(SortKeys& keys);
    // The items of the ids, each once, in address order (none while the list is busy); their
    // rows as a delete names them; and their removal from the list.
    struct RowsToDelete {
        std::vector<std::pair<int, QByteArray>> names;
        bool all = false;  // every row of the list
    };
    std::vector<const TaskItem*> removableItems(const QList<qint32>& ids) const;
    RowsToDelete rowsToDelete(const std::vector<const TaskItem*>& gone) const;
    void dropItems(const std::vector<const TaskItem*>& gone);
    class PoolSink;
    friend class PoolSink;

    void assertThread() const { Q_ASSERT(QThread::currentThread() == m_context.thread()); }
    // Tells the observer once when the work queued since the last time has all ended.
    void checkIdle();
    // On the pool's worker: a query left the pool, which may now be idle.
    void onReleased();

    // On the pool's worker (or the manager's thread for "Waiting..."): turns a report into a
    // value and posts it.
    void onReport(QueryTask* task);
    QByteArray prefixFor(const QByteArray& server);
    // The limit of a WHOIS server or RDAP host (the thread that queues tasks: this one).
    LaneLimit laneLimitFor(int kind, const QByteArray& host);
    // A throttle answer in the registry stage: the name goes back to the end of its lane's
    // queue, to be asked once the lane has slowed; false when its re-asks are used up.
    bool requeueThrottled(TaskItem& item, const QueryTask& task);
    // On the manager's thread.
    void applyProgress(const QueryTask& task);
    void applyFailure(const QueryTask& task, int generation);
    void applyOutcome(const QueryOutcome& outcome);
    // Starts the DNS check of a free answer; false when it is off or not wanted for this one.
    bool startFreeConfirmation(TaskItem& item, const QueryTask& task, bool current);
    // Applies what the DNS check of a free answer found (a failure: message), then lets the
    // item's WHOIS stage end as usual.
    void finishFreeConfirmation(TaskItem& item, const QueryTask& task,
                                QueryOutcome::Confirmation found, const QByteArray& message,
                                bool current);
    // The item a report is for, when it is still listed under the same name.
    TaskItem* itemOf(const QueryTask& task) const;
    // Queues the item's WHOIS query again after a back-off (the wait the server named, when it
    // named one, else doubling from 30 s) when the answer was doubtful; false when its
    // re-checks are used up.
    bool scheduleRecheck(TaskItem& item, int suggestedWait);
    int addTask(TaskItem& item, const QByteArray& server, bool atFront, int kind);
    // Queues the query of the item's WHOIS stage (RDAP or WHOIS) through the next proxy.
    int queueRegistryStage(TaskItem& item, bool atFront);

    // DNS first: the item's NS query, after its zone's wildcard probe when that is still to
    // come; the probe's answer; the answer to the item's query (a failure: None).
    // Marks the name's DNS stage; true when it is to be queued now (its zone's probe has
    // answered, or the name has no zone to probe), false when it waits for the probe.
    bool startDnsFirst(TaskItem& item);
    // Queues a name a lookup's start marked: its DNS query, or its registry query when DNS
    // first is off for its zone or the run.
    void queueStarted(TaskItem& item);
    void queueDnsFirstQuery(TaskItem& item);
    void applyZoneProbe(const QueryTask& task, bool answered, bool wildcard);
    void applyDnsFirst(TaskItem& item, const QueryTask& task, QueryOutcome::Confirmation found,
                       bool current);
    // Queues the listed items (queue does it for one) a slice at a time, each slice from the
    // event loop, so that a list of millions never holds the thread for long; a stop drops
    // the slices still to come.
    void queueInSlices(std::shared_ptr<const std::vector<qint32>> ids, size_t from,
                       std::function<void(TaskItem&)> queue);
    // A lookup's start, a slice of names at a time: marks the names (ids, best first) the run
    // asks, starts their DNS stage or gathers them, and queues the gathered ones after the last
    // slice.
    void prepareInSlices(std::shared_ptr<const std::vector<qint32>> ids, size_t from,
                         bool unansweredOnly, quint32 flags,
                         std::shared_ptr<std::vector<qint32>> toQueue);
    // The item's part of the running lookup's counts.
    void leaveDnsStage(TaskItem& item);
    void finishInLookup(TaskItem& item);
    // The part of a name its zone's wildcard probe asks under: all after the first label.
    static QByteArray probeZone(const QByteArray& name);

    // The query kind of the item's pending stage, -1 when none is pending.
    static int pendingKind(const TaskItem& item);
    static int pendingKind(quint32 flags);
    void markStageDone(TaskItem& item);
    void countQuery(const TaskItem& item);
    // Gives the item the next proxy of the list (with its credentials when it has a user).
    void nextProxyFor(TaskItem& item);
    // The query that carries the item's WHOIS stage and the server (or URL) it goes to: an RDAP
    // query when the lookup type is 2 and the zone has an RDAP service, else WHOIS.
    int whoisStageQuery(const TaskItem& item, QByteArray& server);
    // With lookup type 2, refreshes the RDAP bootstrap file when its copy is missing or a week
    // old, and waits for it (at most one query time-out) so that the lookup uses it.
    void refreshRdapBootstrap();
    // Reads an RDAP answer into its item, setting or clearing the doubtful mark (any thread).
    static void applyRdapAnswer(const QueryTask& task, TaskItem& item);

    // Takes an item into the list and the id index.
    void appendItem(std::unique_ptr<TaskItem> item);
    // Commits the candidates of a run; true when a run was open, whose name index the caller
    // then builds.
    bool endBatch();
    quint32 plannedFlags() const;

    DDatabase& m_db;
    DSettingsStore& m_settings;
    WhoisServerDefaults m_defaults;
    std::unique_ptr<DActiveTaskTable> m_table;
    std::unique_ptr<ProxyList> m_proxies;
    std::unique_ptr<ZoneTable> m_zones;
    std::unique_ptr<WhoisServerTable> m_whoisServers;
    std::unique_ptr<ServerLimits> m_serverLimits;
    ManagerOptions m_options;
    ManagerStatistics m_statistics;
    qint32 m_lookupType = 0;
    bool m_confirmFree = true;
    bool m_dnsFirst = true;
    bool m_dnsFirstOff = false;
    DTaskListObserver* m_observer = nullptr;
    bool m_holdItems = true;
    quint64 m_listVersion = 0;  // counts the changes of m_items: adds, removals, new orders

    ItemList m_items;
    DItemIdIndex m_byId;

    // Candidates go into the database in transactions of bounded size and age; the timer
    // commits one that a slow run left open.
    std::unique_ptr<DInsertBatch> m_batch;
    bool m_runOpen = false;  // between the first candidate of a run and its end
    mutable QHash<QByteArray, QByteArray> m_serverByZone;

    QObject m_context;
    QTimer m_commitTimer;
    std::thread m_remover;  // RemoveItemsInBackground's, joined before the next and at the end
    bool m_removing = false;
    DCandidateHandOver m_handOver{*this};

    QHash<qint32, int> m_proxyRetries;
    QHash<qint32, int> m_rechecks;
    QHash<qint32, int> m_throttleRetries;
    int m_recheckLimit = 2;
    int m_pendingRechecks = 0;
    int m_pendingSlices = 0;
    Scheduler m_scheduler;
    int m_timeoutOverride = 0;
    std::shared_ptr<DRdapBootstrap> m_rdap;
    std::unique_ptr<DScoreWords> m_scoreWords;
    // The dictionary the words were read from (its row count and last row), so that a changed
    // one is read again and the items' scores worked out anew.
    QPair<qint64, qint64> m_scoreDictionary{-1, -1};
    // Queries were queued since the observer last heard that the work ended.
    bool m_workQueued = false;
    // While a lookup waits for the bootstrap file: a second start is refused meanwhile.
    bool m_awaitingBootstrap = false;
    // Items whose query already followed a referral in this lookup: a second one is no verdict.
    QSet<qint32> m_referred;
    QList<LearnedServer> m_learned;

    // DNS first in the running lookup: each zone's pending wildcard probe (its name and the
    // items waiting for it) and what the probe decided (true: DNS first).
    struct ZoneProbe {
        QByteArray name;
        std::vector<qint32> waiting;
    };
    bool m_runDnsFirst = false;
    QHash<QByteArray, ZoneProbe> m_probes;
    QHash<QByteArray, bool> m_zoneDnsFirst;
    QList<QByteArray> m_wildcardZones;
    // The running lookup's counts, and the answers that time the estimate of what is left.
    qsizetype m_runTotal = 0;
    qsizetype m_runLeft = 0;
    qsizetype m_runDnsLeft = 0;
    qint64 m_dnsAnswers = 0;
    qint64 m_dnsToRegistry = 0;
    qint64 m_registryAnswers = 0;
    qint64 m_firstRegistryMs = -1;
    QElapsedTimer m_runClock;

    // Outcomes posted by the worker and not yet applied; the lookup that is running.
    std::atomic<int> m_unapplied{0};
    std::atomic<int> m_generation{0};
    // While a stop ends the worker: the failures it reports belong to no lookup.
    std::atomic<bool> m_stopping{false};
    // Last, so that the pool goes first: its worker is joined before anything it reports to.
    std::unique_ptr<PoolSink> m_poolSink;
    std::unique_ptr<DSocketsPool> m_pool;
};
