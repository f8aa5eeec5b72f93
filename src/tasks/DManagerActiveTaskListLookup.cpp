// The lookup side of the active task manager: starting a lookup, the commands on single items,
// and the handling of every query report on the pool's worker.
#include "DManagerActiveTaskList.h"
#include "DTaskListObserver.h"
#include "generation/DNameScore.h"
#include "lookup/DJustDNSCheckSocket.h"
#include "lookup/DRankParser.h"
#include "lookup/DVerdictEngine.h"
#include "lookup/DWhoisParser.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/ProxyList.h"
#include "storage/ServerLimits.h"
#include "storage/WhoisServerTable.h"

#include "DManagerActiveTaskListPool.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "base/LogCategories.h"
#include "base/PermuteInPlace.h"
#include "base/ThreadHandOver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The first line of an answer that holds text, for a remark.
QByteArray firstLine(const QByteArray& answer) {
    for (const QByteArray& line : answer.left(4096).split('\n')) {
        const QByteArray text = line.simplified();
        if (!text.isEmpty())
            return text.left(120);
    }
    return "an empty answer";
}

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
    m_workQueued = true;
    return m_pool->AddTask(item.proxy.get(), item.query_name(), server, &item, atFront, kind);
}

DSocketsPool& DManagerActiveTaskList::pool() {
    assertThread();
    return *m_pool;
}

bool DManagerActiveTaskList::IsWorking() const {
    assertThread();
    return m_pool->IsWorking();
}

bool DManagerActiveTaskList::IsIdle() const {
    assertThread();
    // The pool counts a query as running until its outcome is posted, so checking the pool
    // first leaves no moment where an outcome is in neither place.
    return m_pool->IsIdle() && m_unapplied.load() == 0 && m_pendingRechecks == 0 &&
           m_pendingSlices == 0 && !m_removing;
}

void DManagerActiveTaskList::checkIdle() {
    if (!m_workQueued || !IsIdle())
        return;
    m_workQueued = false;
    if (m_observer)
        m_observer->onLookupIdle();
}

void DManagerActiveTaskList::onReleased() {
    // After the task's last report was posted: checked once that report is applied.
    HandOver::post(&m_context, [this] { checkIdle(); });
}

void DManagerActiveTaskList::Stop() {
    assertThread();
    StopAllWorkAndGetOut();
    m_pool->Stop();
}

void DManagerActiveTaskList::StopAllWorkAndGetOut() {
    assertThread();
    // The stopped work ends here, told by whoever stopped it: not by the checks that stopping
    // the worker lets run.
    m_workQueued = false;
    // The stop's own failures ("Stoped") are no outcome, also those that the wait for the
    // worker applies before the lookup counts as ended.
    m_stopping = true;
    m_pool->StopAllWorkAndGetOut();
    m_stopping = false;
    // What the ended worker reported is applied now ("Stoped" included), but queues nothing
    // more; re-checks still due are dropped.
    ++m_generation;
    m_pendingRechecks = 0;
    m_pendingSlices = 0;
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(&m_context, QEvent::MetaCall);
}

void DManagerActiveTaskList::StartLookup(LookupScope scope) {
    assertThread();
    if (IsWorking() || m_awaitingBootstrap)
        return;
    m_lookupType = static_cast<qint32>(m_options.LookUpType);
    QuerySettings settings = QuerySettings::fromSettings(m_settings);
    if (m_timeoutOverride > 0)
        settings.timeoutSeconds = m_timeoutOverride;
    m_recheckLimit =
        static_cast<int>(settingDecl(u"Options", u"RecheckDoubtful").readDword(m_settings));
    m_confirmFree = settingDecl(u"Options", u"ConfirmFree").readDword(m_settings) != 0;
    m_dnsFirst = settingDecl(u"Options", u"DnsFirst").readDword(m_settings) != 0;
    m_pool->SetQuerySettings(settings);
    Stop();
    // Rates edited since the last lookup apply to this one; the lanes keep what they learned
    // of the limits that did not change.
    if (m_serverLimits)
        m_serverLimits->load();
    m_pool->ReloadLimits();
    m_throttleRetries.clear();
    m_pool->SetKindForNewSockets(m_lookupType == 1 ? QUERY_DNS : QUERY_WHOIS);
    refreshRdapBootstrap();
    m_pool->WakeWorker();
    m_proxyRetries.clear();
    m_rechecks.clear();
    m_referred.clear();
    m_learned.clear();
    // The DNS-only check answers from DNS anyway; the registry lookups ask DNS first.
    m_runDnsFirst = m_dnsFirst && !m_dnsFirstOff && m_lookupType != 1;
    m_probes.clear();
    m_zoneDnsFirst.clear();
    m_wildcardZones.clear();
    m_runTotal = m_runLeft = m_runDnsLeft = 0;
    m_dnsAnswers = m_dnsToRegistry = m_registryAnswers = 0;
    m_firstRegistryMs = -1;
    m_runClock.start();
    quint32 flags = (m_lookupType == 1 ? CHECK_DNS : CHECK_WHOIS) | IN_LOOKUP;
    if (m_options.CheckGoogleRank)
        flags |= CHECK_GOOGLE;
    if (m_options.CheckAlexaRank)
        flags |= CHECK_ALEXA;
    if (m_options.CheckAltavistaRank)
        flags |= CHECK_ALTAVISTA;
    if (m_options.CheckAlltheWebRank)
        flags |= CHECK_ALLTHEWEB;
    m_workQueued = true;
    // The dictionary may have changed since the last lookup (an update applied).
    refreshScoreWords();
    // The best names are asked first, so that the good free ones show up early in a long run.
    prepareInSlices(std::make_shared<const std::vector<qint32>>(idsByScore()), 0,
                    scope == LookupScope::Unanswered, flags,
                    std::make_shared<std::vector<qint32>>());
    // Told from the event loop even when nothing was queued, so that a caller that waits for
    // the end of the lookup hears of it.
    HandOver::post(&m_context, [this] { checkIdle(); });
}

