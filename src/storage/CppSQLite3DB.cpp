/*
 * Owns one SQLite connection and turns every failure into a CppSQLite3Exception. Statements are
 * compiled from UTF-16 text. ExecDml and ExecQuery compile again and retry when SQLite reports
 * SQLITE_SCHEMA, and ExecQuery hands the stepped statement to a CppSQLite3Query, which then owns
 * it. The busy timeout is stored and applied to each handle that the two open methods create.
 */
#include "CppSQLite3DB.h"

#include <QUrl>
#include "storage/SqlFormat.h"

#include "CppSQLite3Exception.h"

#include "base/LogCategories.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

// Every statement text as it is compiled; off unless enabled ("orvandel.sql.debug=true").

namespace {

// Gives an empty message when there is no handle, as when sqlite3_open16 could not allocate one.
QString connectionMessage(sqlite3* db) {
    return db ? QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db))) : QString();
}

// Reads the leading decimal digits (with an optional sign) as a 32-bit number.
int leadingInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Saturates at 2147483648 instead of overflowing, so that the negative side can still
        // reach INT_MIN. After the clamp, "3000000000" gives 2147483647, "-2147483648" gives
        // -2147483648 and " -12x" gives -12.
        if (value > 0x80000000LL)
            value = 0x80000000LL;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

}  // namespace

CppSQLite3DB::~CppSQLite3DB() {
    if (m_db)
        sqlite3_close_v2(m_db);
}

void CppSQLite3DB::Open(const QString& path) {
    // No memory statistics: they take a process-wide lock around every allocation SQLite
    // makes, and nothing here reads them. Only possible before SQLite first starts; later
    // the call is refused and changes nothing.
    static const int noStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(noStatistics);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open16(path.utf16(), &db);
    if (rc != SQLITE_OK) {
        const QString message = connectionMessage(db);
        // The handle is closed only after its message was read, and m_db stays as it was.
        sqlite3_close(db);
        throw CppSQLite3Exception(rc, message);
    }
    m_db = db;
    // Applied only now, because setBusyTimeout touches the handle only once m_db is set.
    setBusyTimeout(m_busyTimeoutMs);
}

void CppSQLite3DB::OpenReadOnly(const QString& path, bool immutable) {
    // The path is percent-encoded as a file URL so that characters such as '?' or '#' in it are
    // not read as parameters; SQLITE_OPEN_URI below makes SQLite honour mode and immutable.
    QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?mode=ro";
    if (immutable)
        uri += "&immutable=1";
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = connectionMessage(db);
        sqlite3_close(db);
        throw CppSQLite3Exception(rc, message);
    }
    m_db = db;
    setBusyTimeout(m_busyTimeoutMs);
}

void CppSQLite3DB::Close() {
    if (m_db) {
        const int rc = sqlite3_close(m_db);
        // When the close is refused, m_db is kept, so the connection can still be closed later.
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, u"Unable to close database"_s);
        m_db = nullptr;
    }
}

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

void CppSQLite3DB::checkDb() const {
    if (!m_db)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Database not open"_s);
}

sqlite3_stmt* CppSQLite3DB::compile(const QString& sql) {
    checkDb();
    qCDebug(lcSql).noquote() << sql;
    sqlite3_stmt* stmt = nullptr;
    // The length is in bytes, two per UTF-16 code unit.
    const int rc =
        sqlite3_prepare16_v2(m_db, sql.utf16(), static_cast<int>(sql.size() * 2), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw CppSQLite3Exception(rc, connectionMessage(m_db));
    }
    return stmt;
}

int CppSQLite3DB::ExecDml(const QString& sql) {
    checkDb();
    for (;;) {
        sqlite3_stmt* stmt = compile(sql);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
            // The result is always 0, not a count of changed rows; a statement invalidated by a
            // schema change is compiled and run again.
            if (sqlite3_finalize(stmt) != SQLITE_SCHEMA)
                return 0;
            continue;
        }
        // The message is read before finalising, while it still describes the failed step.
        const QString message = connectionMessage(m_db);
        const int frc = sqlite3_finalize(stmt);
        if (frc == SQLITE_SCHEMA || rc == SQLITE_SCHEMA)
            continue;
        // A statement that failed is reported as the generic error 1 (a broken constraint
        // included); a database still busy after the time-out keeps its own code so that the
        // lost write is not taken for a success.
        const int primary = rc & 0xff;
        // For example, a broken UNIQUE constraint is thrown as 1, while a busy database keeps its
        // own code 5, or its extended code.
        throw CppSQLite3Exception(
            primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? rc : SQLITE_ERROR, message);
    }
}

CppSQLite3Query CppSQLite3DB::ExecQuery(const QString& sql) {
    checkDb();
    for (;;) {
        sqlite3_stmt* stmt = compile(sql);
        const int rc = sqlite3_step(stmt);
        // On SQLITE_DONE the cursor starts at the end of the data, and on SQLITE_ROW it already
        // stands on the first row; in both cases the query owns the statement.
        if (rc == SQLITE_DONE)
            return CppSQLite3Query(m_db, stmt, true);
        if (rc == SQLITE_ROW)
            return CppSQLite3Query(m_db, stmt, false);
        const int frc = sqlite3_finalize(stmt);
        if (frc != SQLITE_SCHEMA)
            throw CppSQLite3Exception(frc, connectionMessage(m_db));
    }
}

int CppSQLite3DB::ExecScalar(const QString& sql) {
    CppSQLite3Query query = ExecQuery(sql);
    if (query.Eof() || query.numFields() < 1)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Invalid scalar query"_s);
    // Reads the first column as text, with NULL as "0", and parses its leading integer, so "12.5"
    // gives 12 and a count beyond 2147483647 gives INT_MAX.
    return leadingInt(query.GetStringField(0, u"0"_s));
}

bool CppSQLite3DB::TableExists(const QString& table) {
    const QString sql =
        Sql::format("select count(*) from sqlite_master where type='table' and name='%s'", table);
    return ExecScalar(sql) > 0;
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const QString& sql) {
    return CppSQLite3Statement(m_db, compile(sql));
}

qint64 CppSQLite3DB::LastRowId() {
    checkDb();
    return sqlite3_last_insert_rowid(m_db);
}
