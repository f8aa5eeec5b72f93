#pragma once

#include "support/WhoisFixtureServer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

// A small HTTP server on 127.0.0.1 for the online services: answers GET requests from a table
// of paths (404 for the rest) and keeps the request lines it saw.
class HttpFixture {
public:
    HttpFixture();

    void set(const QByteArray& path, const QByteArray& body);
    // Every request for the path gets this reply instead (endless, silent, ...).
    void setReply(const QByteArray& path, WhoisFixtureServer::Reply reply);
    QString url(const QByteArray& path) const;
    QList<QByteArray> requestLines() const;
    QList<QByteArray> requests() const { return m_server->requests(); }

    static QByteArray response(const QByteArray& body, const QByteArray& status = "200 OK");

private:
    WhoisFixtureServer::Reply answer(const QByteArray& request);

    mutable std::mutex m_mutex;
    QHash<QByteArray, WhoisFixtureServer::Reply> m_routes;
    std::unique_ptr<WhoisFixtureServer> m_server;
};
