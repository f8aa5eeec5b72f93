// The lookup side of the active task manager: starting a lookup, the commands on single items,
// and the handling of every query report on the pool's worker.
#include "DManagerActiveTaskList.h"
#include "DTaskListObserver.h"
#include "lookup/DJustDNSCheckSocket.h"
#include "lookup/DRankParser.h"
#include "lookup/DVerdictEngine.h"
#include "lookup/DWhoisParser.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/WhoisServerTable.h"

#include "DManagerActiveTaskListPool.h"
#include "base/DSettingsStore.h"
#include "base/LogCategories.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Stage {
    quint32 planned;
    quint32 done;
    int kind;
    const char16_t* rankName;  // none for the DNS and WHOIS stages
};

// In the order the stages run.
constexpr Stage kStages[] = {
    {CHECK_DNS, DONE_DNS, QUERY_DNS, nullptr},
    {CHECK_WHOIS, DONE_WHOIS, QUERY_WHOIS, nullptr},
    {CHECK_GOOGLE, DONE_GOOGLE, QUERY_RANK, u"Google rank"},
    {CHECK_ALEXA, DONE_ALEXA, QUERY_RANK, u"Alexa rank"},
    {CHECK_ALTAVISTA, DONE_ALTAVISTA, QUERY_RANK_ALTAVISTA, u"AltaVista rank"},
    {CHECK_ALLTHEWEB, DONE_ALLTHEWEB, QUERY_RANK_ALTAVISTA, u"AllTheWeb rank"},
};

const Stage* pendingStage(quint32 flags) {
    for (const Stage& s : kStages) {
        if ((flags & s.planned) && !(flags & s.done))
            return &s;
    }
    return nullptr;
}

// The table column a results list column sorts by. The Domain column shows gui_name and sorts
// by it, so its order is the one the list is read back in at the next start.
int tableColumnFor(int listColumn) {
    static const int columns[] = {12, 2, 3, 4, 6, 7, 8, 9, 10, 15, 16, 17, 18, 11};
    if (listColumn < 0 || listColumn >= static_cast<int>(std::size(columns)))
        return 1;
    return columns[listColumn];
}

}  // namespace

int DManagerActiveTaskList::pendingKind(quint32 flags) {
    const Stage* s = pendingStage(flags);
    return s ? s->kind : -1;
}

int DManagerActiveTaskList::pendingKind(const TaskItem& item) {
    return pendingKind(item.check_flags);
}

QString DManagerActiveTaskList::pendingRankStage(quint32 flags) {
    const Stage* s = pendingStage(flags);
    return s && s->rankName ? QString::fromUtf16(s->rankName) : QString();
}

QString DManagerActiveTaskList::pendingRankStage(const TaskItem& item) {
    return pendingRankStage(item.check_flags);
}

void DManagerActiveTaskList::nextProxyFor(TaskItem& item) {
    if (!m_proxies)
        return;
    ProxySettings proxy;
    if (m_proxies->nextProxy(proxy)) {
        // A proxy stored with a user name is used with its credentials.
        proxy.use_auth = !proxy.user.isEmpty();
        item.proxy = std::make_unique<ProxySettings>(std::move(proxy));
    } else {
        item.proxy.reset();
    }
}

int DManagerActiveTaskList::addTask(TaskItem& item, const QByteArray& server, bool atFront,
                                    int kind) {
    return m_pool->AddTask(item.proxy.get(), item.query_name(), server, &item, atFront, kind);
}

DSocketsPool& DManagerActiveTaskList::pool() {
    return *m_pool;
}

bool DManagerActiveTaskList::IsWorking() const {
    return m_pool->IsWorking();
}

bool DManagerActiveTaskList::IsIdle() const {
    // The pool counts a query as running until its outcome is posted, so checking the pool
    // first leaves no moment where an outcome is in neither place.
    return m_pool->IsIdle() && m_unapplied.load() == 0 && m_pendingRechecks == 0;
}

void DManagerActiveTaskList::Stop() {
    StopAllWorkAndGetOut();
    m_pool->Stop();
}

void DManagerActiveTaskList::StopAllWorkAndGetOut() {
    m_pool->StopAllWorkAndGetOut();
    // What the ended worker reported is applied now ("Stoped" included), but queues nothing
    // more; re-checks still due are dropped.
    ++m_generation;
    m_pendingRechecks = 0;
    if (QCoreApplication::instance() && QThread::currentThread() == m_context.thread())
        QCoreApplication::sendPostedEvents(&m_context, QEvent::MetaCall);
}

