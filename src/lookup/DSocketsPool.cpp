#include "DSocketsPool.h"

#include "DJustDNSCheckSocket.h"
#include "DQuerySocketHost.h"
#include "DRankAltavistaSocket.h"
#include "DRankSocket.h"
#include "DRdapSocket.h"
#include "DWhoIsSocket.h"

#include "base/LogCategories.h"
#include "base/ThreadHandOver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

// Lives on the worker thread and owns the sockets. The pool posts its work here and joins the
// thread before it goes, so the worker may call the pool directly.
class DSocketsPool::Worker : public QObject, public DQuerySocketHost {
public:
    Worker(DSocketsPool* pool, const QuerySettings& settings, int maxSockets)
        : m_pool(pool), m_settings(settings), m_max(maxSockets) {}

    void dispatch();
    void closeAll();

    void ReportTask(QueryTask* task) override { m_pool->ReportTask(task); }
    void TaskReleased(const QueryTask& task) override { m_pool->TaskReleased(task); }
    QByteArray QueryPrefixFor(const QByteArray& server) override {
        return m_pool->m_sink.QueryPrefixFor(server);
    }

private:
    std::unique_ptr<DWhoIsSocket> make(int kind);
    void publishKinds();

    DSocketsPool* m_pool;
    QuerySettings m_settings;
    int m_max;
    bool m_closing = false;
    std::vector<std::unique_ptr<DWhoIsSocket>> m_sockets;     // WHOIS, RDAP and rank queries
    std::vector<std::unique_ptr<DWhoIsSocket>> m_dnsSockets;  // DNS-only checks
};

std::unique_ptr<DWhoIsSocket> DSocketsPool::Worker::make(int kind) {
    switch (kind) {
        case QUERY_DNS:
            return std::make_unique<DJustDNSCheckSocket>(this, m_settings);
        case QUERY_RANK:
            return std::make_unique<DRankSocket>(this, m_settings);
        case QUERY_RANK_ALTAVISTA:
            return std::make_unique<DRankAltavistaSocket>(this, m_settings);
        case QUERY_RDAP:
            return std::make_unique<DRdapSocket>(this, m_settings);
        default:
            return std::make_unique<DWhoIsSocket>(this, m_settings);
    }
}

void DSocketsPool::Worker::publishKinds() {
    QList<int> kinds;
    for (const auto& s : m_sockets)
        kinds.append(s->kind());
    for (const auto& s : m_dnsSockets)
        kinds.append(s->kind());
    m_pool->setSocketKinds(kinds);
}

namespace {

qsizetype idleSlot(const std::vector<std::unique_ptr<DWhoIsSocket>>& sockets) {
    for (qsizetype i = 0; i < static_cast<qsizetype>(sockets.size()); ++i) {
        if (!sockets[i]->hasTask() && sockets[i]->state() == SOCKET_IDLE)
            return i;
    }
    return -1;
}

}  // namespace

void DSocketsPool::Worker::dispatch() {
    if (m_closing)
        return;
    // WHOIS, RDAP and rank queries share at most max sockets; DNS-only checks, which cost a
    // server little, have sockets of their own up to the DNS concurrency, so neither kind waits
    // for the other.
    const qsizetype maxDns = std::max(1, m_settings.dnsConcurrency);
    for (;;) {
        const qsizetype dnsSlot = idleSlot(m_dnsSockets);
        const qsizetype otherSlot = idleSlot(m_sockets);
        const bool dnsRoom = dnsSlot >= 0 || static_cast<qsizetype>(m_dnsSockets.size()) < maxDns;
        const bool otherRoom = otherSlot >= 0 || static_cast<int>(m_sockets.size()) < m_max;
        std::unique_ptr<QueryTask> task = m_pool->takeNext(dnsRoom, otherRoom);
        if (!task)
            return;
        if (task->kind == QUERY_DNS) {
            qsizetype slot = dnsSlot;
            if (slot < 0) {
                m_dnsSockets.push_back(make(QUERY_DNS));
                slot = static_cast<qsizetype>(m_dnsSockets.size()) - 1;
                publishKinds();
            }
            m_dnsSockets[slot]->Start(std::move(task));
            continue;
        }
        qsizetype slot = otherSlot;
        if (slot >= 0) {
            qCDebug(lcLookup, "Found free socket # %d", static_cast<int>(slot));
        } else {
            m_sockets.push_back(make(m_pool->KindForNewSockets()));
            slot = static_cast<qsizetype>(m_sockets.size()) - 1;
            publishKinds();
        }
        if (task->kind != m_sockets[slot]->kind()) {
            m_sockets[slot] = make(task->kind);
            publishKinds();
        }
        m_sockets[slot]->Start(std::move(task));
    }
}

