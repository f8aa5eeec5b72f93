// The lookup side of the active task manager: starting a lookup, the commands on single items,
// and the handling of every query report on the pool's worker.
#include "DManagerActiveTaskList.h"
#include "DTaskListObserver.h"
#include "lookup/DJustDNSCheckSocket.h"
#include "lookup/DRankParser.h"
#include "lookup/DWhoisParser.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/WhoisServerTable.h"

#include "base/LogCategories.h"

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

int DManagerActiveTaskList::pendingKind(const TaskItem& item) {
    const Stage* s = pendingStage(item.check_flags);
    return s ? s->kind : -1;
}

QString DManagerActiveTaskList::pendingRankStage(const TaskItem& item) {
    const Stage* s = pendingStage(item.check_flags);
    return s && s->rankName ? QString::fromUtf16(s->rankName) : QString();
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

void DManagerActiveTaskList::StartLookup() {
    if (IsWorking())
        return;
    m_lookupType = static_cast<qint32>(m_options.LookUpType);
    QuerySettings settings = QuerySettings::fromSettings(m_settings);
    if (m_timeoutOverride > 0)
        settings.timeoutSeconds = m_timeoutOverride;
    SetQuerySettings(settings);
    Stop();
    SetKindForNewSockets(m_lookupType == 1 ? QUERY_DNS : QUERY_WHOIS);
    refreshRdapBootstrap();
    WakeWorker();
    {
        std::lock_guard lock(m_statsMutex);
        m_proxyRetries.clear();
    }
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
        QMutexLocker lock(&m_listMutex);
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
        AddTask(item->proxy.get(), item->query_name, server, item, false, kind);
    }
}

int DManagerActiveTaskList::CheckAgain(TaskItem* item) {
    if (!item)
        return 0;
    item->check_flags = CHECK_WHOIS | (item->check_flags & DOUBTFUL_MARK);
    nextProxyFor(*item);
    QByteArray server;
    const int kind = whoisStageQuery(*item, server);
    return AddTask(item->proxy.get(), item->query_name, server, item, true, kind);
}

void DManagerActiveTaskList::GetDetails(TaskItem* item) {
    if (!item || item->results().whois_server.isEmpty())
        return;
    item->check_flags = CHECK_WHOIS | DONE_WHOIS | DETAILS_REQUESTED;
    nextProxyFor(*item);
    // An RDAP answer names the registrar's record by its URL.
    const QByteArray& server = item->results().whois_server;
    const bool rdap = server.startsWith("https://") || server.startsWith("http://");
    AddTask(item->proxy.get(), item->query_name, server, item, true,
            rdap ? QUERY_RDAP : QUERY_WHOIS);
}

int DManagerActiveTaskList::RemoveItem(qint32 id) {
    // A waiting task still points at its item, so the list changes only when the pool is idle.
    if (IsWorking() || !IsIdle())
        return 0;
    m_table->Delete(id);
    QMutexLocker lock(&m_listMutex);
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
    QMutexLocker lock(&m_listMutex);
    m_byId.clear();
    m_items.clear();
}

int DManagerActiveTaskList::ReloadSorted(int column, bool ascending) {
    if (IsWorking() || !IsIdle())
        return 0;
    {
        QMutexLocker lock(&m_listMutex);
        for (const auto& item : m_items)
            m_table->Update(item.get());
        m_byId.clear();
        m_items.clear();
    }
    std::vector<std::unique_ptr<TaskItem>> rows;
    auto row = std::make_unique<TaskItem>();
    bool more = m_table->SelectAll(tableColumnFor(column), ascending, row.get());
    while (more) {
        rows.push_back(std::move(row));
        row = std::make_unique<TaskItem>();
        more = m_table->Next(row.get());
    }
    m_table->Close();
    for (auto& r : rows)
        LoadItem(std::move(r));
    return 1;
}

ManagerStatistics DManagerActiveTaskList::statisticsSnapshot() const {
    std::lock_guard lock(m_statsMutex);
    return m_statistics;
}

QByteArray DManagerActiveTaskList::QueryPrefixFor(const QByteArray& server) {
    QByteArray prefix;
    if (m_whoisServers)
        m_whoisServers->queryPrefixFor(server, prefix);
    return prefix;
}

void DManagerActiveTaskList::OnTaskResponse(QueryTask* task) {
    if (!task || !task->item || !m_observer)
        return;
    switch (task->status) {
        case TASK_PROGRESS:
            notify([this, task] {
                if (m_observer)
                    m_observer->onTaskProgress(*task);
            });
            break;
        case TASK_FAILED:
            onTaskFailed(task);
            break;
        case TASK_DONE:
            onTaskDone(task);
            break;
        default:
            break;
    }
}

void DManagerActiveTaskList::onTaskFailed(QueryTask* task) {
    notify([this, task] {
        if (m_observer)
            m_observer->onTaskFailure(*task);
    });
    if (!task->proxy_failed)
        return;
    TaskItem* item = task->item;
    if (m_proxies)
        m_proxies->changeRating(&task->proxy, false);
    // One try per proxy of the list: a list of dead proxies leaves the stage pending instead of
    // cycling for ever.
    {
        std::lock_guard lock(m_statsMutex);
        int& tries = m_proxyRetries[item];
        if (++tries > (m_proxies ? m_proxies->count() : 0))
            return;
    }
    nextProxyFor(*item);
    // The same query again, on the failed task's own kind and server.
    AddTask(item->proxy.get(), item->query_name, task->server, item, true, task->kind);
}

void DManagerActiveTaskList::onTaskDone(QueryTask* task) {
    TaskItem* item = task->item;
    const int kind = pendingKind(*item);
    if (kind == QUERY_RANK || kind == QUERY_RANK_ALTAVISTA) {
        DRankParser::Parse(*item, task->response);
    } else if (task->kind == QUERY_RDAP) {
        applyRdapAnswer(*task, *item);
    } else {
        DWhoisParser::Parse(task->response, task->server, *item);
    }
    item->domain_name = item->query_name;
    countQuery(*item);
    if (m_proxies)
        m_proxies->changeRating(&task->proxy, true);
    m_table->Update(item);
    markStageDone(*item);
    {
        std::lock_guard lock(m_statsMutex);
        m_proxyRetries.remove(item);
    }
    notify([this, task] {
        if (m_observer)
            m_observer->onTaskFinished(*task);
    });
    const int next = pendingKind(*item);
    if (next >= 0) {
        nextProxyFor(*item);
        AddTask(item->proxy.get(), item->query_name, item->whois_server_src, item, true, next);
    }
}

void DManagerActiveTaskList::countQuery(const TaskItem& item) {
    std::lock_guard lock(m_statsMutex);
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