void DManagerActiveTaskList::StartLookup() {
    if (IsWorking())
        return;
    m_lookupType = static_cast<qint32>(m_options.LookUpType);
    QuerySettings settings = QuerySettings::fromSettings(m_settings);
    if (m_timeoutOverride > 0)
        settings.timeoutSeconds = m_timeoutOverride;
    m_recheckLimit = static_cast<int>(
        m_settings.openKey(u"Options"_s).readDword(u"RecheckDoubtful"_s, 2, 0, 100));
    m_pool->SetQuerySettings(settings);
    Stop();
    m_pool->SetKindForNewSockets(m_lookupType == 1 ? QUERY_DNS : QUERY_WHOIS);
    refreshRdapBootstrap();
    m_pool->WakeWorker();
    m_proxyRetries.clear();
    m_rechecks.clear();
    quint32 flags = m_lookupType == 1 ? CHECK_DNS : CHECK_WHOIS;
    if (m_options.CheckGoogleRank)
        flags |= CHECK_GOOGLE;
    if (m_options.CheckAlexaRank)
        flags |= CHECK_ALEXA;
    if (m_options.CheckAltavistaRank)
        flags |= CHECK_ALTAVISTA;
    if (m_options.CheckAlltheWebRank)
        flags |= CHECK_ALLTHEWEB;
    // The observer hears of each queued item and may look items up, so the list lock is not
    // held while queuing.
    std::vector<TaskItem*> items;
    {
        std::lock_guard lock(m_listMutex);
        items.reserve(m_items.size());
        for (const auto& item : m_items)
            items.push_back(item.get());
    }
    for (TaskItem* item : items) {
        nextProxyFor(*item);
        item->check_flags = flags;
        QByteArray server = item->whois_server_src;
        int kind = pendingKind(*item);
        if (kind == QUERY_WHOIS)
            kind = whoisStageQuery(*item, server);
        addTask(*item, server, false, kind);
    }
}

int DManagerActiveTaskList::CheckAgain(TaskItem* item) {
    if (!item)
        return 0;
    item->check_flags = CHECK_WHOIS | (item->check_flags & DOUBTFUL_MARK);
    nextProxyFor(*item);
    QByteArray server;
    const int kind = whoisStageQuery(*item, server);
    return addTask(*item, server, true, kind);
}

void DManagerActiveTaskList::GetDetails(TaskItem* item) {
    if (!item || item->results().whois_server.isEmpty())
        return;
    item->check_flags = CHECK_WHOIS | DONE_WHOIS | DETAILS_REQUESTED;
    nextProxyFor(*item);
    // An RDAP answer names the registrar's record by its URL.
    const QByteArray server = item->results().whois_server;
    const bool rdap = server.startsWith("https://") || server.startsWith("http://");
    addTask(*item, server, true, rdap ? QUERY_RDAP : QUERY_WHOIS);
}

int DManagerActiveTaskList::RemoveItem(qint32 id) {
    if (IsWorking() || !IsIdle())
        return 0;
    const TaskItem* item = FindItem(id);
    if (!item)
        return 0;
    // A list another process changed since it was read is read again, not deleted from by id.
    const QByteArray name = item->storedName();
    if (!m_table->WriteUnlessChangedElsewhere([&] { m_table->Delete(id, name); }))
        return -1;
    std::lock_guard lock(m_listMutex);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->id == id) {
            m_byId.erase(it->get());
            m_items.erase(it);
            break;
        }
    }
    return 1;
}

void DManagerActiveTaskList::ClearList() {
    if (IsWorking() || !IsIdle())
        return;
    if (m_observer)
        notify([this] {
            if (m_observer)
                m_observer->onListCleared();
        });
    m_table->DeleteAll();
    std::lock_guard lock(m_listMutex);
    m_byId.clear();
    m_items.clear();
}

int DManagerActiveTaskList::ReloadSorted(int column, bool ascending) {
    if (IsWorking() || !IsIdle())
        return 0;
    {
        std::lock_guard lock(m_listMutex);
        // The rows are written back only when no other process changed the list since it was
        // read; otherwise the list is read as it is stored now.
        m_table->WriteUnlessChangedElsewhere([&] {
            for (const auto& item : m_items)
                m_table->Update(item.get());
        });
        m_byId.clear();
        m_items.clear();
    }
    for (auto& row : m_table->LoadAll(tableColumnFor(column), ascending))
        LoadItem(std::move(row));
    return 1;
}

