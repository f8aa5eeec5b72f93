#pragma once

#include "WhoisServerDefaults.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DDatabase;

// One row of WhoisServers: the text put in front of a name in a query to that server, and the
// server's own rate when it has one.
struct WhoisServerRecord {
    int id = 0;
    QString Server;
    QString QueryPrefix;
    int ratePerMinute = -1;  // queries a minute; -1: no rate of its own
    int perDay = -1;         // queries a day; -1: no daily figure of its own

    bool operator==(const WhoisServerRecord&) const = default;
};

class WhoisServerTable {
public:
    static const QString& tableName();

    WhoisServerTable(DDatabase& db, const WhoisServerDefaults& defaults);

    // Adds the rate columns to a table written before servers had rates (nothing when they are
    // there, or when the file cannot be changed).
    static void addRateColumns(DDatabase& db);

    void load();
    void addServer(const QString& server, const QString& prefix);
    // Stores the rate of the server's first row (adding a row with no prefix when the server has
    // none); -1 clears a figure. False when the database refused the change.
    bool setRate(const QString& server, int perMinute, int perDay);
    // The first row of the server, written "host" or "host:port", in any letter case: the row
    // written the same way, else the first row of the same host whatever its port; null if none.
    const WhoisServerRecord* find(const QString& server) const;
    const QList<WhoisServerRecord>& servers() const { return m_servers; }

    // Appends the query prefix of the server to result (which the caller passes empty).
    void queryPrefixFor(const QByteArray& server, QByteArray& result) const;

private:
    DDatabase& m_db;
    QList<WhoisServerRecord> m_servers;
};
