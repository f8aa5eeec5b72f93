/*
 * Wraps one SQLite table of unique words: each call builds a statement with the table name set in
 * open, quoting text through DDatabase::QuoteText, and runs it at once. open must come before any
 * other call, since the name is only set there.
 */
#include "DWordTable.h"

#include "storage/DictionaryQuery.h"
#include "storage/SqlFormat.h"

using namespace Qt::StringLiterals;

void DWordTable::open(const QString& name) {
    m_name = name;
    // UNIQUE ON CONFLICT IGNORE makes inserting a word already present no error; the row is simply
    // not added.
    DictQuery::createTable(
        m_db, name,
        Sql::format("CREATE TABLE %s (%s INTEGER PRIMARY KEY, %s TEXT UNIQUE ON CONFLICT IGNORE);",
                    name, u"id"_s, u"Word"_s));
}

int DWordTable::Insert(const QString& text) {
    // The insert and the read of the row id run under one lock.
    DDatabaseLock lock(m_db);
    m_db.ExecDml(Sql::format("INSERT INTO %s (%s) VALUES ('%s');", m_name, u"Word"_s,
                             DDatabase::QuoteText(text)));
    const qint64 id = m_db.LastRowId();
    return static_cast<int>(id);
}

// 0 when the text has no row; the comparison is exact, with case as stored.
int DWordTable::IdOf(const QString& text) const {
    int result = 0;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT %s FROM %s WHERE %s='%s';", u"id"_s, m_name,
                                      u"Word"_s, DDatabase::QuoteText(text)),
                          [&](const CppSQLite3Query& query) {
                              result = query.GetIntField(0);
                              return result == 0;
                          });
    return result;
}

QString DWordTable::WordOf(int id) const {
    QString result;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT %s FROM %s WHERE id=%d;", u"Word"_s, m_name, id),
                          [&](const CppSQLite3Query& query) {
                              result = query.GetStringField(0);
                              return result.isEmpty();
                          });
    return result;
}

// Uses SQLite LIKE, where % and _ are wildcards and ASCII letters match regardless of case;
// returns whether anything was appended.
bool DWordTable::Match(const QString& pattern, QStringList& out) const {
    bool any = false;
    DictQuery::forEachRow(m_db,
                          Sql::format("SELECT %s FROM %s WHERE %s LIKE '%s';", u"Word"_s, m_name,
                                      u"Word"_s, DDatabase::QuoteText(pattern)),
                          [&](const CppSQLite3Query& query) {
                              const QString word = query.GetStringField(0);
                              if (!word.isEmpty()) {
                                  out.append(word);
                                  any = true;
                              }
                              return true;
                          });
    return any;
}

void DWordTable::Remove(int id) {
    m_db.ExecDml(Sql::format("DELETE FROM %s WHERE id=%d;", m_name, id));
}

void DWordTable::Begin() {
    m_db.ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s);
}

void DWordTable::Commit() {
    m_db.ExecDml(u"COMMIT TRANSACTION datainsertion;"_s);
}

// Reads at most one row.
bool DWordTable::IsEmpty() const {
    bool empty = true;
    DictQuery::forEachRow(m_db, Sql::format("SELECT %s FROM %s LIMIT 1;", u"id"_s, m_name),
                          [&](const CppSQLite3Query&) {
                              empty = false;
                              return false;
                          });
    return empty;
}