QByteArray DManagerActiveTaskList::prefixFor(const QByteArray& server) {
    QByteArray prefix;
    if (m_whoisServers)
        m_whoisServers->queryPrefixFor(server, prefix);
    return prefix;
}

void DManagerActiveTaskList::onReport(QueryTask* task) {
    if (!task)
        return;
    const bool here = QThread::currentThread() == m_context.thread();
    switch (task->status) {
        case TASK_PROGRESS:
            if (here)
                applyProgress(*task);
            else
                HandOver::post(&m_context, [this, report = *task] { applyProgress(report); });
            break;
        case TASK_FAILED: {
            const int generation = m_generation.load();
            ++m_unapplied;
            HandOver::post(&m_context, [this, report = *task, generation] {
                --m_unapplied;
                applyFailure(report, generation);
            });
            break;
        }
        case TASK_DONE: {
            // Read here, on the worker, into a scratch item that starts from the item's stage
            // marks and results as they were when the query was queued.
            QueryOutcome outcome;
            outcome.task = *task;
            outcome.generation = m_generation.load();
            TaskItem scratch;
            // The doubtful mark comes from this answer alone.
            scratch.check_flags = task->check_flags & ~static_cast<quint32>(DOUBTFUL_MARK);
            scratch.domain_name = task->name;
            if (task->results)
                scratch.mutableResults() = *task->results;
            const int kind = pendingKind(task->check_flags);
            if (kind == QUERY_RANK || kind == QUERY_RANK_ALTAVISTA) {
                DRankParser::Parse(scratch, task->response);
            } else {
                if (task->kind == QUERY_RDAP) {
                    // An RDAP answer brought its Retry-After with it.
                    applyRdapAnswer(*task, scratch);
                } else {
                    // The wait a throttling WHOIS server names in its answer paces the re-check.
                    const WhoisVerdict verdict =
                        DVerdictEngine::judge(task->response, task->server);
                    DWhoisParser::Apply(verdict, task->response, scratch);
                    outcome.task.retryAfterSeconds = verdict.retryAfterSeconds;
                }
                outcome.doubtful = (scratch.check_flags & DOUBTFUL_MARK) != 0;
            }
            outcome.results = scratch.hasResults() ? scratch.results() : TaskItemResults();
            outcome.is_registered = scratch.is_registered;
            outcome.last_checked = scratch.last_checked;
            ++m_unapplied;
            HandOver::post(&m_context, [this, outcome = std::move(outcome)] {
                --m_unapplied;
                applyOutcome(outcome);
            });
            break;
        }
        default:
            break;
    }
}

TaskItem* DManagerActiveTaskList::itemOf(const QueryTask& task) const {
    TaskItem* item = FindItem(task.item_id);
    // The list may have been cleared and filled again while the query ran.
    if (!item || item->query_name() != task.name)
        return nullptr;
    return item;
}

void DManagerActiveTaskList::applyProgress(const QueryTask& task) {
    if (m_observer && itemOf(task))
        m_observer->onTaskProgress(task);
}

void DManagerActiveTaskList::applyFailure(const QueryTask& task, int generation) {
    TaskItem* item = itemOf(task);
    if (!item || !m_observer)
        return;
    m_observer->onTaskFailure(task);
    if (!task.proxy_failed || generation != m_generation.load())
        return;
    if (m_proxies)
        m_proxies->changeRating(&task.proxy, false);
    // One try per proxy of the list: a list of dead proxies leaves the stage pending instead of
    // cycling for ever.
    int& tries = m_proxyRetries[item->id];
    if (++tries > (m_proxies ? m_proxies->count() : 0))
        return;
    nextProxyFor(*item);
    // The same query again, on the failed task's own kind and server.
    addTask(*item, task.server, true, task.kind);
}

