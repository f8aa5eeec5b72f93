#pragma once

#include <QString>

class DSettingsStore;

// The WHOIS hosts that a new zone table starts with, and the server asked when a name's zone
// names none. All are settings under Options, so that they can follow the registries.
struct WhoisServerDefaults {
    QString com = QStringLiteral("whois.verisign-grs.com");
    QString net = QStringLiteral("whois.verisign-grs.com");
    QString org = QStringLiteral("whois.publicinterestregistry.org");
    QString biz = QStringLiteral("whois.nic.biz");
    QString fallback = QStringLiteral("whois.iana.org");

    static WhoisServerDefaults fromSettings(DSettingsStore& settings);
};
