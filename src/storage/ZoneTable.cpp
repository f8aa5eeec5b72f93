/*
 * Keeps zones as rows of a database table and as a list loaded from it. The constructor either
 * creates the table and seeds .com and .net, or adds the rdap_url column to an older table, and
 * then loads the list. Adding, removing, changing and selecting write only to the database, so the
 * list shows them only after load() runs again. Lookups by domain match the domain's zone against
 * the loaded list without regard to case. When no zone matches, or the zone has no server, they
 * give the fallback WHOIS server or white.
 */
#include "ZoneTable.h"
#include "storage/SqlFormat.h"

#include "base/AnsiText.h"
#include "storage/DDatabase.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Zone texts are written into the statement strings themselves, so every one of them passes
// through the database's quoting first. Table and column names do not.
QString quote(const QString& text) {
    return DDatabase::QuoteText(text);
}

// These names follow the column order of the CREATE statement, and load() reads that order by
// position: id 0, name 1, server 2, minimum length 3, colour 4, selected 5, RDAP URL 6.
const QString kId = u"id"_s;
const QString kNameZone = u"name_zone"_s;
const QString kWhoisServer = u"whois_server"_s;
const QString kMinLength = u"min_length"_s;
const QString kColour = u"colour"_s;
const QString kIsSelected = u"is_selected"_s;
const QString kRdapUrl = u"rdap_url"_s;

}  // namespace

const QString& ZoneTable::tableName() {
    static const QString name = u"domains"_s;
    return name;
}

ZoneTable::ZoneTable(DDatabase& db, const WhoisServerDefaults& defaults)
    : m_db(db), m_fallback(defaults.fallback) {
    int error = 0;
    const bool exists = m_db.TableExists(tableName(), &error);
    // An error while checking is handled as a missing table. If the CREATE then fails, the
    // constructor returns without loading, and the list stays empty.
    if (error != 0 || !exists) {
        m_db.ExecDml(Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s TEXT, %s TEXT, "
                                 "%s INTEGER, %s INTEGER, %s INTEGER, %s TEXT);",
                                 tableName(), kId, kNameZone, kWhoisServer, kMinLength, kColour,
                                 kIsSelected, kRdapUrl),
                     &error);
        if (error != 0)
            return;
        // The seeds go through addZone, so its existence check applies to them. Each is selected,
        // green, has a minimum length of 1, takes its server from the defaults and has no RDAP
        // URL.
        addZone(Zone{0, u".com"_s, defaults.com, 1, 0x00FF00, 1});
        addZone(Zone{0, u".net"_s, defaults.net, 1, 0x00FF00, 1});
    } else {
        addRdapColumn();
    }
    load();
}

void ZoneTable::addRdapColumn() {
    int error = 0;
    // Counts the columns named rdap_url. A count of 0 means the table is older than that column.
    // If the query fails, the table is not altered.
    const int present = m_db.ExecScalar(
        Sql::format("SELECT count(*) FROM pragma_table_info('%s') WHERE name = '%s';", tableName(),
                    kRdapUrl),
        &error);
    if (error == 0 && present == 0)
        m_db.ExecDml(Sql::format("ALTER TABLE %s ADD COLUMN %s TEXT;", tableName(), kRdapUrl));
}

void ZoneTable::load() {
    m_zones.clear();
    DDatabaseLock lock(m_db);
    int error = 0;
    CppSQLite3Query query = m_db.ExecQuery(Sql::format("SELECT * FROM %s;", tableName()), &error);
    if (error == 0) {
        try {
            const int columns = query.numFields();
            // These guards stop a row from being read past its actual field count. A table without
            // rdap_url, for example, gives empty text for field 6 instead of failing.
            auto text = [&](int i) { return i < columns ? query.GetStringField(i) : QString(); };
            auto number = [&](int i) { return i < columns ? query.GetIntField(i, 0) : 0; };
            while (!query.Eof()) {
                m_zones.append(
                    Zone{number(0), text(1), text(2), number(3), number(4), number(5), text(6)});
                query.NextRow();
            }
        } catch (const CppSQLite3Exception&) {
        }
    }
}

// Only the stored row changes. The loaded zone keeps its old is_selected until load() runs.
void ZoneTable::setSelection(int id, int value) {
    m_db.ExecDml(
        Sql::format("UPDATE %s SET %s=%d WHERE %s=%d;", tableName(), kIsSelected, value, kId, id));
}

void ZoneTable::setSelectionAll(int value) {
    m_db.ExecDml(Sql::format("UPDATE %s SET %s=%d", tableName(), kIsSelected, value));
}

