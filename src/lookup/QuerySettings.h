#pragma once

#include <QByteArray>

class DSettingsStore;

// What every query reads from the settings tree: the time-out, the DNS servers and concurrency
// of the DNS-only check, the hosts of the rank services and the key that unscrambles proxy
// passwords.
struct QuerySettings {
    int timeoutSeconds = 30;
    QByteArray dnsServers;  // "host[:port],..."; empty: the system's resolver configuration
    // DNS-only checks in flight at once; they wait for no WHOIS socket. Each holds a resolver
    // channel with its own UDP socket, hence the upper bound.
    int dnsConcurrency = 100;
    static constexpr int kMaxDnsConcurrency = 500;
    QByteArray googleRankHost = QByteArrayLiteral("toolbarqueries.google.com");
    QByteArray alexaHost = QByteArrayLiteral("data.alexa.com");
    QByteArray altavistaHost = QByteArrayLiteral("www.altavista.com");
    QByteArray allTheWebHost = QByteArrayLiteral("www.alltheweb.com");
    QByteArray proxyKey;  // empty: the built-in default key

    static QuerySettings fromSettings(DSettingsStore& settings);

    // Splits "host" or "host:port"; the port is defaultPort when none is written or it is not
    // a number from 1 to 65535.
    static void splitHostPort(const QByteArray& text, QByteArray& host, quint16& port,
                              quint16 defaultPort);
};
