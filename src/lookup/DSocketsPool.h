#pragma once

#include "QuerySettings.h"
#include "QueryTask.h"
#include "storage/ProxySettings.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QThread;
class TaskItem;

// Runs the network checks: a queue of tasks and a worker thread with its own event loop that
// hands each task to an idle query socket of the task's kind, and passes every report of a
// socket on to OnTaskResponse (on the worker thread). WHOIS and rank queries share at most max
// sockets; DNS-only checks, which cost a server little, have sockets of their own, up to the
// DNS concurrency of the settings, so neither kind waits for the other.
//
// A class that overrides OnTaskResponse or QueryPrefixFor must call StopAllWorkAndGetOut in
// its own destructor, so that no report reaches a half-destroyed object.
class DSocketsPool {
public:
    static constexpr int kStopWaitMs = 2000;

    explicit DSocketsPool(int maxSockets = 10, const QuerySettings& settings = {});
    virtual ~DSocketsPool();

    DSocketsPool(const DSocketsPool&) = delete;
    DSocketsPool& operator=(const DSocketsPool&) = delete;

    // Queues a task (at the front or the back) and reports it as "Waiting..."; 0 when a task of
    // the same kind, server and name is already waiting. Any thread.
    int AddTask(const ProxySettings* proxy, const QByteArray& name, const QByteArray& server,
                TaskItem* item, bool atFront, int kind);
    // Ends the worker: every running query fails with "Stoped". Waits at most kStopWaitMs,
    // serving the calling thread's events meanwhile.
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
    // Settings for the queries of the next worker (Stop starts one).
    void SetQuerySettings(const QuerySettings& settings);
    QuerySettings querySettings() const;

    int maxSockets() const { return m_maxSockets; }
    qsizetype QueuedCount() const;
    // The kinds of the worker's sockets, in slot order.
    QList<int> SocketKinds() const;

protected:
    // Every report of a task: "Waiting..." from AddTask (on the caller's thread), then the
    // sockets' progress, failure and finish reports (on the worker thread).
    virtual void OnTaskResponse(QueryTask* task);
    // The text put in front of a name in a query to that WHOIS server (worker thread).
    virtual QByteArray QueryPrefixFor(const QByteArray& server);

private:
    class Worker;
    friend class Worker;

    void ReportTask(QueryTask* task);
    void TaskReleased();

    void startWorker();
    // The first waiting task that has room: a DNS check when dnsRoom, any other when
    // otherRoom. None when no such task waits.
    std::unique_ptr<QueryTask> takeFirst(bool dnsRoom, bool otherRoom);
    void setSocketKinds(const QList<int>& kinds);
    static QByteArray keyOf(const QueryTask& task);

    const int m_maxSockets;
    std::atomic<int> m_kindForNew{QUERY_WHOIS};
    std::atomic<int> m_active{0};

    mutable std::mutex m_queueMutex;  // the queue, its keys and the wake channel
    std::deque<std::unique_ptr<QueryTask>> m_queue;
    QHash<QByteArray, int> m_queuedKeys;
    qsizetype m_queuedDns = 0;
    // How the pool wakes its worker: an event counter the worker's event loop watches, so
    // that handing work over needs no call queued through the event loop.
    struct WakeChannel;
    std::shared_ptr<WakeChannel> m_wake;

    QThread* m_thread = nullptr;  // touched by the owning thread only
    std::shared_ptr<std::atomic<bool>> m_threadEnded;
    std::shared_ptr<std::atomic<DSocketsPool*>> m_link;

    mutable std::mutex m_infoMutex;
    QuerySettings m_settings;
    QList<int> m_socketKinds;
};
