/*
 * Keeps the WhoisServers table and a copy of its rows in memory, which load() rebuilds after each
 * change the class makes. The constructor creates and seeds the table, or adds the rate columns to
 * an older one. Lookups work on the copy only, so a change made to the database elsewhere shows
 * after the next load(). Server names match with letter case ignored.
 */
#include "WhoisServerTable.h"
#include "storage/SqlFormat.h"

#include "base/AnsiText.h"
#include "base/HostPort.h"
#include "storage/DDatabase.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kServer = u"Server"_s;
const QString kQueryPrefix = u"QueryPrefix"_s;
const QString kRatePerMinute = u"RatePerMinute"_s;
const QString kPerDay = u"PerDay"_s;

// A figure as SQL: a number, or NULL for none.
QString sqlFigure(int value) {
    // A negative figure is written as NULL, which load() reads back as -1.
    return value < 0 ? u"NULL"_s : QString::number(value);
}

bool sameServer(const QString& a, const QString& b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

const QString& WhoisServerTable::tableName() {
    static const QString name = u"WhoisServers"_s;
    return name;
}

WhoisServerTable::WhoisServerTable(DDatabase& db, const WhoisServerDefaults& defaults) : m_db(db) {
    int error = 0;
    const bool exists = m_db.TableExists(tableName(), &error);
    // A failed existence check counts as a missing table and leads to creating one.
    if (error != 0 || !exists) {
        m_db.ExecDml(
            Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s TEXT, %s TEXT, %s INTEGER, "
                        "%s INTEGER);",
                        tableName(), kId, kServer, kQueryPrefix, kRatePerMinute, kPerDay),
            &error);
        // When the table cannot be made, nothing is seeded and no rows are loaded, so servers()
        // stays empty.
        if (error != 0)
            return;
        // The com and net defaults start with the prefix "=", the org and biz defaults with none.
        addServer(defaults.com, u"="_s);
        addServer(defaults.net, u"="_s);
        addServer(defaults.org, QString());
        addServer(defaults.biz, QString());
    } else {
        addRateColumns(m_db);
    }
    load();
}

void WhoisServerTable::addRateColumns(DDatabase& db) {
    DDatabaseLock lock(db);
    int error = 0;
    if (!db.TableExists(tableName(), &error) || error != 0)
        return;
    QStringList columns;
    CppSQLite3Query info = db.ExecQuery(Sql::format("PRAGMA table_info(%s);", tableName()), &error);
    try {
        // The second field of each table_info row is the column's name.
        for (; error == 0 && !info.Eof(); info.NextRow())
            columns.append(info.GetStringField(1));
    } catch (const CppSQLite3Exception&) {
        return;
    }
    info.Finalize();
    if (error != 0)
        return;
    // Only a table of the older three columns is added to: the new columns then come fourth and
    // fifth, where load() reads them.
    if (columns != QStringList{kId, kServer, kQueryPrefix})
        return;
    // Each column is added in its own statement; after an error the remaining one is not tried.
    for (const QString& column : {kRatePerMinute, kPerDay}) {
        db.ExecDml(Sql::format("ALTER TABLE %s ADD COLUMN %s INTEGER;", tableName(), column),
                   &error);
        if (error != 0)
            return;
    }
}

const WhoisServerRecord* WhoisServerTable::find(const QString& server) const {
    // An exact match of the whole trimmed text wins over a host match, so a name with a port finds
    // its own row before a row of the same host on another port.
    const QString wanted = server.trimmed();
    for (const WhoisServerRecord& record : m_servers) {
        if (sameServer(record.Server, wanted))
            return &record;
    }
    const QString host = hostOfServer(wanted);
    for (const WhoisServerRecord& record : m_servers) {
        if (sameServer(hostOfServer(record.Server), host))
            return &record;
    }
    return nullptr;
}

bool WhoisServerTable::setRate(const QString& server, int perMinute, int perDay) {
    // The rows are loaded first so that a row added since the last load is updated, not added
    // twice; only a row written exactly the same way counts, unlike find().
    const QString name = server.trimmed();
    load();
    const WhoisServerRecord* existing = nullptr;
    for (const WhoisServerRecord& record : m_servers) {
        if (sameServer(record.Server, name)) {
            existing = &record;
            break;
        }
    }
    int error = 0;
    if (!existing) {
        m_db.ExecDml(
            Sql::format("INSERT INTO %s (%s, %s, %s, %s) VALUES ('%s', '', %s, %s);", tableName(),
                        kServer, kQueryPrefix, kRatePerMinute, kPerDay, DDatabase::QuoteText(name),
                        sqlFigure(perMinute), sqlFigure(perDay)),
            &error);
    } else {
        m_db.ExecDml(
            Sql::format("UPDATE %s SET %s=%s, %s=%s WHERE %s=%d;", tableName(), kRatePerMinute,
                        sqlFigure(perMinute), kPerDay, sqlFigure(perDay), kId, existing->id),
            &error);
    }
    // Loading after the statement, even a failed one, keeps the copy equal to what the database
    // holds.
    load();
    return error == 0;
}

void WhoisServerTable::addServer(const QString& server, const QString& prefix) {
    m_db.ExecDml(Sql::format("INSERT INTO %s (%s, %s) VALUES ('%s', '%s');", tableName(), kServer,
                             kQueryPrefix, DDatabase::QuoteText(server),
                             DDatabase::QuoteText(prefix)));
}

void WhoisServerTable::load() {
    m_servers.clear();
    DDatabaseLock lock(m_db);
    int error = 0;
    // Columns are read by position, so a three-column table still loads: absent columns give an
    // empty text or -1.
    CppSQLite3Query query = m_db.ExecQuery(Sql::format("SELECT * FROM %s;", tableName()), &error);
    if (error == 0) {
        try {
            const int columns = query.numFields();
            auto text = [&](int i) { return i < columns ? query.GetStringField(i) : QString(); };
            // The second argument is the value for NULL, so an unset figure reads as -1.
            auto figure = [&](int i) { return i < columns ? query.GetIntField(i, -1) : -1; };
            while (!query.Eof()) {
                m_servers.append(WhoisServerRecord{columns > 0 ? query.GetIntField(0, 0) : 0,
                                                   text(1), text(2), figure(3), figure(4)});
                query.NextRow();
            }
        } catch (const CppSQLite3Exception&) {
        }
    }
}

void WhoisServerTable::queryPrefixFor(const QByteArray& server, QByteArray& result) const {
    // Only a row written exactly like the server matches; when none does, result is left as the
    // caller passed it.
    const QString host = Ansi::toWide(server);
    for (const WhoisServerRecord& record : m_servers) {
        if (sameServer(record.Server, host)) {
            result = Ansi::fromWide(record.QueryPrefix);
            return;
        }
    }
}
