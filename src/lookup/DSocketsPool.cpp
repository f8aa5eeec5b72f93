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
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// The slowest a throttled lane goes: one query a minute.
constexpr double kMinRatePerMinute = 1.0;
// A lane spaces its queries this much wider than its rate asks, so that the jitter of the way
// to the server never makes two of them arrive closer than the rate allows.
constexpr double kSpacingMargin = 1.05;
// The rate a lane is seen to go at is taken from its sends of the last 10 seconds.
constexpr qint64 kSeenWindowMs = 10000;
// A throttled lane goes no slower than this part of its server's own rate.
constexpr double kFloorShare = 16.0;
// A throttled lane stays below this share of the rate that was refused.
constexpr double kCeilingShare = 0.9;
// A slowed lane raises its rate at most this often, half-way to its ceiling each time.
constexpr qint64 kRecoveryStepMs = 4000;
// The longest wait a server may name that holds its lane; a longer one is not waited for.
constexpr int kMaxHoldSeconds = 10 * 60;
// The send times a lane keeps to tell the rate it went at.
constexpr size_t kRecentSends = 32;
// Slow-downs in a row, without a real answer between them, after which a lane is refused.
constexpr int kSlowDownsBeforeRefusal = 6;
// How long such a lane stays refused.
constexpr qint64 kRefusalMs = 15LL * 60 * 1000;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

}  // namespace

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

    // Dispatches again when the earliest paced lane may send.
    void wakeAt(qint64 atMs);

    DSocketsPool* m_pool;
    QuerySettings m_settings;
    int m_max;
    bool m_closing = false;
    QTimer* m_wake = nullptr;  // made on the worker thread, a child of the worker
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
        qint64 wake = -1;
        std::unique_ptr<QueryTask> task = m_pool->takeNext(dnsRoom, otherRoom, wake);
        if (!task) {
            if (wake >= 0)
                wakeAt(wake);
            return;
        }
        if (task->status == TASK_FAILED) {
            // Refused before it went out (a lane past its daily limit): reported as a socket
            // would report a failure.
            m_pool->ReportTask(task.get());
            m_pool->TaskReleased(*task);
            continue;
        }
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

void DSocketsPool::Worker::wakeAt(qint64 atMs) {
    if (!m_wake) {
        m_wake = new QTimer(this);
        m_wake->setSingleShot(true);
        m_wake->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_wake, &QTimer::timeout, this, [this] { dispatch(); });
    }
    const qint64 waitMs = std::max<qint64>(0, atMs - m_pool->nowMs());
    const int ms = static_cast<int>(std::min<qint64>(waitMs, 24LL * 60 * 60 * 1000));
    if (!m_wake->isActive() || m_wake->remainingTime() > ms)
        m_wake->start(ms);
}