void DManagerActiveTaskList::prepareInSlices(std::shared_ptr<const std::vector<qint32>> ids,
                                             size_t from, bool unansweredOnly, quint32 flags,
                                             std::shared_ptr<std::vector<qint32>> toQueue) {
    const size_t end = std::min(ids->size(), from + kPrepareSlice);
    for (size_t i = from; i < end; ++i) {
        TaskItem* item = FindItem((*ids)[i]);
        if (!item)
            continue;
        if (unansweredOnly) {
            const ItemVerdict::Kind verdict = ItemVerdict::of(*item).kind;
            if (verdict != ItemVerdict::Kind::NotChecked &&
                verdict != ItemVerdict::Kind::CheckAgain) {
                item->check_flags &= ~static_cast<quint32>(IN_LOOKUP | DNS_FIRST_ASKING);
                continue;
            }
        }
        item->check_flags = flags;
        ++m_runTotal;
        ++m_runLeft;
        // The zone's server as the zone table names it now: an edited zone reaches names
        // listed before the edit.
        item->whois_server_src = whoisServerFor(item->query_name());
        // A name waiting for its zone's DNS probe is queued when the probe answers.
        if (!m_runDnsFirst || startDnsFirst(*item))
            toQueue->push_back(item->id);
    }
    if (end < ids->size()) {
        ++m_pendingSlices;
        const int generation = m_generation.load();
        HandOver::post(&m_context, [this, ids = std::move(ids), end, unansweredOnly, flags,
                                    toQueue = std::move(toQueue), generation] {
            // A stop dropped this slice (and the count of it).
            if (generation != m_generation.load())
                return;
            --m_pendingSlices;
            prepareInSlices(ids, end, unansweredOnly, flags, toQueue);
            checkIdle();
        });
        return;
    }
    queueInSlices(std::move(toQueue), 0, [this](TaskItem& item) { queueStarted(item); });
}

int DManagerActiveTaskList::queueRegistryStage(TaskItem& item, bool atFront) {
    nextProxyFor(item);
    QByteArray server;
    const int kind = whoisStageQuery(item, server);
    if (m_firstRegistryMs < 0 && (item.check_flags & IN_LOOKUP))
        m_firstRegistryMs = m_runClock.isValid() ? m_runClock.elapsed() : 0;
    return addTask(item, server, atFront, kind);
}

QByteArray DManagerActiveTaskList::probeZone(const QByteArray& name) {
    const qsizetype dot = name.indexOf('.');
    if (dot <= 0 || dot + 1 >= name.size())
        return {};
    return name.mid(dot).toLower();
}

bool DManagerActiveTaskList::startDnsFirst(TaskItem& item) {
    const QByteArray zone = probeZone(item.query_name());
    if (zone.isEmpty())
        return true;
    item.check_flags |= DNS_FIRST_ASKING;
    ++m_runDnsLeft;
    // The zone's probe has answered: the name is queued with the others (queueStarted).
    if (m_zoneDnsFirst.contains(zone))
        return true;
    auto probe = m_probes.find(zone);
    if (probe == m_probes.end()) {
        // A name no one registers: a zone that has name servers for it answers for every name.
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray name(32, 'x');
        for (qsizetype i = 0; i < name.size(); ++i)
            name[i] = kLetters[QRandomGenerator::global()->bounded(36)];
        name[0] = 'q';
        name += zone;
        probe = m_probes.insert(zone, ZoneProbe{name, {}});
        m_workQueued = true;
        m_pool->AddTask(nullptr, name, QByteArray(), nullptr, true, QUERY_DNS);
    }
    probe->waiting.push_back(item.id);
    return false;
}

void DManagerActiveTaskList::queueStarted(TaskItem& item) {
    if (item.check_flags & DNS_FIRST_ASKING) {
        const auto decided = m_zoneDnsFirst.constFind(probeZone(item.query_name()));
        if (decided != m_zoneDnsFirst.constEnd() && decided.value()) {
            queueDnsFirstQuery(item);
            return;
        }
        leaveDnsStage(item);
        queueRegistryStage(item, false);
        return;
    }
    if (pendingKind(item) == QUERY_WHOIS) {
        queueRegistryStage(item, false);
        return;
    }
    nextProxyFor(item);
    addTask(item, item.whois_server_src, false, pendingKind(item));
}

void DManagerActiveTaskList::queueDnsFirstQuery(TaskItem& item) {
    // DNS needs no proxy: the question goes out directly, as the DNS-only check does.
    item.proxy.reset();
    if (addTask(item, item.whois_server_src, false, QUERY_DNS) == 0) {
        leaveDnsStage(item);
        queueRegistryStage(item, false);
    }
}

void DManagerActiveTaskList::applyZoneProbe(const QueryTask& task, bool answered, bool wildcard) {
    const QByteArray zone = probeZone(task.name);
    const auto found = m_probes.constFind(zone);
    if (found == m_probes.constEnd() || found->name != task.name)
        return;
    const ZoneProbe probe = found.value();
    m_probes.remove(zone);
    // A zone that answers for any name (a wildcard) says nothing by its name servers; one whose
    // DNS fails for the probe would fail for its names too. Either way its names go straight to
    // the registry in this lookup.
    const bool dnsFirst = answered && !wildcard;
    m_zoneDnsFirst.insert(zone, dnsFirst);
    if (answered && wildcard) {
        m_wildcardZones.append(zone);
        qCWarning(lcLookup, "%s answers for any name (a wildcard): DNS first is off for it",
                  zone.constData());
    } else if (!answered) {
        qCWarning(lcLookup, "DNS failed for the probe of %s (%s): DNS first is off for it",
                  zone.constData(), task.message.simplified().constData());
    }
    queueInSlices(std::make_shared<const std::vector<qint32>>(probe.waiting), 0,
                  [this, dnsFirst](TaskItem& item) {
                      if (!(item.check_flags & DNS_FIRST_ASKING))
                          return;
                      if (dnsFirst) {
                          queueDnsFirstQuery(item);
                      } else {
                          leaveDnsStage(item);
                          queueRegistryStage(item, false);
                      }
                  });
}

void DManagerActiveTaskList::queueInSlices(std::shared_ptr<const std::vector<qint32>> ids,
                                           size_t from, std::function<void(TaskItem&)> queue) {
    const size_t end = std::min(ids->size(), from + kQueueSlice);
    for (size_t i = from; i < end; ++i) {
        if (TaskItem* item = FindItem((*ids)[i]))
            queue(*item);
    }
    if (end >= ids->size())
        return;
    ++m_pendingSlices;
    const int generation = m_generation.load();
    HandOver::post(&m_context,
                   [this, ids = std::move(ids), end, queue = std::move(queue), generation] {
                       // A stop dropped this slice (and the count of it).
                       if (generation != m_generation.load())
                           return;
                       --m_pendingSlices;
                       queueInSlices(ids, end, queue);
                       checkIdle();
                   });
}

