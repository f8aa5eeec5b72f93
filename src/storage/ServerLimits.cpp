#include "ServerLimits.h"

#include "base/DSettingDecl.h"

ServerLimits::ServerLimits(DDatabase& db, DSettingsStore& settings)
    : m_db(db), m_settings(settings) {
    load();
}

void ServerLimits::load() {
    m_whoisDefault =
        static_cast<int>(settingDecl(u"Options", u"WhoisRatePerMinute").readDword(m_settings));
    m_rdapDefault =
        static_cast<int>(settingDecl(u"Options", u"RdapRatePerMinute").readDword(m_settings));
}

ServerLimit ServerLimits::whoisLimit(const QByteArray& /*server*/) const {
    ServerLimit limit;
    limit.perMinute = m_whoisDefault;
    return limit;
}

ServerLimit ServerLimits::rdapLimit(const QByteArray& /*host*/) const {
    ServerLimit limit;
    limit.perMinute = m_rdapDefault;
    return limit;
}
