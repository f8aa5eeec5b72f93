#pragma once

#include "WhoisServerDefaults.h"
#include "Zone.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DDatabase;

// Owns the domains table and the in-memory zone list in storage order. Statements never change
// the list; only load() does.
class ZoneTable {
public:
    static const QString& tableName();

    ZoneTable(DDatabase& db, const WhoisServerDefaults& defaults);

    void load();
    const QList<Zone>& zones() const { return m_zones; }
    QList<Zone>& zones() { return m_zones; }

    void setSelection(int id, int value);
    void setSelectionAll(int value);
    bool zoneExists(const Zone& zone);
    void addZone(const Zone& zone);
    void removeZone(const Zone& zone);
    // Changes the zone's server, length and colour, and its RDAP URL unless keepRdap.
    void changeZone(const Zone& zone, bool keepRdap = false);

    // The server a WHOIS query for the domain goes to (8-bit): its zone's server, else the
    // fallback server.
    QByteArray whoisServerFor(const QByteArray& domain) const;
    // The RDAP base URL set for the domain's zone (ending in "/"); empty when none is set.
    QByteArray rdapBaseFor(const QByteArray& domain) const;
    // The colour of a query name's zone; white when no zone matches.
    int colourFor(const QByteArray& queryName) const;

    const QString& fallbackServer() const { return m_fallback; }

    // A usable RDAP base URL made of the text (http or https, ending in "/"); empty when the
    // text is empty or no such URL.
    static QString normalisedRdapUrl(const QString& text);

private:
    // Adds the rdap_url column to a table made before it existed.
    void addRdapColumn();
    const Zone* findZone(const QString& zone) const;

    DDatabase& m_db;
    QString m_fallback;
    QList<Zone> m_zones;
};