void DManagerActiveTaskList::applyDnsFirst(TaskItem& item, const QueryTask& task,
                                           QueryOutcome::Confirmation found, bool current) {
    leaveDnsStage(item);
    if (!current)
        return;
    ++m_dnsAnswers;
    if (found != QueryOutcome::Confirmation::NameServers) {
        // No such name, or no answer: the registry decides. No such name also stands as the DNS
        // check of a free answer to come.
        ++m_dnsToRegistry;
        if (found == QueryOutcome::Confirmation::NoSuchName) {
            item.check_flags |= DNS_FIRST_NO_SUCH_NAME;
            ++m_statistics.DNS;
            ++m_statistics.TotalChecked;
        }
        queueRegistryStage(item, false);
        return;
    }
    // A delegated name is registered: its registry record is asked for only on demand.
    ++m_statistics.DNS;
    ++m_statistics.TotalChecked;
    ++m_statistics.Registered;
    TaskItemResults& results = item.mutableResults();
    results = TaskItemResults();
    results.status = ByDnsText();
    results.outcome = TaskOutcome::Registered;
    results.outcome_reason = ByDnsText();
    results.raw_data =
        "Registered by DNS: the name has name servers. Get details asks the registry for its "
        "record.";
    item.is_registered = 1;
    item.last_checked = QDateTime::currentSecsSinceEpoch();
    item.check_flags &= ~static_cast<quint32>(DOUBTFUL_MARK | kFreeCheckMarks);
    if (!m_table->UpdateResult(&item))
        qCWarning(lcLookup, "Result for %s not stored: its row now holds another name",
                  task.name.constData());
    m_rechecks.remove(item.id);
    markStageDone(item);
    item.check_flags |= DETAILS_AVAILABLE;
    m_observer->onTaskFinished(task);
    const int next = pendingKind(item);
    if (next >= 0) {
        nextProxyFor(item);
        addTask(item, item.whois_server_src, true, next);
    }
}

void DManagerActiveTaskList::leaveDnsStage(TaskItem& item) {
    if (!(item.check_flags & DNS_FIRST_ASKING))
        return;
    item.check_flags &= ~static_cast<quint32>(DNS_FIRST_ASKING);
    --m_runDnsLeft;
}

void DManagerActiveTaskList::finishInLookup(TaskItem& item) {
    if (!(item.check_flags & IN_LOOKUP))
        return;
    item.check_flags &= ~static_cast<quint32>(IN_LOOKUP);
    --m_runLeft;
}

DManagerActiveTaskList::LookupProgress DManagerActiveTaskList::lookupProgress() const {
    assertThread();
    LookupProgress p;
    p.total = m_runTotal;
    p.dnsLeft = std::max<qsizetype>(0, m_runDnsLeft);
    p.registryLeft = std::max<qsizetype>(0, m_runLeft - p.dnsLeft);
    if (!m_runClock.isValid() || p.left() == 0)
        return p;
    // Each stage at the rate its answers came at so far; the names DNS still holds go to the
    // registry in the share they did so far.
    const double now = static_cast<double>(m_runClock.elapsed()) / 1000.0;
    double dnsSeconds = 0;
    double registryNames = static_cast<double>(p.registryLeft);
    if (p.dnsLeft > 0) {
        if (m_dnsAnswers < 5 || now <= 0)
            return p;
        dnsSeconds = static_cast<double>(p.dnsLeft) * now / static_cast<double>(m_dnsAnswers);
        registryNames += static_cast<double>(p.dnsLeft) * static_cast<double>(m_dnsToRegistry) /
                         static_cast<double>(m_dnsAnswers);
    }
    double registrySeconds = 0;
    if (registryNames >= 0.5) {
        // The paced lanes send no faster than their rates; the answers so far may show that
        // they come slower still (queries in flight, slow servers).
        const DSocketsPool::PacingEstimate lanes = m_pool->pacingEstimate();
        const bool paced = lanes.perSecond > 0 && !lanes.unpaced;
        if (paced)
            registrySeconds = std::max(lanes.drainSeconds, registryNames / lanes.perSecond);
        const double since =
            now - static_cast<double>(std::max<qint64>(0, m_firstRegistryMs)) / 1000.0;
        if (m_registryAnswers >= 3 && since > 0)
            registrySeconds = std::max(
                registrySeconds, registryNames * since / static_cast<double>(m_registryAnswers));
        else if (!paced)
            return p;
    }
    p.secondsLeft = static_cast<int>(std::ceil(std::max(dnsSeconds, registrySeconds)));
    return p;
}

QString DManagerActiveTaskList::LookupProgress::text() const {
    const QLocale locale;
    QStringList parts;
    if (dnsLeft > 0)
        parts << u"DNS: %1 left"_s.arg(locale.toString(dnsLeft));
    if (registryLeft > 0 || dnsLeft == 0)
        parts << u"registry: %1 left"_s.arg(locale.toString(registryLeft));
    if (left() > 0) {
        if (secondsLeft < 0)
            parts << u"time left not known yet"_s;
        else if (secondsLeft < 60)
            parts << u"about %1 s left"_s.arg(std::max(1, secondsLeft));
        else if (secondsLeft < 3600)
            parts << u"about %1 min left"_s.arg((secondsLeft + 59) / 60);
        else
            parts
                << u"about %1 h %2 min left"_s.arg(secondsLeft / 3600).arg(secondsLeft % 3600 / 60);
    }
    return parts.join(u", "_s);
}

const QByteArray& DManagerActiveTaskList::ByDnsText() {
    static const QByteArray text("by DNS");
    return text;
}

bool DManagerActiveTaskList::registeredByDns(const TaskItem& item) {
    return item.hasResults() && item.results().outcome == TaskOutcome::Registered &&
           item.results().status == ByDnsText();
}

int DManagerActiveTaskList::CheckAgain(TaskItem* item) {
    assertThread();
    if (!item)
        return 0;
    // Asked of the registry at once, outside the running lookup's counts.
    leaveDnsStage(*item);
    finishInLookup(*item);
    item->check_flags = CHECK_WHOIS | (item->check_flags & (DOUBTFUL_MARK | kFreeCheckMarks) &
                                       ~static_cast<quint32>(FREE_CONFIRMING));
    nextProxyFor(*item);
    QByteArray server;
    const int kind = whoisStageQuery(*item, server);
    return addTask(*item, server, true, kind);
}

