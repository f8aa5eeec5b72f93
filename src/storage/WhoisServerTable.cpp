#include "WhoisServerTable.h"
#include "storage/SqlFormat.h"

#include "base/AnsiText.h"
#include "storage/DDatabase.h"

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kServer = u"Server"_s;
const QString kQueryPrefix = u"QueryPrefix"_s;

}  // namespace

const QString& WhoisServerTable::tableName() {
    static const QString name = u"WhoisServers"_s;
    return name;
}

WhoisServerTable::WhoisServerTable(DDatabase& db, const WhoisServerDefaults& defaults) : m_db(db) {
    int error = 0;
    const bool exists = m_db.TableExists(tableName(), &error);
    if (error != 0 || !exists) {
        m_db.ExecDml(Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s TEXT, %s TEXT);",
                                 tableName(), kId, kServer, kQueryPrefix),
                     &error);
        if (error != 0)
            return;
        addServer(defaults.com, u"="_s);
        addServer(defaults.net, u"="_s);
        addServer(defaults.org, QString());
        addServer(defaults.biz, QString());
    }
    load();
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
    CppSQLite3Query query = m_db.ExecQuery(Sql::format("SELECT * FROM %s;", tableName()), &error);
    if (error == 0) {
        try {
            const int columns = query.numFields();
            auto text = [&](int i) { return i < columns ? query.GetStringField(i) : QString(); };
            while (!query.Eof()) {
                m_servers.append(
                    WhoisServerRecord{columns > 0 ? query.GetIntField(0, 0) : 0, text(1), text(2)});
                query.NextRow();
            }
        } catch (const CppSQLite3Exception&) {
        }
    }
}

void WhoisServerTable::queryPrefixFor(const QByteArray& server, QByteArray& result) const {
    const QString host = Ansi::toWide(server);
    for (const WhoisServerRecord& record : m_servers) {
        if (record.Server.size() == host.size() &&
            record.Server.compare(host, Qt::CaseInsensitive) == 0) {
            result = Ansi::fromWide(record.QueryPrefix);
            return;
        }
    }
}
