// RDAP lookups of the active task manager: which query carries an item's WHOIS stage, the
// refresh of the bootstrap file and the reading of an RDAP answer into its item.
#include "DManagerActiveTaskList.h"
#include "DManagerActiveTaskListPool.h"
#include "base/AnsiText.h"
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapReader.h"
#include "lookup/DVerdictEngine.h"
#include "lookup/DWhoisParser.h"
#include "storage/ZoneTable.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kLookUpRdap = 2;

}  // namespace

void DManagerActiveTaskList::setRdapBootstrap(std::shared_ptr<DRdapBootstrap> bootstrap) {
    assertThread();
    m_rdap = std::move(bootstrap);
}

int DManagerActiveTaskList::whoisStageQuery(const TaskItem& item, QByteArray& server) {
    if (m_lookupType == kLookUpRdap) {
        // A service set for the zone comes before the bootstrap file, which lacks some zones
        // whose registries run RDAP anyway.
        const QByteArray base = m_zones ? m_zones->rdapBaseFor(item.query_name()) : QByteArray();
        if (!base.isEmpty()) {
            server = base + "domain/" + item.query_name().trimmed().toLower();
            return QUERY_RDAP;
        }
        if (!m_rdap)
            m_rdap = std::make_shared<DRdapBootstrap>();
        const QByteArray url = m_rdap->queryUrlFor(item.query_name());
        if (!url.isEmpty()) {
            server = url;
            return QUERY_RDAP;
        }
    }
    // The zone's server as the zone table names it when the query is made.
    server = whoisServerFor(item.query_name());
    return QUERY_WHOIS;
}

void DManagerActiveTaskList::refreshRdapBootstrap() {
    if (m_lookupType != kLookUpRdap)
        return;
    if (!m_rdap)
        m_rdap = std::make_shared<DRdapBootstrap>();
    const DSettingsKey services = m_settings.openKey(u"Services"_s);
    const QString url =
        services.readString(u"RdapBootstrapUrl"_s, DRdapBootstrap::defaultUrl()).trimmed();
    const int timeoutSeconds = m_pool->querySettings().timeoutSeconds;
    if (!m_rdap->refreshIfStale(url, timeoutSeconds) ||
        m_rdap->thread() != QThread::currentThread())
        return;
    // A missing or stale copy lacks zones that would then go to WHOIS: the lookup waits for the
    // fresh file, at most one query time-out, serving events meanwhile (the download runs here).
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(m_rdap.get(), &DRdapBootstrap::refreshFinished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::max(1, timeoutSeconds) * 1000);
    m_awaitingBootstrap = true;
    loop.exec();
    m_awaitingBootstrap = false;
}

void DManagerActiveTaskList::applyRdapAnswer(const QueryTask& task, TaskItem& item) {
    // The wait a throttled answer asks for stays in task.retryAfterSeconds.
    const DRdapResult result = DRdapReader::Read(task.httpStatus, task.response);
    WhoisVerdict verdict;
    switch (result.verdict) {
        case DRdapResult::Verdict::Registered:
            verdict.outcome = WhoisVerdict::Registered;
            break;
        case DRdapResult::Verdict::NotRegistered:
            verdict.outcome = WhoisVerdict::NotRegistered;
            break;
        case DRdapResult::Verdict::Doubtful:
            verdict.outcome = WhoisVerdict::Doubtful;
            break;
    }
    verdict.registrar = result.registrar;
    verdict.status = result.status;
    verdict.date_create = result.dateCreate;
    verdict.date_expire = result.dateExpire;
    verdict.date_update = result.dateUpdate;
    // Get details follows the registrar's record by its URL.
    verdict.whois_server = result.detailsUrl;
    // As with a WHOIS answer, only the fields the record names change.
    DWhoisParser::Apply(verdict, task.response, item);
    // An answer too large to read is not kept either.
    if (task.response.size() > DRdapReader::kMaxBodyBytes)
        item.mutableResults().raw_data = "RDAP: " + result.reason;
}