void DManagerActiveTaskList::GetDetails(TaskItem* item) {
    assertThread();
    if (!item)
        return;
    if (registeredByDns(*item)) {
        // DNS alone found it registered: the registry's record is what there is to fetch.
        item->check_flags = CHECK_WHOIS | DONE_WHOIS | DETAILS_REQUESTED;
        queueRegistryStage(*item, true);
        return;
    }
    if (item->results().whois_server.isEmpty())
        return;
    item->check_flags = CHECK_WHOIS | DONE_WHOIS | DETAILS_REQUESTED;
    nextProxyFor(*item);
    // An RDAP answer names the registrar's record by its URL.
    const QByteArray server = item->results().whois_server;
    const bool rdap = server.startsWith("https://") || server.startsWith("http://");
    addTask(*item, server, true, rdap ? QUERY_RDAP : QUERY_WHOIS);
}

int DManagerActiveTaskList::RemoveItem(qint32 id) {
    return RemoveItems({id});
}

std::vector<const TaskItem*> DManagerActiveTaskList::removableItems(
    const QList<qint32>& ids) const {
    if (IsWorking() || !IsIdle())
        return {};
    std::vector<const TaskItem*> known;
    known.reserve(static_cast<size_t>(ids.size()));
    for (qint32 id : ids) {
        if (const TaskItem* item = FindItem(id))
            known.push_back(item);
    }
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    return known;
}

DManagerActiveTaskList::RowsToDelete DManagerActiveTaskList::rowsToDelete(
    const std::vector<const TaskItem*>& gone) const {
    RowsToDelete rows;
    rows.names.reserve(gone.size());
    for (const TaskItem* item : gone)
        rows.names.emplace_back(item->id, item->storedName());
    // Every row of the list (a Select all): the table is emptied in one step.
    rows.all = m_holdItems && gone.size() == m_items.size();
    return rows;
}

void DManagerActiveTaskList::dropItems(const std::vector<const TaskItem*>& gone) {
    for (const TaskItem* item : gone)
        m_byId.erase(item);
    // One pass over the list.
    ++m_listVersion;
    std::erase_if(m_items, [&gone](const std::unique_ptr<TaskItem>& item) {
        return std::binary_search(gone.begin(), gone.end(), item.get());
    });
}

int DManagerActiveTaskList::RemoveItems(const QList<qint32>& ids) {
    assertThread();
    const std::vector<const TaskItem*> gone = removableItems(ids);
    if (gone.empty())
        return 0;
    // A list another process changed since it was read is read again, not deleted from by id.
    // All the rows go in one transaction.
    RowsToDelete rows = rowsToDelete(gone);
    m_table->Close();
    if (!m_table->DeleteUnlessChangedSince(m_table->seenVersion(), std::move(rows.names), rows.all))
        return -1;
    dropItems(gone);
    return static_cast<int>(gone.size());
}

int DManagerActiveTaskList::RemoveItemsInBackground(const QList<qint32>& ids,
                                                    std::function<void(int)> done) {
    assertThread();
    const std::vector<const TaskItem*> gone = removableItems(ids);
    if (gone.empty())
        return 0;
    RowsToDelete rows = rowsToDelete(gone);
    const int count = static_cast<int>(gone.size());
    dropItems(gone);
    if (m_remover.joinable())
        m_remover.join();
    m_removing = true;
    m_table->Close();
    const qint64 seen = m_table->seenVersion();
    m_remover =
        std::thread([this, seen, count, rows = std::move(rows), done = std::move(done)]() mutable {
            const bool written =
                m_table->DeleteUnlessChangedSince(seen, std::move(rows.names), rows.all);
            HandOver::post(&m_context, [this, written, count, done = std::move(done)] {
                m_removing = false;
                if (done)
                    done(written ? count : -1);
                checkIdle();
            });
        });
    return count;
}

void DManagerActiveTaskList::ClearList() {
    assertThread();
    if (IsWorking() || !IsIdle())
        return;
    if (m_observer)
        m_observer->onListCleared();
    m_table->DeleteAll();
    m_byId.clear();
    m_items.clear();
    ++m_listVersion;
}

int DManagerActiveTaskList::ReloadSorted(int column, bool ascending) {
    assertThread();
    if (IsWorking() || !IsIdle())
        return 0;
    // Nothing to write: the results were stored as they came. A list no other process changed
    // since it was read is put in order where it is.
    if (m_holdItems && m_table->WriteUnlessChangedElsewhere([] {})) {
        sortItems(column, ascending);
        if (m_observer) {
            for (const auto& item : m_items)
                m_observer->onItemAdded(item.get());
        }
        return 1;
    }
    m_byId.clear();
    m_items.clear();
    ++m_listVersion;
    if (column != kScoreColumn) {
        for (auto& row : m_table->LoadAll(tableColumnFor(column), ascending))
            LoadItem(std::move(row));
        return 1;
    }
    std::vector<std::unique_ptr<TaskItem>> rows = m_table->LoadAll(tableColumnFor(0), true);
    std::vector<std::pair<int, size_t>> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        order.emplace_back(scoreOf(*rows[i]), i);
    std::stable_sort(order.begin(), order.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });
    for (const auto& [score, index] : order)
        LoadItem(std::move(rows[index]));
    return 1;
}

