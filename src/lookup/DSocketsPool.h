#pragma once

#include "QuerySettings.h"
#include "QueryTask.h"
#include "storage/ProxySettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

class QThread;
class TaskItem;

// How fast one lane (a registry server reached through one exit) may be asked.
struct LaneLimit {
    int perMinute = 0;  // 0: no pacing
    int perDay = 0;     // 0: no daily limit
    // The registry counts a user, not an address: the server's queries share one lane whatever
    // exit they take.
    bool perUser = false;

    bool operator==(const LaneLimit&) const = default;
};

// Where a sockets pool sends what its queries report. It is given to the pool when the pool is
// made and must outlive it: the pool joins its worker before it goes, so no report reaches a
// sink that is gone.
class DSocketsPoolSink {
public:
    virtual ~DSocketsPoolSink() = default;

    // Every report of a task: "Waiting..." from AddTask (on the caller's thread), then the
    // sockets' progress, failure and finish reports (on the worker thread).
    virtual void OnTaskResponse(QueryTask* task) = 0;
    // The text put in front of a name in a query to that WHOIS server (worker thread).
    virtual QByteArray QueryPrefixFor(const QByteArray& /*server*/) { return {}; }
    // A task left the pool after its last report (worker thread): the pool may now be idle.
    virtual void OnTaskReleased() {}
    // The limit of a WHOIS server or an RDAP host (kind QUERY_WHOIS or QUERY_RDAP), asked on the
    // thread that queues the first task of a lane after the limits were reloaded.
    virtual LaneLimit LimitFor(int /*kind*/, const QByteArray& /*host*/) { return {}; }
};

// Runs the network checks: a queue of tasks and a worker thread with its own event loop that
// hands each task to an idle query socket of the task's kind, and passes every report of a
// socket on to its sink (on the worker thread). WHOIS, RDAP and rank queries share at most
// max sockets; DNS-only checks, which cost a server little, have sockets of their own, up to
// the DNS concurrency of the settings, so neither kind waits for the other. Work reaches the
// worker as queued calls.
//
// Registries limit each client address, so WHOIS and RDAP tasks wait in lanes: one per server
// (an RDAP service by its host) and exit (the direct connection or one proxy). A lane runs at
// most the settings' number of WHOIS queries at once and sends at most its rate: the sink's
// limit for the server, evenly spaced. A throttle answer halves the lane's rate (once for the
// queries sent before the slow-down) and keeps it below the rate that was refused; the rate
// then recovers step by step towards that ceiling. A wait the server names holds the lane. A
// lane slowed a few times in a row without one real answer, or told to wait longer than the
// pool waits, is refused: its queries fail at once (for a later lookup) until the refusal ends.
class DSocketsPool {
public:
    // How long a stop serves the calling thread's events before it simply waits for the worker.
    static constexpr int kStopWaitMs = 2000;

    explicit DSocketsPool(DSocketsPoolSink& sink, int maxSockets = 10,
                          const QuerySettings& settings = {});
    ~DSocketsPool();

    DSocketsPool(const DSocketsPool&) = delete;
    DSocketsPool& operator=(const DSocketsPool&) = delete;

    // Queues a task (at the front or the back) and reports it as "Waiting..."; 0 when a task of
    // the same kind, server and name is already waiting. The item, when given, is read here (its
    // id, stage marks and results go into the task) and never by the worker.
    int AddTask(const ProxySettings* proxy, const QByteArray& name, const QByteArray& server,
                const TaskItem* item, bool atFront, int kind);
    // Ends the worker: every running query fails with "Stoped". Serves the calling thread's
    // events for up to kStopWaitMs, then waits until the worker has ended.
    void StopAllWorkAndGetOut();
    // Ends the worker, drops every waiting task and every socket and starts a fresh worker.
    void Stop();
    // True while a query runs; waiting tasks do not count.
    bool IsWorking() const;
    // True when no task waits and none runs. A running query queues its item's next stage
    // before it ends, so an idle pool has no work left.
    bool IsIdle() const;
    // Tells the worker that tasks may be waiting.
    void WakeWorker();

    void SetKindForNewSockets(int kind) { m_kindForNew.store(kind); }
    int KindForNewSockets() const { return m_kindForNew.load(); }
    // Settings for the queries of the next worker (Stop starts one); the limit per WHOIS server
    // applies at once.
    void SetQuerySettings(const QuerySettings& settings);
    QuerySettings querySettings() const;

    // Asks the sink for each lane's limit again when the lane's next task is queued; a lane
    // whose limit changed starts afresh, the others keep what they learned. A lane refused
    // for throttling in a row is open again (a wait the server named still holds).
    void ReloadLimits();