void DSocketsPool::Worker::closeAll() {
    if (m_closing)
        return;
    m_closing = true;
    for (const auto* sockets : {&m_sockets, &m_dnsSockets}) {
        for (const auto& s : *sockets) {
            if (s->hasTask() || s->state() != SOCKET_IDLE)
                s->StopQuery();
        }
    }
    m_sockets.clear();
    m_dnsSockets.clear();
    publishKinds();
    QThread::currentThread()->quit();
    deleteLater();
}

DSocketsPool::DSocketsPool(DSocketsPoolSink& sink, int maxSockets, const QuerySettings& settings)
    : m_sink(sink),
      m_maxSockets(maxSockets),
      m_perServer(settings.whoisPerServer),
      m_settings(settings) {
    startWorker();
}

DSocketsPool::~DSocketsPool() {
    StopAllWorkAndGetOut();
    std::lock_guard lock(m_queueMutex);
    m_lanes.clear();
    m_queuedKeys.clear();
    m_queued = 0;
}

void DSocketsPool::startWorker() {
    auto* worker = new Worker(this, querySettings(), m_maxSockets);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("lookup"));
    worker->moveToThread(m_thread);
    // Qt's own wait for a thread is invisible to the thread checker; this flag, set as the
    // thread finishes and read once the wait is over, orders its work before ours.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        m_thread, &QThread::finished, m_thread, [ended] { ended->store(true); },
        Qt::DirectConnection);
    m_threadEnded = ended;
    {
        std::lock_guard lock(m_queueMutex);
        m_worker = worker;
    }
    m_thread->start();
    WakeWorker();
}

void DSocketsPool::WakeWorker() {
    std::lock_guard lock(m_queueMutex);
    if (Worker* worker = m_worker)
        HandOver::post(worker, [worker] { worker->dispatch(); });
}

QByteArray DSocketsPool::keyOf(const QueryTask& task) {
    QByteArray key = QByteArray::number(task.kind);
    key += '\0';
    key += task.server;
    key += '\0';
    key += task.name;
    return key;
}

QByteArray DSocketsPool::laneOf(const QueryTask& task) {
    // WHOIS servers are paced each on their own; the other kinds share one lane per kind.
    if (task.kind == QUERY_WHOIS)
        return task.server;
    QByteArray lane(1, '\0');
    lane += QByteArray::number(task.kind);
    return lane;
}

int DSocketsPool::AddTask(const ProxySettings* proxy, const QByteArray& name,
                          const QByteArray& server, const TaskItem* item, bool atFront, int kind) {
    auto task = std::make_unique<QueryTask>();
    task->kind = kind;
    if (proxy)
        task->proxy = *proxy;
    task->name = name;
    task->server = server;
    task->status = TASK_CREATED;
    if (item) {
        task->item_id = item->id;
        task->check_flags = item->check_flags;
        if (item->hasResults())
            task->results = std::make_shared<const TaskItemResults>(item->results());
    }
    const QByteArray key = keyOf(*task);
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
    }
    // Shown before the worker can see the task, so "Waiting..." never follows its progress.
    task->message = "Waiting...";
    task->status = TASK_PROGRESS;
    m_sink.OnTaskResponse(task.get());
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
        m_queuedKeys.insert(key, 1);
        Lane& lane = m_lanes[laneOf(*task)];
        if (atFront)
            lane.tasks.emplace_front(--m_frontOrder, std::move(task));
        else
            lane.tasks.emplace_back(++m_backOrder, std::move(task));
        ++m_queued;
    }
    WakeWorker();
    return 1;
}