namespace {

// The first eight bytes of a text, in an integer that orders as the texts' starts do (bytes
// unsigned, a shorter text first).
quint64 bytePrefix(const QByteArray& text) {
    quint64 key = 0;
    const qsizetype n = std::min<qsizetype>(text.size(), 8);
    for (qsizetype i = 0; i < 8; ++i)
        key = (key << 8) | (i < n ? static_cast<unsigned char>(text[i]) : 0u);
    return key;
}

__extension__ typedef unsigned __int128 Bits128;

// The start of a name in 96 bits that order as QString::compare orders the names' starts. A
// UTF-16 unit below 0x80 takes eight bits (a 0, then its seven), any other seventeen (a 1, then
// its sixteen), written from the top down and cut where the 96 bits end: twelve letters of a
// plain name fit. A unit at or above the surrogates is written as 0xD800 and ends the bits, so
// that names whose order hangs on such units tie here and are compared whole.
struct NameBits {
    quint64 high = 0;
    quint32 low = 0;
};

NameBits nameBits(const QString& name) {
    Bits128 bits = 0;
    int used = 0;
    for (const QChar c : name) {
        if (used >= 96)
            break;
        const unsigned unit = std::min<unsigned>(c.unicode(), 0xD800);
        const int length = unit < 0x80 ? 8 : 17;
        const Bits128 code = unit < 0x80 ? Bits128(unit) : (Bits128(1) << 16) | unit;
        bits |= code << (128 - used - length);
        used += length;
        if (unit == 0xD800)
            break;
    }
    return {static_cast<quint64>(bits >> 64), static_cast<quint32>(bits >> 32)};
}

// The text a table column holds for the item, for a sort by it.
const QByteArray& sortText(int field, const TaskItem& item) {
    static const QByteArray none;
    if (field == 1)
        return item.domain_name;
    if (!item.hasResults())
        return none;
    const TaskItemResults& r = item.results();
    switch (field) {
        case 3:
            return r.registrar;
        case 4:
            return r.whois_server;
        case 6:
            return r.referal_url;
        case 7:
            return r.status;
        case 8:
            return r.date_update;
        case 9:
            return r.date_create;
        case 10:
            return r.date_expire;
        case 15:
            return r.rank_google;
        case 16:
            return r.rank_alexa;
        case 17:
            return r.rank_altavista;
        case 18:
            return r.rank_alltheweb;
        default:
            return none;
    }
}

// The value of a table column (field -1: the score) for a sort, as an integer that orders as
// the database orders the values, or as the starts of the texts do. Names not yet scored are
// scored here: the score depends on the name and the words alone.
quint64 sortValue(int field, const TaskItem& item, const DScoreWords* words) {
    switch (field) {
        case -1:
            if (item.score < 0)
                item.score = static_cast<qint8>(DNameScore(item.domain_name, *words));
            return static_cast<quint64>(static_cast<int>(item.score) + 1);
        case 2:
            return static_cast<quint64>(static_cast<qint64>(item.is_registered)) ^
                   (quint64(1) << 63);
        case 11:
            return static_cast<quint64>(item.last_checked) ^ (quint64(1) << 63);
        case 12:
            return nameBits(item.gui_name).high;
        default:
            return bytePrefix(sortText(field, item));
    }
}

// Sixteen bytes an item, as a list of millions is sorted while its items are held.
struct SortKey {
    quint64 value;  // the column's value, or the start of its text
    quint32 tie;    // the item's place in name order, for equal values
    quint32 index;  // where the item is now
};
static_assert(sizeof(SortKey) == 16);

// Runs work(first, last) over [0, count), a long range in two halves on two threads, this one
// waiting for the other: nothing else runs meanwhile.
template <class Work>
void inTwo(size_t count, const Work& work) {
    const size_t half = count >= DManagerActiveTaskList::kSortInTwo ? count / 2 : count;
    std::thread second;
    if (half < count)
        second = std::thread([&] { work(half, count); });
    work(0, half);
    if (second.joinable())
        second.join();
}

// Sorts the keys, a long range by two threads: split round its middle element first, so that
// each half is sorted where it lies and no merge needs memory of its own.
template <class Less>
void sortInTwo(SortKey* first, size_t count, const Less& less) {
    if (count < DManagerActiveTaskList::kSortInTwo) {
        std::sort(first, first + count, less);
        return;
    }
    SortKey* middle = first + count / 2;
    std::nth_element(first, middle, first + count, less);
    std::thread second([&] { std::sort(middle, first + count, less); });
    std::sort(first, middle, less);
    second.join();
}

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

}  // namespace

// A sort's memory: a key for each item, and once sorted, each item's former place in the new
// order, written over the keys' start; the rest is then given back.
struct DManagerActiveTaskList::SortKeys {
    int field = 0;
    bool ascending = true;
    bool ranked = false;  // the keys' ties hold the items' places in name order
    bool sorted = false;  // the memory holds the order
    size_t count = 0;
    std::unique_ptr<void, FreeMemory> memory;
    SortKey* keys() { return static_cast<SortKey*>(memory.get()); }
};

std::shared_ptr<DManagerActiveTaskList::SortKeys> DManagerActiveTaskList::sortKeys(int column,
                                                                                   bool ascending) {
    assertThread();
    auto job = std::make_shared<SortKeys>();
    // The value the table column holds, compared as the database compares it: numbers as
    // numbers, texts by their bytes.
    job->field = column == kScoreColumn ? -1 : tableColumnFor(column);
    job->ascending = ascending;
    job->count = m_items.size();
    job->memory.reset(std::malloc(std::max<size_t>(job->count, 1) * sizeof(SortKey)));
    if (!job->memory)
        throw std::bad_alloc();
    // The words are read here, once.
    const DScoreWords* words = job->field == -1 ? &scoreWords() : nullptr;
    SortKey* keys = job->keys();
    // Keys of the items from first to last, their places standing in for name order; and
    // whether those items follow the one before them in name order (as the list is read, and
    // as a sort by domain leaves names without international letters).
    const auto inNameOrder = [this](size_t i) {
        const TaskItem& before = *m_items[i - 1];
        const TaskItem& item = *m_items[i];
        const int c = before.gui_name.compare(item.gui_name);
        return c < 0 || (c == 0 && before.id < item.id);
    };
    std::array<bool, 2> inOrder{true, true};
    inTwo(job->count, [&](size_t first, size_t last) {
        bool ordered = true;
        for (size_t i = first; i < last; ++i) {
            keys[i] = SortKey{sortValue(job->field, *m_items[i], words), static_cast<quint32>(i),
                              static_cast<quint32>(i)};
            ordered = ordered && (i == 0 || inNameOrder(i));
        }
        inOrder[first == 0 ? 0 : 1] = ordered;
    });
    job->ranked = inOrder[0] && inOrder[1];
    return job;
}

void DManagerActiveTaskList::rankByName(SortKeys& job) {
    SortKey* keys = job.keys();
    // Keys of the names (keys[i].index is i still), sorted by gui_name and id.
    inTwo(job.count, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const NameBits bits = nameBits(m_items[i]->gui_name);
            keys[i].value = bits.high;
            keys[i].tie = bits.low;
        }
    });
    sortInTwo(keys, job.count, [this](const SortKey& a, const SortKey& b) {
        if (a.value != b.value)
            return a.value < b.value;
        if (a.tie != b.tie)
            return a.tie < b.tie;
        const TaskItem& x = *m_items[a.index];
        const TaskItem& y = *m_items[b.index];
        const int byName = x.gui_name.compare(y.gui_name);
        return byName != 0 ? byName < 0 : x.id < y.id;
    });
    // Each key gets its item's value again, and its place in name order as its tie.
    const DScoreWords* words = job.field == -1 ? &scoreWords() : nullptr;
    inTwo(job.count, [&](size_t first, size_t last) {
        for (size_t place = first; place < last; ++place) {
            SortKey& key = keys[place];
            key.value = sortValue(job.field, *m_items[key.index], words);
            key.tie = static_cast<quint32>(place);
        }
    });
    job.ranked = true;
}