void DManagerActiveTaskList::applyOutcome(const QueryOutcome& outcome) {
    const QueryTask& task = outcome.task;
    TaskItem* item = itemOf(task);
    if (!item || !m_observer) {
        qCDebug(lcLookup, "Result for %s dropped: the item is gone", task.name.constData());
        return;
    }
    const bool whoisStage =
        pendingStage(item->check_flags) && pendingStage(item->check_flags)->planned == CHECK_WHOIS;
    item->mutableResults() = outcome.results;
    if (pendingKind(*item) != QUERY_RANK && pendingKind(*item) != QUERY_RANK_ALTAVISTA) {
        item->is_registered = outcome.is_registered;
        item->last_checked = outcome.last_checked;
        if (outcome.doubtful)
            item->check_flags |= DOUBTFUL_MARK;
        else
            item->check_flags &= ~static_cast<quint32>(DOUBTFUL_MARK);
    }
    countQuery(*item);
    if (m_proxies)
        m_proxies->changeRating(&task.proxy, true);
    if (!m_table->UpdateResult(item))
        qCWarning(lcLookup, "Result for %s not stored: its row now holds another name",
                  task.name.constData());
    m_proxyRetries.remove(item->id);

    const bool current = outcome.generation == m_generation.load();
    // A doubtful answer is asked again after a while; the item's later stages wait for it.
    if (current && whoisStage && (item->check_flags & DOUBTFUL_MARK) &&
        scheduleRecheck(*item, task.retryAfterSeconds)) {
        m_observer->onTaskFinished(task);
        return;
    }
    if (whoisStage && !(item->check_flags & DOUBTFUL_MARK))
        m_rechecks.remove(item->id);
    markStageDone(*item);
    m_observer->onTaskFinished(task);
    const int next = pendingKind(*item);
    if (current && next >= 0) {
        nextProxyFor(*item);
        addTask(*item, item->whois_server_src, true, next);
    }
}

bool DManagerActiveTaskList::scheduleRecheck(TaskItem& item, int suggestedWait) {
    // A server that names an absurd wait is not waited for: the item is left to check again
    // now, and the reason is told.
    if (suggestedWait > kMaxNamedWaitSeconds) {
        qCWarning(lcLookup,
                  "%s: the server asks to wait %d seconds, more than %d minutes; left to check "
                  "again",
                  item.query_name().constData(), suggestedWait, kMaxNamedWaitSeconds / 60);
        return false;
    }
    int& done = m_rechecks[item.id];
    if (done >= m_recheckLimit)
        return false;
    int wait = suggestedWait;
    if (wait < 0)
        wait = kRecheckFirstWaitSeconds << std::min(done, 16);
    ++done;
    ++m_pendingRechecks;
    const qint32 id = item.id;
    const QByteArray name = item.query_name();
    const int generation = m_generation.load();
    m_scheduler(wait, [this, id, name, generation] {
        if (generation != m_generation.load())
            return;
        --m_pendingRechecks;
        TaskItem* item = FindItem(id);
        if (!item || item->query_name() != name)
            return;
        // The WHOIS stage runs again; the stages after it follow as usual.
        item->check_flags &= ~static_cast<quint32>(DONE_WHOIS);
        nextProxyFor(*item);
        QByteArray server;
        const int kind = whoisStageQuery(*item, server);
        addTask(*item, server, true, kind);
    });
    return true;
}

void DManagerActiveTaskList::countQuery(const TaskItem& item) {
    ManagerStatistics& s = m_statistics;
    ++s.TotalChecked;
    const quint32 flags = item.check_flags;
    const Stage* stage = pendingStage(flags);
    if (!stage) {
        if ((flags & CHECK_WHOIS) && (flags & DONE_WHOIS) && !(flags & DETAILS_FETCHED))
            ++s.Details;
        return;
    }
    switch (stage->planned) {
        case CHECK_DNS:
            ++s.DNS;
            s.Registered += item.is_registered ? 1 : 0;
            break;
        case CHECK_WHOIS:
            ++s.Whois;
            s.Registered += item.is_registered ? 1 : 0;
            break;
        case CHECK_GOOGLE:
            ++s.Google;
            break;
        case CHECK_ALEXA:
            ++s.Alexa;
            break;
        case CHECK_ALTAVISTA:
            ++s.Altavista;
            break;
        case CHECK_ALLTHEWEB:
            ++s.AllTheWeb;
            break;
        default:
            break;
    }
}

void DManagerActiveTaskList::markStageDone(TaskItem& item) {
    quint32& flags = item.check_flags;
    const Stage* stage = pendingStage(flags);
    if (stage) {
        flags |= stage->done;
        if (stage->planned == CHECK_WHOIS && !item.results().whois_server.isEmpty() &&
            !(flags & DETAILS_FETCHED))
            flags |= DETAILS_AVAILABLE;
        return;
    }
    if ((flags & CHECK_WHOIS) && (flags & DONE_WHOIS) && !(flags & DETAILS_FETCHED)) {
        flags &= ~static_cast<quint32>(DETAILS_AVAILABLE);
        flags |= DETAILS_FETCHED;
    }
}
