#pragma once

#include "WhoisServerDefaults.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DDatabase;

// One row of WhoisServers: the text put in front of a name in a query to that server.
struct WhoisServerRecord {
    int id = 0;
    QString Server;
    QString QueryPrefix;

    bool operator==(const WhoisServerRecord&) const = default;
};

class WhoisServerTable {
public:
    static const QString& tableName();

    WhoisServerTable(DDatabase& db, const WhoisServerDefaults& defaults);

    void load();
    void addServer(const QString& server, const QString& prefix);
    const QList<WhoisServerRecord>& servers() const { return m_servers; }

    // Appends the query prefix of the server to result (which the caller passes empty).
    void queryPrefixFor(const QByteArray& server, QByteArray& result) const;

private:
    DDatabase& m_db;
    QList<WhoisServerRecord> m_servers;
};