void DManagerActiveTaskList::sortByValue(SortKeys& job) {
    const int field = job.field;
    const bool ascending = job.ascending;
    const bool byText = field != -1 && field != 2 && field != 11 && field != 12;
    // Negative, zero or positive as a comes before, with or after b in ascending order.
    const auto compareValues = [&](const SortKey& a, const SortKey& b) -> int {
        if (a.value != b.value)
            return a.value < b.value ? -1 : 1;
        if (field == 12)
            return m_items[a.index]->gui_name.compare(m_items[b.index]->gui_name);
        if (byText) {
            const QByteArray& tx = sortText(field, *m_items[a.index]);
            const QByteArray& ty = sortText(field, *m_items[b.index]);
            if (tx.size() > 8 || ty.size() > 8)
                return tx.compare(ty);
        }
        return 0;
    };
    // Equal values in name order: the order does not hang on the order before.
    SortKey* keys = job.keys();
    sortInTwo(keys, job.count, [&](const SortKey& a, const SortKey& b) {
        const int c = compareValues(a, b);
        if (c != 0)
            return ascending ? c < 0 : c > 0;
        return a.tie < b.tie;
    });
    // The former places over the keys' start: the place of key i is written below key i + 1,
    // so that no key is written over before it is read.
    auto* order = static_cast<unsigned char*>(job.memory.get());
    for (size_t i = 0; i < job.count; ++i) {
        const quint32 from = keys[i].index;
        std::memcpy(order + i * sizeof(quint32), &from, sizeof(quint32));
    }
    if (void* smaller =
            std::realloc(job.memory.get(), std::max<size_t>(job.count, 1) * sizeof(quint32))) {
        (void)job.memory.release();
        job.memory.reset(smaller);
    }
    job.sorted = true;
}

bool DManagerActiveTaskList::sortStep(SortKeys& job) {
    assertThread();
    if (!job.ranked)
        rankByName(job);
    else if (!job.sorted)
        sortByValue(job);
    return job.sorted;
}

std::span<const quint32> DManagerActiveTaskList::sortedOrder(const SortKeys& job) {
    if (!job.sorted)
        return {};
    return {static_cast<const quint32*>(job.memory.get()), job.count};
}

std::shared_ptr<DManagerActiveTaskList::SortKeys> DManagerActiveTaskList::sortItems(
    int column, bool ascending) {
    std::shared_ptr<SortKeys> job = sortKeys(column, ascending);
    while (!sortStep(*job)) {
    }
    applyOrder(sortedOrder(*job));
    return job;
}

void DManagerActiveTaskList::applyOrder(std::span<const quint32> order) {
    assertThread();
    // Items added since the order was worked out stay after the others.
    permuteInPlace(m_items, order);
    ++m_listVersion;
}

bool DManagerActiveTaskList::CanSortHeld() {
    assertThread();
    return !IsWorking() && IsIdle() && m_holdItems && m_table->WriteUnlessChangedElsewhere([] {});
}

bool DManagerActiveTaskList::SortHeld(int column, bool ascending, std::vector<quint32>& order) {
    if (!CanSortHeld())
        return false;
    const std::shared_ptr<SortKeys> sorted = sortItems(column, ascending);
    const std::span<const quint32> places = sortedOrder(*sorted);
    order.assign(places.begin(), places.end());
    return true;
}

QPair<qint64, qint64> DManagerActiveTaskList::dictionaryStamp() {
    int error = 0;
    if (!m_db.TableExists(u"Dictionary"_s, &error) || error != 0)
        return {0, 0};
    DDatabaseLock lock(m_db);
    CppSQLite3Query q = m_db.ExecQuery(u"SELECT count(*), max(rowid) FROM Dictionary;"_s, &error);
    if (error != 0 || q.Eof())
        return {0, 0};
    return {q.GetInt64Field(0, 0), q.GetInt64Field(1, 0)};
}

void DManagerActiveTaskList::refreshScoreWords() {
    if (!m_scoreWords || dictionaryStamp() == m_scoreDictionary)
        return;
    m_scoreWords.reset();
    for (const auto& item : m_items)
        item->score = -1;
}

const DScoreWords& DManagerActiveTaskList::scoreWords() {
    assertThread();
    if (!m_scoreWords) {
        m_scoreDictionary = dictionaryStamp();
        m_scoreWords = std::make_unique<DScoreWords>(DScoreWords::fromDictionary(m_db));
    }
    return *m_scoreWords;
}

int DManagerActiveTaskList::scoreOf(const TaskItem& item) {
    if (item.score < 0)
        item.score = static_cast<qint8>(DNameScore(item.domain_name, scoreWords()));
    return item.score;
}

