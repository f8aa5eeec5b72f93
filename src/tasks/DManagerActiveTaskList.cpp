#include "DManagerActiveTaskList.h"
#include "DManagerActiveTaskListPool.h"

#include "DTaskListObserver.h"
#include "base/AnsiText.h"
#include "base/DSettingsStore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/WhoisServerTable.h"
#include "storage/ZoneTable.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kOptionsKey = u"Options"_s;
const QString kStatisticsKey = u"Statistis"_s;

// The zone part of a stored name: from its last dot on; none without a dot or when the only dot
// starts the name.
QByteArray zoneSuffix(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot) : QByteArray();
}

}  // namespace

DManagerActiveTaskList::DManagerActiveTaskList(DDatabase& db, DSettingsStore& settings,
                                               WhoisServerDefaults defaults)
    : m_db(db),
      m_settings(settings),
      m_defaults(std::move(defaults)),
      m_table(std::make_unique<DActiveTaskTable>(db)) {
    m_scheduler = [this](int seconds, std::function<void()> fire) {
        QTimer::singleShot(std::chrono::seconds(seconds), &m_context, std::move(fire));
    };
    m_pool = std::make_unique<Pool>(*this, QuerySettings::fromSettings(settings));
    m_commitTimer.setInterval(200);
    QObject::connect(&m_commitTimer, &QTimer::timeout, &m_context, [this] {
        std::lock_guard lock(m_batchMutex);
        if (m_batch)
            m_batch->commitIfOld();
    });
    // The timer needs an event loop; without an application object (a bare test) the batch
    // still commits by size, by age on the next row and at the end of each run.
    if (QCoreApplication::instance())
        m_commitTimer.start();
}

DManagerActiveTaskList::~DManagerActiveTaskList() {
    // No report may reach a manager that is going: the worker is joined first.
    m_pool->StopAllWorkAndGetOut();
    m_commitTimer.stop();
    {
        std::lock_guard lock(m_batchMutex);
        m_batch.reset();
    }
    {
        std::lock_guard lock(m_listMutex);
        m_byId.clear();
        m_items.clear();
    }
    m_table.reset();
}

void DManagerActiveTaskList::Initialise() {
    m_proxies = std::make_unique<ProxyList>(m_db);
    m_proxies->load();
    m_zones = std::make_unique<ZoneTable>(m_db, m_defaults);
    m_zones->load();
    m_whoisServers = std::make_unique<WhoisServerTable>(m_db, m_defaults);
    m_whoisServers->load();
    m_serverByZone.clear();
    loadOptions();
}

void DManagerActiveTaskList::loadOptions() {
    const DSettingsKey options = m_settings.openKey(kOptionsKey);
    const ManagerOptions defaults;
    m_options.LookUpType = options.readDword(u"LookUpType"_s, 0);
    m_options.CheckGoogleRank = options.readDword(u"CheckGoogleRank"_s, defaults.CheckGoogleRank);
    m_options.CheckAlexaRank = options.readDword(u"CheckAlexaRank"_s, defaults.CheckAlexaRank);
    m_options.CheckAltavistaRank =
        options.readDword(u"CheckAltavistaRank"_s, defaults.CheckAltavistaRank);
    m_options.CheckAlltheWebRank =
        options.readDword(u"CheckAlltheWebRank"_s, defaults.CheckAlltheWebRank);
    m_options.DomainNamesShowSpaces = options.readDword(u"DomainNamesShowSpaces"_s, 1);
    m_options.DomainNamesShowUpperCase = options.readDword(u"DomainNamesShowUpperCase"_s, 1);
    m_options.LV_Columns = options.readDword(u"LV_Columns"_s, 0xFFFFFFFFu);
    m_lookupType = static_cast<qint32>(m_options.LookUpType);

    const DSettingsKey stats = m_settings.openKey(kStatisticsKey);
    m_statistics.TotalChecked = stats.readDword(u"TotalChecked"_s, 0);
    m_statistics.DNS = stats.readDword(u"DNS"_s, 0);
    m_statistics.Whois = stats.readDword(u"Whois"_s, 0);
    m_statistics.Google = stats.readDword(u"Google"_s, 0);
    m_statistics.Alexa = stats.readDword(u"Alexa"_s, 0);
    m_statistics.Altavista = stats.readDword(u"Altavista"_s, 0);
    m_statistics.AllTheWeb = stats.readDword(u"AllTheWeb"_s, 0);
    m_statistics.Details = stats.readDword(u"Details"_s, 0);
    m_statistics.Registered = stats.readDword(u"Registered"_s, 0);
}

void DManagerActiveTaskList::saveOptions() {
    DSettingsKey options = m_settings.openKey(kOptionsKey);
    options.writeDword(u"LookUpType"_s, m_options.LookUpType);
    options.writeDword(u"CheckGoogleRank"_s, m_options.CheckGoogleRank);
    options.writeDword(u"CheckAlexaRank"_s, m_options.CheckAlexaRank);
    options.writeDword(u"CheckAltavistaRank"_s, m_options.CheckAltavistaRank);
    options.writeDword(u"CheckAlltheWebRank"_s, m_options.CheckAlltheWebRank);
    options.writeDword(u"DomainNamesShowSpaces"_s, m_options.DomainNamesShowSpaces);
    options.writeDword(u"DomainNamesShowUpperCase"_s, m_options.DomainNamesShowUpperCase);
    options.writeDword(u"LV_Columns"_s, m_options.LV_Columns);
}

