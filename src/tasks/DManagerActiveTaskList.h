#pragma once

#include "DItemIdIndex.h"
#include "generation/DCandidateReceiver.h"
#include "lookup/DSocketsPool.h"
#include "storage/TaskItem.h"
#include "storage/WhoisServerDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DActiveTaskTable;
class DRdapBootstrap;
class DDatabase;
class DInsertBatch;
class DSettingsStore;
class DTaskListObserver;
class ProxyList;
class WhoisServerTable;
class ZoneTable;

// The lookup options kept under Options. The rank services are off unless asked for: they no
// longer answer, so a rank stage would only add a failed query to every item.
struct ManagerOptions {
    quint32 LookUpType = 0;  // 0 WHOIS, 1 DNS only, 2 RDAP where the zone has it, else WHOIS
    quint32 CheckGoogleRank = 0;
    quint32 CheckAlexaRank = 0;
    quint32 CheckAltavistaRank = 0;
    quint32 CheckAlltheWebRank = 0;
    quint32 DomainNamesShowSpaces = 1;
    quint32 DomainNamesShowUpperCase = 1;
    quint32 LV_Columns = 0xFFFFFFFFu;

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

// Owns the active task list and what the lookups need beside it (proxies, zones, WHOIS
// servers, options, statistics). Generation hands its candidates over here, and the lookups run
// on the sockets pool it is built on: each item's checks are queued one stage at a time, and
// every finished query is read into its item, stored and counted on the pool's worker.
//
// Notifications reach the observer on the thread that built the manager: directly when the
// caller is on it, otherwise by a blocking queued call, so that thread must keep its event loop
// running while another thread adds candidates.
class DManagerActiveTaskList : public DCandidateReceiver, public DSocketsPool {
public:
    // The items in list order.
    using ItemList = std::vector<std::unique_ptr<TaskItem>>;

    DManagerActiveTaskList(DDatabase& db, DSettingsStore& settings, WhoisServerDefaults defaults);
    ~DManagerActiveTaskList() override;
    DManagerActiveTaskList(const DManagerActiveTaskList&) = delete;
    DManagerActiveTaskList& operator=(const DManagerActiveTaskList&) = delete;

    // Opens the proxies, zones and WHOIS servers tables and reads the options and statistics.
    void Initialise();

    // The hand-over from generation: stores a name the table does not hold yet and lists it.
    void AddCandidate(const QByteArray& name, const QString& display) override;
    // Commits the candidates of a run still waiting in the open transaction.
    void EndCandidates() override;
    bool DomainNamesShowSpaces() const override;
    bool DomainNamesShowUpperCase() const override;

    // Lists an item read from the table.
    void LoadItem(std::unique_ptr<TaskItem> item);

    // Checks every item again with the stored options (refused while a query runs).
    void StartLookup();
    // A query time-out for the lookups started from now on instead of the stored one; 0 goes
    // back to the stored one.
    void setQueryTimeoutOverride(int seconds) { m_timeoutOverride = seconds; }
    // Queues a fresh WHOIS query for the item; 0 when an equal query is already waiting.
    int CheckAgain(TaskItem* item);
    // Asks the registrar's WHOIS server named in the item's answer for the full record.
    void GetDetails(TaskItem* item);
    // Removes the item and its row; 0 while a query runs.
    int RemoveItem(qint32 id);
    // Removes every item and row (not while a query runs).
    void ClearList();
    // Stores every item, then reloads the list ordered by a results list column; 0 while a
    // query runs.
    int ReloadSorted(int column, bool ascending);
    // The statistics as they stand, safe to read while a lookup runs.
    ManagerStatistics statisticsSnapshot() const;

    // The name of the item's pending rank stage ("Google rank", ...), empty when the pending
    // stage is no rank stage. A failed query leaves its stage pending, so this names it.
    static QString pendingRankStage(const TaskItem& item);

    TaskItem* FindItem(qint32 id) const;
    qsizetype itemCount() const;
    // Only while no other thread adds items.
    const ItemList& items() const { return m_items; }