const DSocketsPool::Lane* DSocketsPool::nextLane(bool dnsRoom, bool otherRoom) const {
    const Lane* best = nullptr;
    for (const auto& [server, lane] : m_lanes) {
        if (lane.tasks.empty())
            continue;
        if (!(lane.tasks.front().second->kind == QUERY_DNS ? dnsRoom : otherRoom))
            continue;
        const bool paced = lane.tasks.front().second->kind == QUERY_WHOIS && m_perServer > 0;
        if (paced && lane.running >= m_perServer)
            continue;
        if (!best || lane.tasks.front().first < best->tasks.front().first)
            best = &lane;
    }
    return best;
}

std::unique_ptr<QueryTask> DSocketsPool::takeNext(bool dnsRoom, bool otherRoom) {
    std::lock_guard lock(m_queueMutex);
    Lane* lane = const_cast<Lane*>(nextLane(dnsRoom, otherRoom));
    if (!lane)
        return nullptr;
    std::unique_ptr<QueryTask> task = std::move(lane->tasks.front().second);
    lane->tasks.pop_front();
    --m_queued;
    ++lane->running;
    m_queuedKeys.remove(keyOf(*task));
    // Counted as running from the moment it leaves the queue, so that IsIdle never sees it in
    // neither place.
    m_active.fetch_add(1);
    return task;
}

qsizetype DSocketsPool::QueuedCount() const {
    std::lock_guard lock(m_queueMutex);
    return m_queued;
}

void DSocketsPool::ReportTask(QueryTask* task) {
    if (task->isFinal())
        QThread::yieldCurrentThread();
    m_sink.OnTaskResponse(task);
}

void DSocketsPool::TaskReleased(const QueryTask& task) {
    {
        std::lock_guard lock(m_queueMutex);
        auto it = m_lanes.find(laneOf(task));
        if (it != m_lanes.end() && it->second.running > 0)
            --it->second.running;
    }
    m_active.fetch_sub(1);
    m_sink.OnTaskReleased();
    WakeWorker();
}

void DSocketsPool::StopAllWorkAndGetOut() {
    if (!m_thread)
        return;
    QThread* thread = m_thread;
    {
        std::lock_guard lock(m_queueMutex);
        if (Worker* worker = m_worker)
            HandOver::post(worker, [worker] { worker->closeAll(); });
        m_worker = nullptr;
    }
    // Without an application object no event loop runs there, so nothing was started either.
    if (QCoreApplication::instance() == nullptr)
        thread->quit();
    if (QCoreApplication::instance() != nullptr && QThread::currentThread() != thread &&
        !thread->isFinished()) {
        // Serve this thread's events while the sockets close, as a window would.
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kStopWaitMs, &loop, &QEventLoop::quit);
        if (!thread->isFinished())
            loop.exec();
    }
    if (!thread->isFinished())
        qCWarning(lcLookup, ":( more then 2 sec");
    // Joined in every case: nothing of the worker outlives the stop.
    thread->wait();
    [[maybe_unused]] const bool ended = m_threadEnded->load();
    Q_ASSERT(ended);
    delete thread;
    m_thread = nullptr;
    m_active.store(0);
    {
        std::lock_guard lock(m_queueMutex);
        for (auto& entry : m_lanes)
            entry.second.running = 0;
    }
    setSocketKinds({});
}

void DSocketsPool::Stop() {
    StopAllWorkAndGetOut();
    {
        std::lock_guard lock(m_queueMutex);
        m_lanes.clear();
        m_queuedKeys.clear();
        m_queued = 0;
    }
    startWorker();
}

bool DSocketsPool::IsWorking() const {
    return m_thread && m_active.load() > 0;
}

bool DSocketsPool::IsIdle() const {
    std::lock_guard lock(m_queueMutex);
    return m_queued == 0 && m_active.load() == 0;
}

void DSocketsPool::SetQuerySettings(const QuerySettings& settings) {
    {
        std::lock_guard lock(m_queueMutex);
        m_perServer = settings.whoisPerServer;
    }
    std::lock_guard lock(m_infoMutex);
    m_settings = settings;
}

QuerySettings DSocketsPool::querySettings() const {
    std::lock_guard lock(m_infoMutex);
    return m_settings;
}

QList<int> DSocketsPool::SocketKinds() const {
    std::lock_guard lock(m_infoMutex);
    return m_socketKinds;
}

void DSocketsPool::setSocketKinds(const QList<int>& kinds) {
    std::lock_guard lock(m_infoMutex);
    m_socketKinds = kinds;
}