void DSocketsPool::Worker::closeAll() {
    if (m_closing)
        return;
    m_closing = true;
    if (m_wake)
        m_wake->stop();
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

QByteArray DSocketsPool::limitHostOf(const QueryTask& task) {
    if (task.kind != QUERY_RDAP)
        return task.server;
    const QUrl url(QString::fromLatin1(task.server));
    return url.host().toLatin1().toLower();
}

QByteArray DSocketsPool::limitKeyOf(const QueryTask& task) {
    QByteArray key(1, task.kind == QUERY_RDAP ? 'r' : 'w');
    key += task.kind == QUERY_RDAP ? limitHostOf(task) : task.server.toLower();
    return key;
}

QByteArray DSocketsPool::laneOf(const QueryTask& task, const QByteArray& limitKey) const {
    // A WHOIS server or an RDAP host through one exit is a lane of its own; the other kinds
    // share one lane per kind.
    if (task.kind != QUERY_WHOIS && task.kind != QUERY_RDAP) {
        QByteArray lane(1, '\0');
        lane += QByteArray::number(task.kind);
        return lane;
    }
    QByteArray lane(1, task.kind == QUERY_WHOIS ? 'w' : 'r');
    if (task.kind == QUERY_RDAP) {
        const QUrl url(QString::fromLatin1(task.server));
        lane += url.host().toLatin1().toLower() + ':' + QByteArray::number(url.port(0));
    } else {
        lane += task.server.toLower();
    }
    lane += '\0';
    const auto limit = m_limits.constFind(limitKey);
    const bool perUser = limit != m_limits.constEnd() && limit->second.perUser;
    if (task.proxy.type != PROXYTYPE_NOPROXY && !perUser)
        lane += QByteArray::number(task.proxy.type) + ':' + task.proxy.host.toLower() + ':' +
                QByteArray::number(task.proxy.port);
    return lane;
}

qint64 DSocketsPool::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DSocketsPool::ReloadLimits() {
    std::lock_guard lock(m_queueMutex);
    ++m_limitEpoch;
    // A new lookup is the user asking again: a lane closed for throttling in a row may try
    // once more, at the rate it learned.
    for (auto& entry : m_lanes) {
        Lane& lane = entry.second;
        lane.slowDownsInARow = 0;
        lane.throttlesThisRun = 0;
        if (!lane.refusalNamed)
            lane.refusedUntilMs = 0;
    }
}

void DSocketsPool::applyLimit(Lane& lane, const LaneLimit& limit) {
    if (lane.limitEpoch >= 0 && lane.limit == limit)
        return;
    lane.limit = limit;
    lane.rate = limit.perMinute;
    lane.ceiling = 0;
    lane.slowedAtMs = -1;
    lane.slowDownsInARow = 0;
    lane.refusedUntilMs = 0;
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
    const bool paced = kind == QUERY_WHOIS || kind == QUERY_RDAP;
    const QByteArray limitKey = paced ? limitKeyOf(*task) : QByteArray();
    int epoch = 0;
    bool needLimit = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
        epoch = m_limitEpoch;
        const auto known = m_limits.constFind(limitKey);
        needLimit = paced && (known == m_limits.constEnd() || known->first != epoch);
    }
    // Asked outside the lock: the sink reads its tables.
    const LaneLimit limit = needLimit ? m_sink.LimitFor(kind, limitHostOf(*task)) : LaneLimit{};
    // Shown before the worker can see the task, so "Waiting..." never follows its progress.
    task->message = "Waiting...";
    task->status = TASK_PROGRESS;
    m_sink.OnTaskResponse(task.get());
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
        m_queuedKeys.insert(key, 1);
        if (needLimit)
            m_limits.insert(limitKey, {epoch, limit});
        task->lane = laneOf(*task, limitKey);
        Lane& lane = m_lanes[task->lane];
        if (paced && lane.limitEpoch != m_limitEpoch) {
            lane.paced = true;
            lane.kind = kind;
            lane.host = limitHostOf(*task);
            if (task->proxy.type != PROXYTYPE_NOPROXY)
                lane.exit = task->proxy.host + ':' + QByteArray::number(task->proxy.port);
            applyLimit(lane, m_limits.value(limitKey).second);
            lane.limitEpoch = m_limitEpoch;
        }
        if (atFront)
            lane.tasks.emplace_front(--m_frontOrder, std::move(task));
        else
            lane.tasks.emplace_back(++m_backOrder, std::move(task));
        ++m_queued;
    }
    WakeWorker();
    return 1;
}

DSocketsPool::Lane* DSocketsPool::nextLane(bool dnsRoom, bool otherRoom, qint64 now,
                                           qint64& wakeAtMs) {
    Lane* best = nullptr;
    for (auto& [server, lane] : m_lanes) {
        if (lane.tasks.empty())
            continue;
        if (!(lane.tasks.front().second->kind == QUERY_DNS ? dnsRoom : otherRoom))
            continue;
        const bool limited = lane.tasks.front().second->kind == QUERY_WHOIS && m_perServer > 0;
        if (limited && lane.running >= m_perServer)
            continue;
        if (lane.paced && lane.nextAtMs > now) {
            if (wakeAtMs < 0 || lane.nextAtMs < wakeAtMs)
                wakeAtMs = lane.nextAtMs;
            continue;
        }
        if (!best || lane.tasks.front().first < best->tasks.front().first)
            best = &lane;
    }
    return best;
}