    // What the lanes tell of the time the waiting WHOIS and RDAP queries need.
    struct PacingEstimate {
        double perSecond = 0;     // the paced lanes' rates together
        double drainSeconds = 0;  // the longest time a paced lane needs for what waits in it
        bool unpaced = false;     // some lane with work has no rate: only its answers tell
    };
    PacingEstimate pacingEstimate() const;
    // Throttle answers received since the pool was made.
    int throttleAnswers() const { return m_throttleAnswers.load(); }
    // The lanes that got throttle answers since the limits were last reloaded (the lookup's
    // start), with the rate each goes at now.
    struct ThrottledLane {
        int kind = QUERY_WHOIS;
        QByteArray host;
        QByteArray exit;  // empty: the direct connection; else the proxy's host:port
        int throttles = 0;
        double rate = 0;
        bool refused = false;
    };
    QList<ThrottledLane> throttledLanes() const;
    // The current rate (queries a minute, 0: no pacing) of the lane of a server through an exit;
    // -1 when no such lane is known.
    double laneRate(int kind, const QByteArray& server, const ProxySettings* proxy = nullptr) const;

    int maxSockets() const { return m_maxSockets; }
    qsizetype QueuedCount() const;
    // The kinds of the worker's sockets, in slot order.
    QList<int> SocketKinds() const;

private:
    class Worker;
    friend class Worker;

    // The waiting tasks of one server through one exit (or of one other query kind), in queue
    // order, how many of its queries run, and its pacing.
    struct Lane {
        std::deque<std::pair<qint64, std::unique_ptr<QueryTask>>> tasks;  // (order, task)
        int running = 0;
        bool paced = false;  // a WHOIS or RDAP lane, whose limit is asked of the sink
        int kind = QUERY_WHOIS;
        QByteArray host;  // what the limit is asked for
        int limitEpoch = -1;
        LaneLimit limit;
        double rate = 0;                 // queries a minute now; 0: no pacing
        double ceiling = 0;              // stays below the rate a throttle refused; 0: none learned
        qint64 nextAtMs = 0;             // the earliest time the next query may go
        qint64 slowedAtMs = -1;          // the last slow-down
        qint64 raisedAtMs = 0;           // the last recovery step
        std::deque<qint64> recentSends;  // send times of the last queries, for the rate seen
        int sentToday = 0;
        qint64 dayStartMs = 0;
        // Slow-downs since the lane's last real answer; after a few the server is taken to
        // refuse this client for now, and the lane's queries fail until refusedUntilMs.
        int slowDownsInARow = 0;
        qint64 refusedUntilMs = 0;
        QByteArray refusal;         // why, for the queries that fail meanwhile
        bool refusalNamed = false;  // the server named the wait (else it throttled in a row)
        QByteArray exit;            // the proxy's host:port, empty for the direct connection
        int throttlesThisRun = 0;
    };
    // A lane's state after a throttle answer to a query sent at sentAtMs.
    void slowDown(Lane& lane, qint64 sentAtMs, int retryAfterSeconds, qint64 now);
    void recover(Lane& lane, qint64 now);
    void applyLimit(Lane& lane, const LaneLimit& limit);
    qint64 nowMs() const;

    void ReportTask(QueryTask* task);
    void TaskReleased(const QueryTask& task);

    void startWorker();
    // The first waiting task whose server may take one more query, counted as running: a DNS
    // check when dnsRoom, any other when otherRoom.
    // wakeAtMs: when no task may go now but a paced lane's may later, the earliest such time
    // (else -1). A task of a lane past its daily limit comes back marked failed.
    std::unique_ptr<QueryTask> takeNext(bool dnsRoom, bool otherRoom, qint64& wakeAtMs);
    Lane* nextLane(bool dnsRoom, bool otherRoom, qint64 now, qint64& wakeAtMs);
    void setSocketKinds(const QList<int>& kinds);
    static QByteArray keyOf(const QueryTask& task);
    // The lane of a task whose limit key is given (the queue mutex held: a server whose limit
    // counts a user has one lane for all exits).
    QByteArray laneOf(const QueryTask& task, const QByteArray& limitKey) const;
    // The host a lane's limit is asked for: the WHOIS server as written, an RDAP URL's host.
    static QByteArray limitHostOf(const QueryTask& task);
    // The key of a server's limit: its kind and host.
    static QByteArray limitKeyOf(const QueryTask& task);

    DSocketsPoolSink& m_sink;
    const int m_maxSockets;
    std::atomic<int> m_kindForNew{QUERY_WHOIS};
    std::atomic<int> m_active{0};

    mutable std::mutex m_queueMutex;  // the lanes, the keys and the worker's address
    std::map<QByteArray, Lane> m_lanes;
    QHash<QByteArray, int> m_queuedKeys;
    qsizetype m_queued = 0;
    qint64 m_frontOrder = 0;
    qint64 m_backOrder = 0;
    int m_perServer = 0;
    int m_limitEpoch = 0;
    QHash<QByteArray, std::pair<int, LaneLimit>> m_limits;  // limit key: (epoch, limit)
    std::atomic<int> m_throttleAnswers{0};
    Worker* m_worker = nullptr;  // lives on the worker thread; posted to, never called

    QThread* m_thread = nullptr;  // touched by the owning thread only
    std::shared_ptr<std::atomic<bool>> m_threadEnded;

    mutable std::mutex m_infoMutex;
    QuerySettings m_settings;
    QList<int> m_socketKinds;
};
