// RDAP lookups of the active task manager: which query carries an item's WHOIS stage, the
// refresh of the bootstrap file and the reading of an RDAP answer into its item.
#include "DManagerActiveTaskList.h"
#include "base/AnsiText.h"
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "lookup/DRdapReader.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kLookUpRdap = 2;

}  // namespace

void DManagerActiveTaskList::setRdapBootstrap(std::shared_ptr<DRdapBootstrap> bootstrap) {
    m_rdap = std::move(bootstrap);
}

int DManagerActiveTaskList::whoisStageQuery(const TaskItem& item, QByteArray& server) {
    if (m_lookupType == kLookUpRdap) {
        if (!m_rdap)
            m_rdap = std::make_shared<DRdapBootstrap>();
        const QByteArray url = m_rdap->queryUrlFor(item.query_name);
        if (!url.isEmpty()) {
            server = url;
            return QUERY_RDAP;
        }
    }
    server = item.whois_server_src;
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
    m_rdap->refreshIfStale(url, querySettings().timeoutSeconds);
}

void DManagerActiveTaskList::applyRdapAnswer(const QueryTask& task, TaskItem& item) {
    // The wait a throttled answer asks for stays in task.retryAfterSeconds.
    const DRdapResult result = DRdapReader::Read(task.httpStatus, task.response);
    TaskItemResults& results = item.mutableResults();
    // An answer too large to read is not kept either.
    results.raw_data = task.response.size() > DRdapReader::kMaxBodyBytes
                           ? QByteArray("RDAP: " + result.reason)
                           : task.response;
    item.last_checked = QDateTime::currentSecsSinceEpoch();
    item.is_registered = result.verdict == DRdapResult::Verdict::Registered ? 1 : 0;
    if (result.verdict == DRdapResult::Verdict::Doubtful)
        item.check_flags |= DOUBTFUL_MARK;
    else
        item.check_flags &= ~static_cast<quint32>(DOUBTFUL_MARK);
    if (result.verdict != DRdapResult::Verdict::Registered)
        return;
    // As with a WHOIS answer, only the fields the record names change.
    results.status.clear();
    if (!result.registrar.isEmpty())
        results.registrar = result.registrar;
    if (!result.status.isEmpty())
        results.status = result.status;
    if (!result.dateCreate.isEmpty())
        results.date_create = result.dateCreate;
    if (!result.dateExpire.isEmpty())
        results.date_expire = result.dateExpire;
    if (!result.dateUpdate.isEmpty())
        results.date_update = result.dateUpdate;
    if (!result.detailsUrl.isEmpty())
        results.whois_server = result.detailsUrl;
}
