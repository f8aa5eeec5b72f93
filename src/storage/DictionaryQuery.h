#pragma once

#include "CppSQLite3Exception.h"
#include "CppSQLite3Query.h"
#include "DDatabase.h"

#include <QString>

namespace DictQuery {

// Runs a query and calls row(query) for each row until it returns false, holding the database
// lock until the last row is read. Database errors end the walk quietly.
template <typename Row>
void forEachRow(DDatabase& db, const QString& sql, Row row) {
    DDatabaseLock lock(db);
    int error = 0;
    CppSQLite3Query query = db.ExecQuery(sql, &error);
    try {
        while (error == 0 && query.hasStatement() && !query.Eof()) {
            if (!row(query))
                break;
            query.NextRow();
        }
    } catch (const CppSQLite3Exception&) {
    }
}

// Creates a dictionary table with the given statement when it does not exist yet.
inline void createTable(DDatabase& db, const QString& name, const QString& createSql) {
    int error = 0;
    const bool exists = db.TableExists(name, &error);
    if (error == 0 && exists)
        return;
    db.ExecDml(createSql, &error);
    if (error == 0)
        db.ExecScalar(QStringLiteral("SELECT COUNT(*) FROM ") + name + QStringLiteral(";"));
}

// Creates an index on the table's columns unless it exists (a file made before it was added
// gets it on open): without it every look-up by those columns reads the whole table.
inline void createIndex(DDatabase& db, const QString& table, const QString& columns,
                        const QString& suffix) {
    int error = 0;
    db.ExecDml(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + table + QStringLiteral("_") +
                   suffix + QStringLiteral(" ON ") + table + QStringLiteral(" (") + columns +
                   QStringLiteral(");"),
               &error);
}

}  // namespace DictQuery