std::vector<qint32> DManagerActiveTaskList::idsByScore() {
    assertThread();
    std::vector<quint8> scores(m_items.size());
    std::array<size_t, 102> start{};
    for (size_t i = 0; i < m_items.size(); ++i) {
        scores[i] = static_cast<quint8>(scoreOf(*m_items[i]));
        ++start[size_t(100 - scores[i]) + 1];
    }
    for (size_t s = 1; s < start.size(); ++s)
        start[s] += start[s - 1];
    std::vector<qint32> ordered(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        ordered[start[size_t(100 - scores[i])]++] = m_items[i]->id;
    return ordered;
}

LaneLimit DManagerActiveTaskList::laneLimitFor(int kind, const QByteArray& host) {
    assertThread();
    if (!m_serverLimits)
        return {};
    const ServerLimit limit =
        kind == QUERY_RDAP ? m_serverLimits->rdapLimit(host) : m_serverLimits->whoisLimit(host);
    return LaneLimit{limit.perMinute, limit.perDay, limit.perUser};
}

bool DManagerActiveTaskList::requeueThrottled(TaskItem& item, const QueryTask& task) {
    // A server that names a wait longer than a lookup waits is not asked again now.
    if (task.retryAfterSeconds > kMaxNamedWaitSeconds)
        return false;
    int& done = m_throttleRetries[item.id];
    if (done >= kMaxThrottleRetries)
        return false;
    ++done;
    qCDebug(lcLookup, "%s: %s throttled the query; asked again later", task.name.constData(),
            task.server.constData());
    // At the end of the lane's queue: the lane has slowed, and the names waiting go first.
    return queueRegistryStage(item, false) != 0;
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
            const int generation = m_stopping.load() ? -1 : m_generation.load();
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
            // An RDAP service that refuses for now says so by its status.
            if (task->kind == QUERY_RDAP)
                task->throttled = task->httpStatus == 429 ||
                                  (task->httpStatus == 503 && task->retryAfterSeconds >= 0);
            outcome.task.throttled = task->throttled;
            if (task->kind == QUERY_DNS &&
                ((task->check_flags & (FREE_CONFIRMING | DNS_FIRST_ASKING)) || task->item_id < 0)) {
                // A free answer's check, a DNS-first question or a zone's wildcard probe: the
                // item's results stay as they were; only what DNS says is carried.
                outcome.confirmation = task->response == DJustDNSCheckSocket::NotRegisteredText()
                                           ? QueryOutcome::Confirmation::NoSuchName
                                           : QueryOutcome::Confirmation::NameServers;
                outcome.results = scratch.hasResults() ? scratch.results() : TaskItemResults();
                ++m_unapplied;
                HandOver::post(&m_context, [this, outcome = std::move(outcome)] {
                    --m_unapplied;
                    applyOutcome(outcome);
                });
                break;
            }
            if (kind == QUERY_RANK || kind == QUERY_RANK_ALTAVISTA) {
                DRankParser::Parse(scratch, task->response);
            } else {
                const bool details = (task->check_flags & DETAILS_REQUESTED) != 0;
                if (task->kind == QUERY_RDAP) {
                    // An RDAP answer brought its Retry-After with it.
                    applyRdapAnswer(*task, scratch);
                } else {
                    // The wait a throttling WHOIS server names in its answer paces the re-check.
                    const WhoisVerdict verdict =
                        DVerdictEngine::judge(task->response, task->server, task->name);
                    DWhoisParser::Apply(verdict, task->response, scratch);
                    outcome.task.retryAfterSeconds = verdict.retryAfterSeconds;
                    task->throttled = outcome.task.throttled = verdict.throttled;
                    if (!details)
                        outcome.referral = verdict.referral;
                }
                outcome.doubtful = (scratch.check_flags & DOUBTFUL_MARK) != 0;
                if (details && scratch.results().outcome != TaskOutcome::Registered) {
                    // The registrar's server adds fields to the registry's record; an answer
                    // without a record (no match, a throttle, an error) overturns nothing.
                    TaskItemResults kept = task->results ? *task->results : TaskItemResults();
                    const QByteArray said = scratch.results().outcome_reason.isEmpty()
                                                ? firstLine(task->response)
                                                : scratch.results().outcome_reason;
                    kept.outcome_reason =
                        "Get details: " + task->server + " has no record (" + said + ")";
                    scratch.mutableResults() = std::move(kept);
                    outcome.keepVerdict = true;
                }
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
    const bool current = generation == m_generation.load();
    if (task.kind == QUERY_DNS && task.item_id < 0) {
        if (current)
            applyZoneProbe(task, false, false);
        return;
    }
    TaskItem* item = itemOf(task);
    if (!item)
        return;
    // A DNS-first question that failed leaves the verdict to the registry.
    if (task.kind == QUERY_DNS && (item->check_flags & DNS_FIRST_ASKING)) {
        if (m_observer)
            applyDnsFirst(*item, task, QueryOutcome::Confirmation::None, current);
        return;
    }
    // A failed DNS check of a free answer leaves the server's verdict standing, unconfirmed.
    if (task.kind == QUERY_DNS && (item->check_flags & FREE_CONFIRMING)) {
        if (m_observer)
            finishFreeConfirmation(*item, task, QueryOutcome::Confirmation::None, task.message,
                                   generation == m_generation.load());
        return;
    }
    // A failed name query leaves the name to be checked again, with what went wrong; the
    // failures a stop causes (and late ones of an earlier lookup) are no outcome. A failed
    // rank stage leaves the verdict as it is.
    const int kind = pendingKind(task.check_flags);
    if (generation == m_generation.load() && kind != QUERY_RANK && kind != QUERY_RANK_ALTAVISTA) {
        TaskItemResults& results = item->mutableResults();
        const QByteArray what = task.server + ": " + task.message.simplified();
        if (task.check_flags & DETAILS_REQUESTED) {
            results.outcome_reason = "Get details: " + what;
        } else {
            results.outcome = TaskOutcome::Failed;
            results.outcome_reason = what;
            item->is_registered = 0;
            item->last_checked = QDateTime::currentSecsSinceEpoch();
            if (task.kind == QUERY_WHOIS || task.kind == QUERY_RDAP)
                ++m_registryAnswers;
        }
        m_table->UpdateResult(item);
    }
    // Its verdict is "failed" unless the query goes out again through the next proxy.
    if (current && !task.proxy_failed)
        finishInLookup(*item);
    if (!m_observer)
        return;
    m_observer->onTaskFailure(task);
    if (!task.proxy_failed || generation != m_generation.load())
        return;
    if (m_proxies)
        m_proxies->changeRating(&task.proxy, false);
    // One try per proxy of the list: a list of dead proxies leaves the stage pending instead of
    // cycling for ever.
    int& tries = m_proxyRetries[item->id];
    if (++tries > (m_proxies ? m_proxies->count() : 0)) {
        finishInLookup(*item);
        return;
    }
    nextProxyFor(*item);
    // The same query again, on the failed task's own kind and server.
    addTask(*item, task.server, true, task.kind);
}

void DManagerActiveTaskList::applyOutcome(const QueryOutcome& outcome) {
    const QueryTask& task = outcome.task;
    if (task.kind == QUERY_DNS && task.item_id < 0) {
        if (outcome.generation == m_generation.load())
            applyZoneProbe(task, true,
                           outcome.confirmation == QueryOutcome::Confirmation::NameServers);
        return;
    }
    TaskItem* item = itemOf(task);
    if (!item || !m_observer) {
        qCDebug(lcLookup, "Result for %s dropped: the item is gone", task.name.constData());
        return;
    }
    const bool whoisStage =
        pendingStage(item->check_flags) && pendingStage(item->check_flags)->planned == CHECK_WHOIS;
    const bool current = outcome.generation == m_generation.load();
    if (outcome.confirmation != QueryOutcome::Confirmation::None) {
        if (item->check_flags & FREE_CONFIRMING)
            finishFreeConfirmation(*item, task, outcome.confirmation, {}, current);
        else if (item->check_flags & DNS_FIRST_ASKING)
            applyDnsFirst(*item, task, outcome.confirmation, current);
        return;
    }
    // Throttle answers tell nothing of the rate at which verdicts come.
    if (whoisStage && current && (task.kind == QUERY_WHOIS || task.kind == QUERY_RDAP) &&
        !task.throttled)
        ++m_registryAnswers;
    // A directory's answer is followed once to the server it names, which is remembered for
    // the zone; a second referral is left to check again.
    if (!outcome.referral.isEmpty() && whoisStage && current && !m_referred.contains(item->id)) {
        m_referred.insert(item->id);
        const QByteArray zone = zoneSuffix(item->query_name());
        if (std::none_of(m_learned.cbegin(), m_learned.cend(),
                         [&zone](const LearnedServer& l) { return l.zone == zone; }))
            m_learned.append({zone, outcome.referral, task.server});
        m_proxyRetries.remove(item->id);
        nextProxyFor(*item);
        addTask(*item, outcome.referral, true, QUERY_WHOIS);
        return;
    }
    item->mutableResults() = outcome.results;
    if (outcome.keepVerdict) {
        // The registry's verdict and its time stand.
    } else if (pendingKind(*item) != QUERY_RANK && pendingKind(*item) != QUERY_RANK_ALTAVISTA) {
        item->is_registered = outcome.is_registered;
        item->last_checked = outcome.last_checked;
        if (outcome.doubtful)
            item->check_flags |= DOUBTFUL_MARK;
        else
            item->check_flags &= ~static_cast<quint32>(DOUBTFUL_MARK);
        if (whoisStage)
            item->check_flags &= ~kFreeCheckMarks;
    }
    countQuery(*item);
    if (m_proxies)
        m_proxies->changeRating(&task.proxy, true);
    if (!m_table->UpdateResult(item))
        qCWarning(lcLookup, "Result for %s not stored: its row now holds another name",
                  task.name.constData());
    m_proxyRetries.remove(item->id);

    // A free answer waits for the name's NS records before its stage ends.
    if (whoisStage && startFreeConfirmation(*item, task, current))
        return;
    // A throttled name is asked again once its lane has slowed, as often as a throttle allows.
    if (current && whoisStage && task.throttled && !(task.check_flags & DETAILS_REQUESTED) &&
        requeueThrottled(*item, task)) {
        m_observer->onTaskFinished(task);
        return;
    }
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
        addTask(*item, whoisServerFor(item->query_name()), true, next);
    }
}

const QByteArray& DManagerActiveTaskList::ConfirmedText() {
    static const QByteArray text("confirmed by DNS");
    return text;
}

const QByteArray& DManagerActiveTaskList::NameServersText() {
    static const QByteArray text("the server says free, but the name has name servers");
    return text;
}

const QByteArray& DManagerActiveTaskList::NotConfirmedText() {
    static const QByteArray text("not confirmed");
    return text;
}

bool DManagerActiveTaskList::startFreeConfirmation(TaskItem& item, const QueryTask& task,
                                                   bool current) {
    if (!m_confirmFree || !current || (task.kind != QUERY_WHOIS && task.kind != QUERY_RDAP) ||
        item.last_checked == 0 || item.is_registered != 0 || (item.check_flags & DOUBTFUL_MARK))
        return false;
    if (item.check_flags & DNS_FIRST_NO_SUCH_NAME) {
        // DNS first found no such name already in this lookup: that is the check.
        finishFreeConfirmation(item, task, QueryOutcome::Confirmation::NoSuchName, {}, current);
        return true;
    }
    item.check_flags |= FREE_CONFIRMING;
    // DNS needs no proxy: the check goes out directly, as the DNS-only lookup does.
    item.proxy.reset();
    if (addTask(item, item.whois_server_src, true, QUERY_DNS) == 0) {
        item.check_flags &= ~static_cast<quint32>(FREE_CONFIRMING);
        return false;
    }
    return true;
}

void DManagerActiveTaskList::finishFreeConfirmation(TaskItem& item, const QueryTask& task,
                                                    QueryOutcome::Confirmation found,
                                                    const QByteArray& message, bool current) {
    item.check_flags &= ~kFreeCheckMarks;
    TaskItemResults& results = item.mutableResults();
    switch (found) {
        case QueryOutcome::Confirmation::NoSuchName:
            item.check_flags |= FREE_CONFIRMED;
            results.status = ConfirmedText();
            results.outcome = TaskOutcome::NotRegisteredConfirmed;
            results.outcome_reason = ConfirmedText();
            break;
        case QueryOutcome::Confirmation::NameServers:
            // Delegated names are not free, whatever the server's text said; asking the same
            // server again would not change that, so no re-check is scheduled.
            item.check_flags |= FREE_HAS_NS | DOUBTFUL_MARK;
            results.status = NameServersText();
            results.raw_data = NameServersText() + ".\n\n" + results.raw_data;
            results.outcome = TaskOutcome::CheckAgain;
            results.outcome_reason = NameServersText();
            break;
        case QueryOutcome::Confirmation::None:
            item.check_flags |= FREE_NOT_CONFIRMED;
            results.status = NotConfirmedText();
            if (!message.isEmpty())
                results.status += " (" + message + ")";
            results.outcome_reason = results.status;
            break;
    }
    if (!m_table->UpdateResult(&item))
        qCWarning(lcLookup, "Result for %s not stored: its row now holds another name",
                  task.name.constData());
    m_rechecks.remove(item.id);
    markStageDone(item);
    m_observer->onTaskFinished(task);
    const int next = pendingKind(item);
    if (current && next >= 0) {
        nextProxyFor(item);
        addTask(item, item.whois_server_src, true, next);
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
        if (!item || item->query_name() != name) {
            checkIdle();
            return;
        }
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
        if (stage->planned == CHECK_WHOIS || stage->planned == CHECK_DNS) {
            flags &= ~static_cast<quint32>(DNS_FIRST_NO_SUCH_NAME);
            finishInLookup(item);
        }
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
