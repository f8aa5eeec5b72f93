#include "DSocketsPool.h"

#include "DJustDNSCheckSocket.h"
#include "DQuerySocketHost.h"
#include "DRankAltavistaSocket.h"
#include "DRankSocket.h"
#include "DRdapSocket.h"
#include "DWhoIsSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include "base/LogCategories.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

struct DSocketsPool::WakeChannel {
    WakeChannel() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~WakeChannel() {
        if (fd >= 0)
            ::close(fd);
    }
    WakeChannel(const WakeChannel&) = delete;
    WakeChannel& operator=(const WakeChannel&) = delete;

    void wake() const {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    void drain() const {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
    }

    const int fd;
    std::atomic<bool> stop{false};
};

// Lives on the worker thread and owns the sockets. It reaches the pool only through the link,
// which the pool clears when it abandons a worker that did not end in time.
class DSocketsPool::Worker : public QObject, public DQuerySocketHost {
public:
    Worker(std::shared_ptr<std::atomic<DSocketsPool*>> link,
           std::shared_ptr<DSocketsPool::WakeChannel> wake, const QuerySettings& settings,
           int maxSockets)
        : m_link(std::move(link)),
          m_wake(std::move(wake)),
          m_settings(settings),
          m_max(maxSockets) {}

    // On the worker thread, once it runs: watch the wake channel.
    void begin() {
        auto* notifier = new QSocketNotifier(m_wake->fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            m_wake->drain();
            if (m_wake->stop.load())
                closeAll();
            else
                dispatch();
        });
        dispatch();
    }
    void dispatch();
    void closeAll();

    void ReportTask(QueryTask* task) override {
        if (DSocketsPool* pool = m_link->load())
            pool->ReportTask(task);
    }
    void TaskReleased() override {
        if (DSocketsPool* pool = m_link->load())
            pool->TaskReleased();
    }
    QByteArray QueryPrefixFor(const QByteArray& server) override {
        DSocketsPool* pool = m_link->load();
        return pool ? pool->QueryPrefixFor(server) : QByteArray();
    }

private:
    std::unique_ptr<DWhoIsSocket> make(int kind);
    void publishKinds();

    std::shared_ptr<std::atomic<DSocketsPool*>> m_link;
    std::shared_ptr<DSocketsPool::WakeChannel> m_wake;
    QuerySettings m_settings;
    int m_max;
    bool m_closing = false;
    std::vector<std::unique_ptr<DWhoIsSocket>> m_sockets;     // WHOIS and rank queries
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
    if (DSocketsPool* pool = m_link->load())
        pool->setSocketKinds(kinds);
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
    const qsizetype maxDns = std::max(1, m_settings.dnsConcurrency);
    for (;;) {
        DSocketsPool* pool = m_link->load();
        if (!pool)
            return;
        const qsizetype dnsSlot = idleSlot(m_dnsSockets);
        const qsizetype slotFound = idleSlot(m_sockets);
        const bool dnsRoom = dnsSlot >= 0 || static_cast<qsizetype>(m_dnsSockets.size()) < maxDns;
        const bool otherRoom = slotFound >= 0 || static_cast<int>(m_sockets.size()) < m_max;
        std::unique_ptr<QueryTask> task = pool->takeFirst(dnsRoom, otherRoom);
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
        qsizetype slot = slotFound;
        if (slot >= 0) {
            qCDebug(lcLookup, "Found free socket # %d", static_cast<int>(slot));
        } else {
            m_sockets.push_back(make(pool->KindForNewSockets()));
            slot = static_cast<qsizetype>(m_sockets.size()) - 1;
            qCDebug(lcLookup, "New socket added");
            publishKinds();
        }
        if (task->kind != m_sockets[slot]->kind()) {
            m_sockets[slot] = make(task->kind);
            publishKinds();
        }
        qCDebug(lcLookup, "<><><><>Start socket");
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
    qCDebug(lcLookup, "CloseAll - finish");
    m_sockets.clear();
    m_dnsSockets.clear();
    publishKinds();
    qCDebug(lcLookup, "Thread - OUT");
    QThread::currentThread()->quit();
    deleteLater();
}

DSocketsPool::DSocketsPool(int maxSockets, const QuerySettings& settings)
    : m_maxSockets(maxSockets), m_settings(settings) {
    startWorker();
}

DSocketsPool::~DSocketsPool() {
    qCDebug(lcLookup, "~DSocketsPool");
    StopAllWorkAndGetOut();
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_queuedKeys.clear();
    m_queuedDns = 0;
}

void DSocketsPool::startWorker() {
    m_link = std::make_shared<std::atomic<DSocketsPool*>>(this);
    auto wake = std::make_shared<WakeChannel>();
    auto* worker = new Worker(m_link, wake, querySettings(), m_maxSockets);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("lookup"));
    worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::started, worker, [worker] { worker->begin(); });
    // Qt's own wait for a thread is invisible to the thread checker; this flag, set as the
    // thread finishes and read once the wait is over, orders its work before ours.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        m_thread, &QThread::finished, m_thread, [ended] { ended->store(true); },
        Qt::DirectConnection);
    m_threadEnded = ended;
    {
        std::lock_guard lock(m_queueMutex);
        m_wake = std::move(wake);
    }
    m_thread->start();
}