void DManagerActiveTaskList::saveStatistics() {
    DSettingsKey stats = m_settings.openKey(kStatisticsKey);
    stats.writeDword(u"TotalChecked"_s, m_statistics.TotalChecked);
    stats.writeDword(u"DNS"_s, m_statistics.DNS);
    stats.writeDword(u"Whois"_s, m_statistics.Whois);
    stats.writeDword(u"Google"_s, m_statistics.Google);
    stats.writeDword(u"Alexa"_s, m_statistics.Alexa);
    stats.writeDword(u"Altavista"_s, m_statistics.Altavista);
    stats.writeDword(u"AllTheWeb"_s, m_statistics.AllTheWeb);
    stats.writeDword(u"Details"_s, m_statistics.Details);
    stats.writeDword(u"Registered"_s, m_statistics.Registered);
}

bool DManagerActiveTaskList::DomainNamesShowSpaces() const {
    return m_options.DomainNamesShowSpaces != 0;
}

bool DManagerActiveTaskList::DomainNamesShowUpperCase() const {
    return m_options.DomainNamesShowUpperCase != 0;
}

quint32 DManagerActiveTaskList::plannedFlags() const {
    return m_lookupType == 1 ? CHECK_DNS : CHECK_WHOIS;
}

QByteArray DManagerActiveTaskList::whoisServerFor(const QByteArray& domain) const {
    if (!m_zones)
        return Ansi::fromWide(m_defaults.fallback);
    // One shared copy of each zone's server, so that a million items do not hold a million.
    // The zone is looked up through a view of the name's own bytes: nothing is allocated
    // for a zone seen before.
    const qsizetype dot = domain.lastIndexOf('.');
    const QByteArray zoneView =
        dot > 0 ? QByteArray::fromRawData(domain.constData() + dot, domain.size() - dot)
                : QByteArray();
    std::lock_guard lock(m_listMutex);
    auto it = m_serverByZone.constFind(zoneView);
    if (it != m_serverByZone.constEnd())
        return it.value();
    const QByteArray server = m_zones->whoisServerFor(domain);
    m_serverByZone.insert(zoneSuffix(domain), server);
    return server;
}

void DManagerActiveTaskList::reloadZones() {
    QMutexLocker lock(&m_listMutex);
    m_zones->load();
    m_serverByZone.clear();
}

int DManagerActiveTaskList::colourFor(const TaskItem& item) const {
    return m_zones ? m_zones->colourFor(item.query_name()) : 0xFFFFFF;
}

void DManagerActiveTaskList::AddCandidate(const QByteArray& name, const QString& display) {
    auto item = std::make_unique<TaskItem>();
    item->whois_server_src = whoisServerFor(name);
    // Exact-size copies: the generator's texts carry spare capacity, and a million held items
    // would keep it all.
    item->domain_name = QByteArray(name.constData(), name.size());
    item->gui_name = QString(display.constData(), display.size());
    item->check_flags = plannedFlags();

    {
        std::lock_guard lock(m_batchMutex);
        if (!m_batch)
            m_batch = std::make_unique<DInsertBatch>(m_db);
        m_batch->beforeRow();
        // The insert refuses a name the table already holds (and a failed write), so a
        // duplicate is simply dropped.
        const bool stored = m_table->InsertNew(item.get());
        m_batch->afterRow();
        if (!stored)
            return;
    }
    TaskItem* added = item.get();
    if (m_holdItems)
        appendItem(std::move(item));
    if (m_observer)
        notify([this, added] {
            if (m_observer)
                m_observer->onItemAdded(added);
        });
}

void DManagerActiveTaskList::EndCandidates() {
    std::lock_guard lock(m_batchMutex);
    if (m_batch)
        m_batch->finish();
    m_table->ReleaseStatements();
}

void DManagerActiveTaskList::LoadItem(std::unique_ptr<TaskItem> item) {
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
    TaskItem* added = item.get();
    if (m_holdItems)
        appendItem(std::move(item));
    if (m_observer)
        notify([this, added] {
            if (m_observer)
                m_observer->onItemAdded(added);
        });
}

void DManagerActiveTaskList::appendItem(std::unique_ptr<TaskItem> item) {
    std::lock_guard lock(m_listMutex);
    // The first item of an id is the one FindItem reports.
    m_byId.insert(item.get());
    m_items.push_back(std::move(item));
}

TaskItem* DManagerActiveTaskList::FindItem(qint32 id) const {
    std::lock_guard lock(m_listMutex);
    return m_byId.find(id);
}

qsizetype DManagerActiveTaskList::itemCount() const {
    std::lock_guard lock(m_listMutex);
    return static_cast<qsizetype>(m_items.size());
}

void DManagerActiveTaskList::setObserver(DTaskListObserver* observer) {
    m_observer = observer;
}
