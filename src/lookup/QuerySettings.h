#pragma once

#include "base/DSettingDecl.h"

#include <QByteArray>

class DSettingsStore;

// What every query reads from the settings tree: the time-out, the DNS servers and concurrency
// of the DNS-only check, the hosts of the rank services and the key that unscrambles proxy
// passwords.
struct QuerySettings {
    int timeoutSeconds = static_cast<int>(settingDecl(u"Options", u"QueryTimeout").defaultNumber);
    QByteArray dnsServers;  // "host[:port],..."; empty: the system's resolver configuration
    // DNS-only checks in flight at once; they wait for no WHOIS socket. Each holds a resolver
    // channel with its own UDP socket, hence the setting's upper bound.
    int dnsConcurrency = static_cast<int>(settingDecl(u"Options", u"DnsConcurrency").defaultNumber);
    static constexpr int kMaxDnsConcurrency =
        static_cast<int>(settingDecl(u"Options", u"DnsConcurrency").max);
    QByteArray googleRankHost = QByteArrayLiteral("toolbarqueries.google.com");
    QByteArray alexaHost = QByteArrayLiteral("data.alexa.com");
    QByteArray altavistaHost = QByteArrayLiteral("www.altavista.com");
    QByteArray allTheWebHost = QByteArrayLiteral("www.alltheweb.com");
    QByteArray proxyKey;  // empty: the built-in default key
    // WHOIS queries in flight to one server (the setting defaults to 2); 0: only the pool's limit.
    int whoisPerServer = 0;

    static QuerySettings fromSettings(DSettingsStore& settings);

    // Splits "host" or "host:port"; the port is defaultPort when none is written. False when
    // a port is written that is not a number from 1 to 65535.
    static bool splitHostPort(const QByteArray& text, QByteArray& host, quint16& port,
                              quint16 defaultPort);
};