    void setObserver(DTaskListObserver* observer);
    // Where lookup type 2 finds each zone's RDAP service. Without one the manager uses the
    // built-in bootstrap snapshot and never refreshes it.
    void setRdapBootstrap(std::shared_ptr<DRdapBootstrap> bootstrap);
    DRdapBootstrap* rdapBootstrap() const { return m_rdap.get(); }
    // A front end that shows no list (the command line) stores candidates without keeping
    // them in memory, so that a long run stays small. On by default.
    void setHoldItems(bool hold) { m_holdItems = hold; }
    DTaskListObserver* observer() const { return m_observer; }

    // The row colour (0x00BBGGRR) of an item's zone, white when no zone matches.
    int colourFor(const TaskItem& item) const;
    // The WHOIS server a query for the name goes to: its zone's, else the fallback server.
    QByteArray whoisServerFor(const QByteArray& domain) const;

    ManagerOptions& options() { return m_options; }
    const ManagerOptions& options() const { return m_options; }
    ManagerStatistics& statistics() { return m_statistics; }
    const ManagerStatistics& statistics() const { return m_statistics; }
    qint32 lookupType() const { return m_lookupType; }

    ProxyList* proxies() const { return m_proxies.get(); }
    ZoneTable* zones() const { return m_zones.get(); }
    // Reads the zone table again after its rows were changed, and forgets the WHOIS server
    // remembered for each zone, so that new candidates get the edited one.
    void reloadZones();
    WhoisServerTable* whoisServers() const { return m_whoisServers.get(); }
    DDatabase& database() const { return m_db; }
    DActiveTaskTable& table() const { return *m_table; }

protected:
    void OnTaskResponse(QueryTask* task) override;
    QByteArray QueryPrefixFor(const QByteArray& server) override;

    // The query kind of the item's pending stage, -1 when none is pending.
    static int pendingKind(const TaskItem& item);
    void markStageDone(TaskItem& item);
    void countQuery(const TaskItem& item);
    // Gives the item the next proxy of the list (with its credentials when it has a user).
    void nextProxyFor(TaskItem& item);
    void onTaskDone(QueryTask* task);
    // The query that carries the item's WHOIS stage and the server (or URL) it goes to: an RDAP
    // query when the lookup type is 2 and the zone has an RDAP service, else WHOIS.
    int whoisStageQuery(const TaskItem& item, QByteArray& server);
    // With lookup type 2, starts the weekly refresh of the RDAP bootstrap file.
    void refreshRdapBootstrap();
    // Reads an RDAP answer into its item, setting or clearing the doubtful mark.
    static void applyRdapAnswer(const QueryTask& task, TaskItem& item);
    void onTaskFailed(QueryTask* task);

    // Calls f on the manager's own thread, waiting for it when called from another thread.
    template <typename F>
    void notify(F f);
    // Runs f on the manager's own thread and waits for it.
    void callOnOwnThread(std::function<void()> f);

    // Takes an item into the list and the id index.
    void appendItem(std::unique_ptr<TaskItem> item);
    quint32 plannedFlags() const;

    DDatabase& m_db;
    DSettingsStore& m_settings;
    WhoisServerDefaults m_defaults;
    std::unique_ptr<DActiveTaskTable> m_table;
    std::unique_ptr<ProxyList> m_proxies;
    std::unique_ptr<ZoneTable> m_zones;
    std::unique_ptr<WhoisServerTable> m_whoisServers;
    ManagerOptions m_options;
    ManagerStatistics m_statistics;
    qint32 m_lookupType = 0;
    DTaskListObserver* m_observer = nullptr;
    bool m_holdItems = true;

    ItemList m_items;
    DItemIdIndex m_byId;
    mutable QMutex m_listMutex;

    // Candidates go into the database in transactions of bounded size and age; the timer
    // commits one that a slow run left open.
    mutable QMutex m_batchMutex;
    std::unique_ptr<DInsertBatch> m_batch;
    mutable QHash<QByteArray, QByteArray> m_serverByZone;

    QObject m_context;
    QTimer m_commitTimer;

    // Statistics and proxy retries change on the pool's worker.
    mutable std::mutex m_statsMutex;
    QHash<TaskItem*, int> m_proxyRetries;
    int m_timeoutOverride = 0;
    std::shared_ptr<DRdapBootstrap> m_rdap;
};

template <typename F>
void DManagerActiveTaskList::notify(F f) {
    if (QThread::currentThread() == m_context.thread())
        f();
    else
        callOnOwnThread(std::function<void()>(std::move(f)));
}
