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
};

// Runs the network checks: a queue of tasks and a worker thread with its own event loop that
// hands each task to an idle query socket of the task's kind, and passes every report of a
// socket on to its sink (on the worker thread). WHOIS, RDAP and rank queries share at most
// max sockets, at most the settings' number per WHOIS server; DNS-only checks, which cost a
// server little, have sockets of their own, up to the DNS concurrency of the settings, so
// neither kind waits for the other. Work reaches the worker as queued calls.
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

    int maxSockets() const { return m_maxSockets; }
    qsizetype QueuedCount() const;
    // The kinds of the worker's sockets, in slot order.
    QList<int> SocketKinds() const;

private:
    class Worker;
    friend class Worker;

    // The waiting tasks of one WHOIS server (or of one other query kind), in queue order, and
    // how many of its queries run.
    struct Lane {
        std::deque<std::pair<qint64, std::unique_ptr<QueryTask>>> tasks;  // (order, task)
        int running = 0;
    };

    void ReportTask(QueryTask* task);
    void TaskReleased(const QueryTask& task);

    void startWorker();
    // The first waiting task whose server may take one more query, counted as running: a DNS
    // check when dnsRoom, any other when otherRoom.
    std::unique_ptr<QueryTask> takeNext(bool dnsRoom, bool otherRoom);
    const Lane* nextLane(bool dnsRoom, bool otherRoom) const;
    void setSocketKinds(const QList<int>& kinds);
    static QByteArray keyOf(const QueryTask& task);
    static QByteArray laneOf(const QueryTask& task);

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
    Worker* m_worker = nullptr;  // lives on the worker thread; posted to, never called

    QThread* m_thread = nullptr;  // touched by the owning thread only
    std::shared_ptr<std::atomic<bool>> m_threadEnded;

    mutable std::mutex m_infoMutex;
    QuerySettings m_settings;
    QList<int> m_socketKinds;
};