// All four values must match. A zone with the same name but another server therefore counts as
// new, and addZone stores a second row for that name. is_selected and rdap_url are not compared.
bool ZoneTable::zoneExists(const Zone& zone) {
    int error = 0;
    const int count = m_db.ExecScalar(
        Sql::format(
            "Select count(*) FROM %s Where %s = '%s' and %s = '%s' and %s = %d and %s = %d;",
            tableName(), kNameZone, quote(zone.name_zone), kWhoisServer, quote(zone.whois_server),
            kMinLength, zone.min_length, kColour, zone.colour),
        &error);
    return error == 0 && count > 0;
}

void ZoneTable::addZone(const Zone& zone) {
    if (zoneExists(zone))
        return;
    // The id is left out so that the primary key gets a new value. The RDAP URL is stored in
    // normalised form, so an unusable one is stored as empty text.
    m_db.ExecDml(Sql::format(
        "INSERT INTO %s (%s, %s, %s, %s, %s, %s) VALUES ('%s', '%s', %d, %d, %d, '%s');",
        tableName(), kNameZone, kWhoisServer, kMinLength, kColour, kIsSelected, kRdapUrl,
        quote(zone.name_zone), quote(zone.whois_server), zone.min_length, zone.colour,
        zone.is_selected, quote(normalisedRdapUrl(zone.rdap_url))));
}

// Removes every row with that name, whatever its other values are.
void ZoneTable::removeZone(const Zone& zone) {
    m_db.ExecDml(Sql::format("DELETE from %s  WHERE %s = '%s'", tableName(), kNameZone,
                             quote(zone.name_zone)));
}

// Rows are matched by name only, so every row with that name changes.
void ZoneTable::changeZone(const Zone& zone, bool keepRdap) {
    if (keepRdap) {
        m_db.ExecDml(Sql::format("UPDATE %s SET %s = '%s', %s = %d, %s = %d WHERE %s = '%s';",
                                 tableName(), kWhoisServer, quote(zone.whois_server), kMinLength,
                                 zone.min_length, kColour, zone.colour, kNameZone,
                                 quote(zone.name_zone)));
        return;
    }
    // The URL is normalised, so an unusable one clears the stored RDAP URL instead of keeping the
    // old value.
    m_db.ExecDml(Sql::format(
        "UPDATE %s SET %s = '%s', %s = %d, %s = %d, %s = '%s' WHERE %s = '%s';", tableName(),
        kWhoisServer, quote(zone.whois_server), kMinLength, zone.min_length, kColour, zone.colour,
        kRdapUrl, quote(normalisedRdapUrl(zone.rdap_url)), kNameZone, quote(zone.name_zone)));
}

QString ZoneTable::normalisedRdapUrl(const QString& text) {
    QString url = text.trimmed();
    if (url.isEmpty())
        return {};
    // The scheme is compared in lower case, so "HTTPS" passes, while the returned text keeps its
    // original spelling.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"https"_s && scheme != u"http"_s) ||
        parsed.host().isEmpty() || parsed.hasQuery() || parsed.hasFragment() ||
        !parsed.userInfo().isEmpty())
        return {};
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

QByteArray ZoneTable::rdapBaseFor(const QByteArray& domain) const {
    const Zone* zone = findZone(zoneOfDomain(Ansi::toWide(domain)));
    // The URL is normalised again on reading, so a stored value that was never normalised still
    // comes out usable or empty.
    return zone ? normalisedRdapUrl(zone->rdap_url).toUtf8() : QByteArray();
}

// Returns a pointer into m_zones, valid until load() or a change made through zones(). An empty
// zone, as from a name without one, matches nothing.
const Zone* ZoneTable::findZone(const QString& zone) const {
    if (zone.isEmpty())
        return nullptr;
    for (const Zone& z : m_zones) {
        // The size test rejects most names before the case-insensitive compare runs.
        if (z.name_zone.size() == zone.size() &&
            z.name_zone.compare(zone, Qt::CaseInsensitive) == 0)
            return &z;
    }
    return nullptr;
}

QByteArray ZoneTable::whoisServerFor(const QByteArray& domain) const {
    const Zone* zone = findZone(zoneOfDomain(Ansi::toWide(domain)));
    QString server = zone ? zone->whois_server : QString();
    // A zone that is found but has an empty server also uses the fallback.
    if (server.isEmpty())
        server = m_fallback;
    return Ansi::fromWide(server);
}

int ZoneTable::colourFor(const QByteArray& queryName) const {
    const Zone* zone = findZone(zoneOfDomain(Ansi::toWide(queryName)));
    return zone ? zone->colour : 0xFFFFFF;
}