void DSocketsPool::WakeWorker() {
    std::shared_ptr<WakeChannel> wake;
    {
        std::lock_guard lock(m_queueMutex);
        wake = m_wake;
    }
    if (wake)
        wake->wake();
}

QByteArray DSocketsPool::keyOf(const QueryTask& task) {
    QByteArray key = QByteArray::number(task.kind);
    key += '\0';
    key += task.server;
    key += '\0';
    key += task.name;
    return key;
}

int DSocketsPool::AddTask(const ProxySettings* proxy, const QByteArray& name,
                          const QByteArray& server, TaskItem* item, bool atFront, int kind) {
    qCDebug(lcLookup, "AddTask");
    auto task = std::make_unique<QueryTask>();
    task->kind = kind;
    if (proxy)
        task->proxy = *proxy;
    task->name = name;
    task->server = server;
    task->status = TASK_CREATED;
    task->item = item;
    const QByteArray key = keyOf(*task);
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
    }
    // Shown before the worker can see the task, so "Waiting..." never follows its progress.
    task->message = "Waiting...";
    task->status = TASK_PROGRESS;
    OnTaskResponse(task.get());
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queuedKeys.contains(key))
            return 0;
        m_queuedKeys.insert(key, 1);
        if (task->kind == QUERY_DNS)
            ++m_queuedDns;
        if (atFront)
            m_queue.push_front(std::move(task));
        else
            m_queue.push_back(std::move(task));
    }
    WakeWorker();
    return 1;
}

std::unique_ptr<QueryTask> DSocketsPool::takeFirst(bool dnsRoom, bool otherRoom) {
    std::lock_guard lock(m_queueMutex);
    const qsizetype queued = static_cast<qsizetype>(m_queue.size());
    if (!(dnsRoom && m_queuedDns > 0) && !(otherRoom && queued > m_queuedDns))
        return nullptr;
    auto it = m_queue.begin();
    if (!dnsRoom || !otherRoom) {
        while ((*it)->kind == QUERY_DNS ? !dnsRoom : !otherRoom)
            ++it;
    }
    std::unique_ptr<QueryTask> task = std::move(*it);
    m_queue.erase(it);
    if (task->kind == QUERY_DNS)
        --m_queuedDns;
    m_queuedKeys.remove(keyOf(*task));
    // Counted as running from the moment it leaves the queue, so that IsIdle never sees it in
    // neither place.
    m_active.fetch_add(1);
    return task;
}

qsizetype DSocketsPool::QueuedCount() const {
    std::lock_guard lock(m_queueMutex);
    return static_cast<qsizetype>(m_queue.size());
}

void DSocketsPool::ReportTask(QueryTask* task) {
    if (task->isFinal()) {
        QThread::yieldCurrentThread();
        qCDebug(lcLookup, "Task response");
    }
    OnTaskResponse(task);
}

void DSocketsPool::TaskReleased() {
    m_active.fetch_sub(1);
    WakeWorker();
}

void DSocketsPool::OnTaskResponse(QueryTask* /*task*/) {}

QByteArray DSocketsPool::QueryPrefixFor(const QByteArray& /*server*/) {
    return {};
}

void DSocketsPool::StopAllWorkAndGetOut() {
    if (!m_thread)
        return;
    QThread* thread = m_thread;
    std::shared_ptr<WakeChannel> wake;
    {
        std::lock_guard lock(m_queueMutex);
        wake = std::move(m_wake);
    }
    if (wake) {
        wake->stop.store(true);
        wake->wake();
    }
    qCDebug(lcLookup, "StopAllWorkAndGetOut - wait");
    bool ended = false;
    if (QCoreApplication::instance() != nullptr && QThread::currentThread() != thread) {
        // The worker's reports may wait for this thread: keep serving them while waiting.
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kStopWaitMs, &loop, &QEventLoop::quit);
        if (!thread->isFinished())
            loop.exec();
        ended = thread->wait(
            static_cast<unsigned long>(std::max<qint64>(1, kStopWaitMs - clock.elapsed())));
    } else {
        ended = thread->wait(kStopWaitMs);
    }
    if (ended) {
        while (!m_threadEnded->load())
            QThread::yieldCurrentThread();
        delete thread;
    } else {
        qCWarning(lcLookup, ":( more then 2 sec");
        // Abandoned: it reports nowhere from now on and cleans up after itself when it ends.
        m_link->store(nullptr);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        m_active.store(0);
    }
    qCDebug(lcLookup, "StopAllWorkAndGetOut - wait DONE");
    m_thread = nullptr;
    setSocketKinds({});
}

void DSocketsPool::Stop() {
    qCDebug(lcLookup, "DSocketsPool::Stop");
    StopAllWorkAndGetOut();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
        m_queuedKeys.clear();
        m_queuedDns = 0;
    }
    startWorker();
}

bool DSocketsPool::IsWorking() const {
    if (!m_thread) {
        qCDebug(lcLookup, " ---> IsWorking: m_Thread == NULL");
        return false;
    }
    if (m_active.load() > 0)
        return true;
    qCDebug(lcLookup, " ---> IsWorking: FALSE");
    return false;
}

bool DSocketsPool::IsIdle() const {
    std::lock_guard lock(m_queueMutex);
    return m_queue.empty() && m_active.load() == 0;
}

void DSocketsPool::SetQuerySettings(const QuerySettings& settings) {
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