std::unique_ptr<QueryTask> DSocketsPool::takeNext(bool dnsRoom, bool otherRoom, qint64& wakeAtMs) {
    std::lock_guard lock(m_queueMutex);
    const qint64 now = nowMs();
    Lane* lane = nextLane(dnsRoom, otherRoom, now, wakeAtMs);
    if (!lane)
        return nullptr;
    wakeAtMs = -1;
    std::unique_ptr<QueryTask> task = std::move(lane->tasks.front().second);
    lane->tasks.pop_front();
    --m_queued;
    ++lane->running;
    m_queuedKeys.remove(keyOf(*task));
    task->sentAtMs = now;
    if (lane->paced && lane->refusedUntilMs > now) {
        task->status = TASK_FAILED;
        task->message = lane->refusal;
        m_active.fetch_add(1);
        return task;
    }
    if (lane->paced) {
        if (lane->limit.perDay > 0) {
            // The day is counted from the lane's first query.
            if (lane->sentToday == 0 || now - lane->dayStartMs >= kDayMs) {
                lane->dayStartMs = now;
                lane->sentToday = 0;
            }
            if (lane->sentToday >= lane->limit.perDay) {
                task->status = TASK_FAILED;
                task->message = "the limit of " + QByteArray::number(lane->limit.perDay) +
                                " queries a day to " + lane->host + " is reached";
                m_active.fetch_add(1);
                return task;
            }
            ++lane->sentToday;
        }
        lane->recentSends.push_back(now);
        if (lane->recentSends.size() > kRecentSends)
            lane->recentSends.pop_front();
        if (lane->rate > 0) {
            // Evenly spaced: never two queries closer than the rate allows, however long the
            // lane stood idle.
            const auto interval =
                static_cast<qint64>(std::ceil(60000.0 * kSpacingMargin / lane->rate));
            lane->nextAtMs = std::max(now, lane->nextAtMs) + interval;
        }
    }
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
    // The sink has read the answer and marked a throttle.
    if (task->status != TASK_DONE || (task->kind != QUERY_WHOIS && task->kind != QUERY_RDAP))
        return;
    std::lock_guard lock(m_queueMutex);
    auto it = m_lanes.find(task->lane);
    if (it == m_lanes.end() || !it->second.paced)
        return;
    const qint64 now = nowMs();
    if (task->throttled) {
        m_throttleAnswers.fetch_add(1);
        ++it->second.throttlesThisRun;
        slowDown(it->second, task->sentAtMs, task->retryAfterSeconds, now);
    } else {
        recover(it->second, now);
    }
}

void DSocketsPool::slowDown(Lane& lane, qint64 sentAtMs, int retryAfterSeconds, qint64 now) {
    // A wait the server names holds the whole lane; a longer wait than a lookup waits refuses
    // the lane for that long.
    if (retryAfterSeconds > kMaxHoldSeconds) {
        lane.refusedUntilMs = now + std::min<qint64>(retryAfterSeconds * 1000LL, kDayMs);
        lane.refusal = lane.host + " asks to wait " + QByteArray::number(retryAfterSeconds) +
                       " seconds; check again later";
        lane.refusalNamed = true;
    } else if (retryAfterSeconds > 0) {
        lane.nextAtMs = std::max(lane.nextAtMs, now + retryAfterSeconds * 1000LL);
    }
    // The queries sent before the last slow-down went out at the old rate: one slow-down
    // answers for all of them.
    if (lane.slowedAtMs >= 0 && sentAtMs < lane.slowedAtMs)
        return;
    if (++lane.slowDownsInARow >= kSlowDownsBeforeRefusal && lane.refusedUntilMs <= now) {
        lane.refusedUntilMs = now + kRefusalMs;
        lane.refusalNamed = false;
        lane.refusal = lane.host + " refuses to answer (throttled " +
                       QByteArray::number(lane.slowDownsInARow) +
                       " times in a row); check again later";
        qCWarning(lcLookup, "%s", lane.refusal.constData());
    }
    // The rate the lane went at: its own, or what its last sends show when it had none or was
    // held back by the queries in flight.
    double seen = 0;
    qsizetype recent = 0;
    for (auto it = lane.recentSends.rbegin();
         it != lane.recentSends.rend() && now - *it <= kSeenWindowMs; ++it)
        ++recent;
    if (recent >= 2) {
        const qint64 span =
            lane.recentSends.back() - lane.recentSends[lane.recentSends.size() - recent];
        if (span > 0)
            seen = static_cast<double>(recent - 1) * 60000.0 / static_cast<double>(span);
    }
    double went = lane.rate;
    if (seen > 0 && (went <= 0 || seen < went))
        went = seen;
    if (went <= 0)
        went = 60;
    const double ceiling = went * kCeilingShare;
    lane.ceiling = lane.ceiling > 0 ? std::min(lane.ceiling, ceiling) : ceiling;
    // Never below a small share of the server's own rate: a server that throttles now and then
    // must not drive a lane to a standstill.
    lane.rate = std::max({kMinRatePerMinute, lane.limit.perMinute / kFloorShare, went / 2});
    lane.slowedAtMs = now;
    lane.raisedAtMs = now;
    lane.nextAtMs =
        std::max(lane.nextAtMs, now + static_cast<qint64>(std::ceil(60000.0 / lane.rate)));
    qCInfo(lcLookup, "%s answers with a throttle: %.1f queries a minute from now on",
           lane.host.constData(), lane.rate);
}

