#pragma once

#include <QByteArray>

// Proxy types, as stored in the proxies table and handed to a query.
enum ProxyType : int {
    PROXYTYPE_NOPROXY = 0,
    PROXYTYPE_SOCKS4 = 1,
    PROXYTYPE_SOCKS4A = 2,
    PROXYTYPE_SOCKS5 = 3,
    PROXYTYPE_HTTP11 = 4,
};

// The proxy one query goes through. A fresh value means a direct connection.
struct ProxySettings {
    int type = PROXYTYPE_NOPROXY;
    QByteArray host;
    int port = 0;
    QByteArray user;
    QByteArray password;  // stored (scrambled) form
    bool use_auth = false;

    bool operator==(const ProxySettings&) const = default;
};
