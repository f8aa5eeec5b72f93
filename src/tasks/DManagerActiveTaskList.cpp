#include "DManagerActiveTaskList.h"
#include "DManagerActiveTaskListPool.h"

#include "DTaskListObserver.h"
#include "base/AnsiText.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "generation/DNameScore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/ServerLimits.h"
#include "storage/WhoisServerTable.h"
#include "storage/ZoneTable.h"

#include <QCoreApplication>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kStatisticsKey = u"Statistis"_s;

// Each stored value of an area: its name under the area's key and the member that holds it. A
// value missing from the store reads as the member's default.
template <typename Area>
struct StoredValue {
    QString name;
    quint32 Area::*member;
};

// The options are declared settings with their defaults there. They are read as stored and
// written back unchanged: a lookup type outside 0 to 2 leaves a loaded item's checks as they were.
struct StoredOption {
    const DSettingDecl& decl;
    quint32 ManagerOptions::*member;
};

const StoredOption kOptionValues[] = {
    {settingDecl(u"Options", u"LookUpType"), &ManagerOptions::LookUpType},
    {settingDecl(u"Options", u"CheckGoogleRank"), &ManagerOptions::CheckGoogleRank},
    {settingDecl(u"Options", u"CheckAlexaRank"), &ManagerOptions::CheckAlexaRank},
    {settingDecl(u"Options", u"CheckAltavistaRank"), &ManagerOptions::CheckAltavistaRank},
    {settingDecl(u"Options", u"CheckAlltheWebRank"), &ManagerOptions::CheckAlltheWebRank},
    {settingDecl(u"Options", u"DomainNamesShowSpaces"), &ManagerOptions::DomainNamesShowSpaces},
    {settingDecl(u"Options", u"DomainNamesShowUpperCase"),
     &ManagerOptions::DomainNamesShowUpperCase},
    {settingDecl(u"Options", u"LV_Columns"), &ManagerOptions::LV_Columns},
};

const StoredValue<ManagerStatistics> kStatisticValues[] = {
    {u"TotalChecked"_s, &ManagerStatistics::TotalChecked},
    {u"DNS"_s, &ManagerStatistics::DNS},
    {u"Whois"_s, &ManagerStatistics::Whois},
    {u"Google"_s, &ManagerStatistics::Google},
    {u"Alexa"_s, &ManagerStatistics::Alexa},
    {u"Altavista"_s, &ManagerStatistics::Altavista},
    {u"AllTheWeb"_s, &ManagerStatistics::AllTheWeb},
    {u"Details"_s, &ManagerStatistics::Details},
    {u"Registered"_s, &ManagerStatistics::Registered},
};

}  // namespace

QByteArray DManagerActiveTaskList::zoneSuffix(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot) : QByteArray();
}

DManagerActiveTaskList::DManagerActiveTaskList(DDatabase& db, DSettingsStore& settings,
                                               WhoisServerDefaults defaults)
    : m_db(db),
      m_settings(settings),
      m_defaults(std::move(defaults)),
      m_table(std::make_unique<DActiveTaskTable>(db)) {
    m_scheduler = [this](int seconds, std::function<void()> fire) {
        QTimer::singleShot(std::chrono::seconds(seconds), &m_context, std::move(fire));
    };
    m_poolSink = std::make_unique<PoolSink>(*this);
    m_pool = std::make_unique<DSocketsPool>(*m_poolSink, 10, QuerySettings::fromSettings(settings));
    m_commitTimer.setInterval(200);
    QObject::connect(&m_commitTimer, &QTimer::timeout, &m_context, [this] {
        if (m_batch)
            m_batch->commitIfOld();
    });
    // The timer needs an event loop; without an application object (a bare test) the batch
    // still commits by size, by age within the next 64 rows and at the end of each run.
    if (QCoreApplication::instance())
        m_commitTimer.start();
}

DManagerActiveTaskList::~DManagerActiveTaskList() {
    // Rows being deleted are deleted before the database goes.
    if (m_remover.joinable())
        m_remover.join();
    // No report may reach a manager that is going: the worker is joined first.
    m_pool->StopAllWorkAndGetOut();
    m_commitTimer.stop();
    const bool runEnded = endBatch();
    m_batch.reset();
    if (runEnded)
        m_table->EndRun();
    m_byId.clear();
    m_items.clear();
    m_table.reset();
}

void DManagerActiveTaskList::Initialise() {
    assertThread();
    m_proxies = std::make_unique<ProxyList>(m_db);
    m_proxies->load();
    m_zones = std::make_unique<ZoneTable>(m_db, m_defaults);
    m_zones->load();
    m_whoisServers = std::make_unique<WhoisServerTable>(m_db, m_defaults);
    m_whoisServers->load();
    m_serverLimits = std::make_unique<ServerLimits>(m_db, m_settings);
    m_serverByZone.clear();
    loadOptions();
}

void DManagerActiveTaskList::loadOptions() {
    assertThread();
    for (const auto& [decl, member] : kOptionValues)
        m_options.*member = decl.readStoredDword(m_settings);
    m_lookupType = static_cast<qint32>(m_options.LookUpType);
    m_confirmFree = settingDecl(u"Options", u"ConfirmFree").readDword(m_settings) != 0;
    m_dnsFirst = settingDecl(u"Options", u"DnsFirst").readDword(m_settings) != 0;

    const DSettingsKey stats = m_settings.openKey(kStatisticsKey);
    const ManagerStatistics statisticDefaults;
    for (const auto& [name, member] : kStatisticValues)
        m_statistics.*member = stats.readDword(name, statisticDefaults.*member);
}

