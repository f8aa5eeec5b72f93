#pragma once

#include "WhoisFixtureServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// A plain HTTP server on 127.0.0.1 that answers RDAP queries: each request gets the response
// the handler gives for its path, then the connection closes.
class RdapFixtureServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray headers;   // extra header lines, each ending in "\r\n"
        bool silent = false;  // never answer
    };
    // Gets the request's path and its Host header.
    using Handler = std::function<Response(const QByteArray& path, const QByteArray& host)>;

    explicit RdapFixtureServer(Handler handler);
    // Answers /rdap/domain/NAME for a fixed set of names:
    //   taken.com    200, a real .com registry record (registrar MarkMonitor), its related link
    //                pointing at /registrar/domain/taken.com on this server
    //   free.com     404
    //   busy.com     429 with "Retry-After: 17"
    //   down.com     503 without Retry-After
    //   garbage.com  200 with a body that is not JSON
    //   huge.com     200 with a body of 5 MiB
    //   slow.com     no answer
    // and /registrar/domain/taken.com with the registrar's own record.
    RdapFixtureServer();

    quint16 port() const { return m_server->port(); }
    // "http://127.0.0.1:PORT/rdap/"
    QByteArray baseUrl() const;
    // The request lines and headers received, in order.
    QList<QByteArray> requests() const { return m_server->requests(); }
    // The paths requested, in order.
    QList<QByteArray> paths() const;

    // A bootstrap file whose services send the zones (without dots) to base.
    static QByteArray bootstrap(const QStringList& zones, const QByteArray& base);
    // The real registry record the standard handler answers for taken.com.
    static QByteArray registryRecord(const QByteArray& relatedUrl);

private:
    std::unique_ptr<WhoisFixtureServer> m_server;
};
