#pragma once

#include "storage/ProxyList.h"

// Settings for a proxy peer listening on 127.0.0.1, its password scrambled as the proxy list
// keeps it.
inline ProxySettings localProxy(int type, quint16 port, const QByteArray& user = {},
                                const QByteArray& password = {}, bool useAuth = false) {
    ProxySettings p;
    p.type = type;
    p.host = "127.0.0.1";
    p.port = port;
    p.user = user;
    p.password = ProxyList::scramble(password, ProxyList::defaultKey());
    p.use_auth = useAuth;
    return p;
}