void DManagerActiveTaskList::saveOptions() {
    assertThread();
    for (const auto& [decl, member] : kOptionValues)
        decl.writeDword(m_settings, m_options.*member);
}

void DManagerActiveTaskList::saveStatistics() {
    assertThread();
    DSettingsKey stats = m_settings.openKey(kStatisticsKey);
    for (const auto& [name, member] : kStatisticValues)
        stats.writeDword(name, m_statistics.*member);
}

bool DManagerActiveTaskList::DomainNamesShowSpaces() const {
    assertThread();
    return m_options.DomainNamesShowSpaces != 0;
}

bool DManagerActiveTaskList::DomainNamesShowUpperCase() const {
    assertThread();
    return m_options.DomainNamesShowUpperCase != 0;
}

quint32 DManagerActiveTaskList::plannedFlags() const {
    return m_lookupType == 1 ? CHECK_DNS : CHECK_WHOIS;
}

QByteArray DManagerActiveTaskList::whoisServerFor(const QByteArray& domain) const {
    assertThread();
    if (!m_zones)
        return Ansi::fromWide(m_defaults.fallback);
    // One shared copy of each zone's server, so that a million items do not hold a million.
    // The zone is looked up through a view of the name's own bytes: nothing is allocated
    // for a zone seen before.
    const qsizetype dot = domain.lastIndexOf('.');
    const QByteArray zoneView =
        dot > 0 ? QByteArray::fromRawData(domain.constData() + dot, domain.size() - dot)
                : QByteArray();
    auto it = m_serverByZone.constFind(zoneView);
    if (it != m_serverByZone.constEnd())
        return it.value();
    const QByteArray server = m_zones->whoisServerFor(domain);
    m_serverByZone.insert(zoneSuffix(domain), server);
    return server;
}

void DManagerActiveTaskList::reloadZones() {
    assertThread();
    m_zones->load();
    m_serverByZone.clear();
}

int DManagerActiveTaskList::colourFor(const TaskItem& item) const {
    assertThread();
    return m_zones ? m_zones->colourFor(item.query_name()) : 0xFFFFFF;
}

void DManagerActiveTaskList::AddCandidate(const QByteArray& name, const QString& display) {
    assertThread();
    auto item = std::make_unique<TaskItem>();
    item->whois_server_src = whoisServerFor(name);
    // Exact-size copies: the generator's texts carry spare capacity, and a million held items
    // would keep it all.
    item->domain_name = QByteArray(name.constData(), name.size());
    item->gui_name = QString(display.constData(), display.size());
    item->check_flags = plannedFlags();

    if (!m_batch)
        m_batch = std::make_unique<DInsertBatch>(m_db);
    m_batch->beforeRow();
    if (!m_runOpen) {
        // Inside the run's first transaction, so that leaving out the name index and the first
        // rows go into the file together.
        m_table->BeginRun();
        m_runOpen = true;
    }
    // The insert refuses a name the table already holds (and a failed write), so a duplicate
    // is simply dropped.
    const bool stored = m_table->InsertNew(item.get());
    m_batch->afterRow();
    if (!stored)
        return;
    TaskItem* added = item.get();
    if (m_holdItems)
        appendItem(std::move(item));
    if (m_observer)
        m_observer->onItemAdded(added);
}

void DManagerActiveTaskList::EndCandidates() {
    assertThread();
    const bool runEnded = endBatch();
    m_table->ReleaseStatements();
    if (runEnded)
        m_table->EndRun();
}

bool DManagerActiveTaskList::endBatch() {
    if (m_batch)
        m_batch->finish();
    return std::exchange(m_runOpen, false);
}

void DManagerActiveTaskList::LoadItem(std::unique_ptr<TaskItem> item) {
    assertThread();
    if (!item)
        return;
    if (m_proxies) {
        ProxySettings proxy;
        if (m_proxies->nextProxy(proxy))
            item->proxy = std::make_unique<ProxySettings>(std::move(proxy));
        else
            item->proxy.reset();
    }
    if (m_lookupType == 0 || m_lookupType == 2)
        item->check_flags = CHECK_WHOIS;
    else if (m_lookupType == 1)
        item->check_flags = CHECK_DNS;
    // A name DNS found delegated keeps its way to the registry's record.
    if (registeredByDns(*item))
        item->check_flags |= DETAILS_AVAILABLE;
    TaskItem* added = item.get();
    if (m_holdItems)
        appendItem(std::move(item));
    if (m_observer)
        m_observer->onItemAdded(added);
}

void DManagerActiveTaskList::appendItem(std::unique_ptr<TaskItem> item) {
    // The first item of an id is the one FindItem reports.
    m_byId.insert(item.get());
    m_items.push_back(std::move(item));
    ++m_listVersion;
}

TaskItem* DManagerActiveTaskList::FindItem(qint32 id) const {
    assertThread();
    return m_byId.find(id);
}

qsizetype DManagerActiveTaskList::itemCount() const {
    assertThread();
    return static_cast<qsizetype>(m_items.size());
}

void DManagerActiveTaskList::setObserver(DTaskListObserver* observer) {
    assertThread();
    m_observer = observer;
}
