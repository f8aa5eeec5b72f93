/*
 * Owns one SQLite prepared statement together with the connection it came from. Moving hands the
 * handle over and nulls it in the source, and the destructor or Finalize finalizes it. The bind
 * methods set parameters, and ExecScalar, ExecText and ExecDml each step once and then reset the
 * statement, so it can be bound again and rerun. Bind and Exec calls throw CppSQLite3Exception
 * when no statement is held, or when SQLite fails; on a SQLite failure the text is the
 * connection's UTF-16 error message.
 */
#include "CppSQLite3Statement.h"

#include "CppSQLite3Exception.h"

#include <sqlite3.h>

#include <QString>

using namespace Qt::StringLiterals;

namespace {

QString connectionMessage(sqlite3* db) {
    // With no connection the message is a null QString.
    return db ? QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db))) : QString();
}

}  // namespace

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt) {
    // Only the statement is taken from the source, so its destructor finalizes nothing; its
    // connection pointer is left as it was.
    other.m_stmt = nullptr;
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
    if (this != &other) {
        // The held statement is finalized before the other's is taken, or its handle would be lost
        // unfinalized.
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void CppSQLite3Statement::BindBlob(int param, const void* bytes, qsizetype count) {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    // A null pointer would bind NULL; an empty reply is stored as an empty blob.
    static const char empty = 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's buffer may be
    // freed right after the bind.
    const int rc = sqlite3_bind_blob64(m_stmt, param, bytes ? bytes : &empty,
                                       static_cast<sqlite3_uint64>(count), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, u"Error binding blob param"_s);
}

void CppSQLite3Statement::BindText(int param, const QString& text) {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    // Never NULL: an empty text is stored as '' like the quoted form writes it.
    static const ushort empty = 0;
    // The length is in bytes, two per UTF-16 unit: "abc" binds 6. A null QString has size 0, so it
    // binds a zero-length text.
    const int rc = sqlite3_bind_text16(m_stmt, param, text.isNull() ? &empty : text.utf16(),
                                       static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, u"Error binding string param"_s);
}

void CppSQLite3Statement::BindTextStatic(int param, QStringView text) {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    static const char16_t empty = 0;
    // An empty view may carry a null pointer, which would bind NULL; the static zero with length 0
    // binds '' instead.
    const int rc = sqlite3_bind_text16(m_stmt, param, text.isEmpty() ? &empty : text.utf16(),
                                       static_cast<int>(text.size() * 2), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, u"Error binding string param"_s);
}

void CppSQLite3Statement::BindInt(int param, int value) {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    const int rc = sqlite3_bind_int(m_stmt, param, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, u"Error binding int param"_s);
}

void CppSQLite3Statement::BindInt64(int param, qint64 value) {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    const int rc = sqlite3_bind_int64(m_stmt, param, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, u"Error binding int64 param"_s);
}

int CppSQLite3Statement::ExecScalar() {
    if (!m_db || !m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        const int value = sqlite3_column_int(m_stmt, 0);
        // Resetting keeps the bindings, so the caller can rebind only what changes before the next
        // run.
        sqlite3_reset(m_stmt);
        return value;
    }
    // The statement is reset before throwing so it stays usable. SQLITE_DONE means no row came
    // back, which a scalar query treats as an error.
    const int rrc = sqlite3_reset(m_stmt);
    if (rc == SQLITE_DONE)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Invalid scalar query"_s);
    throw CppSQLite3Exception(rrc, connectionMessage(m_db));
}

std::optional<QString> CppSQLite3Statement::ExecText() {
    if (!m_db || !m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, 0));
        // The column pointer is only valid until the reset, so the text is copied first. For
        // example, 10 bytes give 5 units. A NULL column gives a null QString inside the optional,
        // which differs from nullopt when there is no row.
        QString value =
            text ? QString::fromUtf16(text, sqlite3_column_bytes16(m_stmt, 0) / 2) : QString();
        sqlite3_reset(m_stmt);
        return value;
    }
    const int rrc = sqlite3_reset(m_stmt);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    throw CppSQLite3Exception(rrc, connectionMessage(m_db));
}

int CppSQLite3Statement::ExecDml() {
    if (!m_db)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Database not open"_s);
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        // The change count is read before the reset. Any step result other than DONE, a row
        // included, throws.
        const int changes = sqlite3_changes(m_db);
        const int rrc = sqlite3_reset(m_stmt);
        if (rrc == SQLITE_OK)
            return changes;
        throw CppSQLite3Exception(rrc, connectionMessage(m_db));
    }
    const int rrc = sqlite3_reset(m_stmt);
    throw CppSQLite3Exception(rrc, connectionMessage(m_db));
}

void CppSQLite3Statement::Finalize() {
    if (m_stmt) {
        const int rc = sqlite3_finalize(m_stmt);
        // The handle is cleared before any throw, so the destructor never finalizes it a second
        // time.
        m_stmt = nullptr;
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, connectionMessage(m_db));
    }
}