void DSocketsPool::recover(Lane& lane, qint64 now) {
    lane.slowDownsInARow = 0;
    if (lane.slowedAtMs < 0 || lane.ceiling <= 0)
        return;
    double target = lane.ceiling;
    if (lane.limit.perMinute > 0)
        target = std::min(target, static_cast<double>(lane.limit.perMinute));
    if (lane.rate >= target || now - lane.raisedAtMs < kRecoveryStepMs)
        return;
    lane.rate = std::min(target, lane.rate + std::max(1.0, (target - lane.rate) / 2));
    lane.raisedAtMs = now;
}

DSocketsPool::PacingEstimate DSocketsPool::pacingEstimate() const {
    std::lock_guard lock(m_queueMutex);
    PacingEstimate e;
    for (const auto& [key, lane] : m_lanes) {
        if (!lane.paced || (lane.tasks.empty() && lane.running == 0))
            continue;
        if (lane.rate <= 0) {
            e.unpaced = true;
            continue;
        }
        const double perSecond = lane.rate / 60.0;
        e.perSecond += perSecond;
        e.drainSeconds =
            std::max(e.drainSeconds, static_cast<double>(lane.tasks.size()) / perSecond);
    }
    return e;
}

QList<DSocketsPool::ThrottledLane> DSocketsPool::throttledLanes() const {
    std::lock_guard lock(m_queueMutex);
    const qint64 now = nowMs();
    QList<ThrottledLane> lanes;
    for (const auto& [key, lane] : m_lanes) {
        if (lane.paced && lane.throttlesThisRun > 0)
            lanes.append({lane.kind, lane.host, lane.exit, lane.throttlesThisRun, lane.rate,
                          lane.refusedUntilMs > now});
    }
    return lanes;
}

double DSocketsPool::laneRate(int kind, const QByteArray& server,
                              const ProxySettings* proxy) const {
    QueryTask probe;
    probe.kind = kind;
    probe.server = server;
    if (proxy)
        probe.proxy = *proxy;
    std::lock_guard lock(m_queueMutex);
    const auto it = m_lanes.find(laneOf(probe, limitKeyOf(probe)));
    return it == m_lanes.end() ? -1 : it->second.rate;
}

void DSocketsPool::TaskReleased(const QueryTask& task) {
    {
        std::lock_guard lock(m_queueMutex);
        auto it = m_lanes.find(task.lane);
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
        // What the lanes learned of their servers' limits stays for the next lookup.
        for (auto it = m_lanes.begin(); it != m_lanes.end();) {
            it->second.tasks.clear();
            if (it->second.paced)
                ++it;
            else
                it = m_lanes.erase(it);
        }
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
