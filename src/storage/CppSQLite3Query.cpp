/*
 * A cursor over one statement that has already been stepped once: m_eof tells whether there is a
 * current row, and NextRow steps further. The column count is read once, at construction. When
 * m_ownStatement is set, the cursor finalises the statement on destruction or on Finalize. A move
 * hands that duty to the target and leaves the source without a statement, so every checked
 * accessor of the source then throws.
 */
#include "CppSQLite3Query.h"

#include "CppSQLite3Exception.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QString connectionMessage(sqlite3* db) {
    return db ? QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db))) : QString();
}

}  // namespace

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement)
    : m_db(db),
      m_stmt(stmt),
      m_eof(eof),
      m_cols(stmt ? sqlite3_column_count(stmt) : 0),
      m_ownStatement(ownStatement) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db),
      m_stmt(other.m_stmt),
      m_eof(other.m_eof),
      m_cols(other.m_cols),
      m_ownStatement(other.m_ownStatement) {
    // Clearing the source keeps the statement from being finalised twice.
    other.m_stmt = nullptr;
    other.m_ownStatement = false;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        // The target's own statement is released first, or it would be lost when m_stmt is
        // overwritten.
        finalizeQuietly();
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_eof = other.m_eof;
        m_cols = other.m_cols;
        m_ownStatement = other.m_ownStatement;
        other.m_stmt = nullptr;
        other.m_ownStatement = false;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    finalizeQuietly();
}

void CppSQLite3Query::finalizeQuietly() noexcept {
    // The result code is dropped because this runs in the destructor and in the noexcept move;
    // m_stmt is cleared even when the statement is not owned.
    if (m_stmt && m_ownStatement)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void CppSQLite3Query::checkStatement() const {
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Null Virtual Machine pointer"_s);
}

void CppSQLite3Query::checkField(int field) const {
    checkStatement();
    // Valid indices run from 0 to m_cols - 1, so with 3 columns both 3 and -1 throw.
    if (field < 0 || field >= m_cols)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError,
                                  u"Invalid field index requested"_s);
}

int CppSQLite3Query::numFields() const {
    checkStatement();
    return m_cols;
}

bool CppSQLite3Query::Eof() const {
    checkStatement();
    return m_eof;
}

void CppSQLite3Query::NextRow() {
    checkStatement();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_eof = true;
    } else if (rc == SQLITE_ROW) {
        m_eof = false;
    } else {
        // After a step error the statement is finalised and dropped, and any further use of this
        // cursor throws.
        const int frc = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw CppSQLite3Exception(frc, connectionMessage(m_db));
    }
}

int CppSQLite3Query::FieldDataType(int field) const {
    checkField(field);
    return sqlite3_column_type(m_stmt, field);
}

int CppSQLite3Query::GetIntField(int field, int nullValue) const {
    if (FieldDataType(field) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int(m_stmt, field);
}

qint64 CppSQLite3Query::GetInt64Field(int field, qint64 nullValue) const {
    if (FieldDataType(field) == SQLITE_NULL)
        return nullValue;
    return sqlite3_column_int64(m_stmt, field);
}

QString CppSQLite3Query::GetStringField(int field, const QString& nullValue) const {
    if (FieldDataType(field) == SQLITE_NULL)
        return nullValue;
    // The text is fetched before its byte count so that the count is of the UTF-16 form; halving
    // it gives code units.
    const void* text = sqlite3_column_text16(m_stmt, field);
    const int bytes = sqlite3_column_bytes16(m_stmt, field);
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

QByteArrayView CppSQLite3Query::GetUtf8Field(int field) const {
    if (FieldDataType(field) == SQLITE_NULL)
        return {};
    const unsigned char* text = sqlite3_column_text(m_stmt, field);
    const int bytes = sqlite3_column_bytes(m_stmt, field);
    // The view points into SQLite's memory and is valid only until the cursor moves or is
    // finalised.
    return text ? QByteArrayView(reinterpret_cast<const char*>(text), bytes) : QByteArrayView();
}

QStringView CppSQLite3Query::GetUtf16Field(int field) const {
    if (FieldDataType(field) == SQLITE_NULL)
        return {};
    const void* text = sqlite3_column_text16(m_stmt, field);
    const int bytes = sqlite3_column_bytes16(m_stmt, field);
    return text ? QStringView(static_cast<const char16_t*>(text), bytes / 2) : QStringView();
}

QByteArray CppSQLite3Query::GetBlobField(int field) const {
    checkField(field);
    const void* blob = sqlite3_column_blob(m_stmt, field);
    const int bytes = sqlite3_column_bytes(m_stmt, field);
    // A zero-length blob gives a null pointer and so an empty QByteArray.
    return blob ? QByteArray(static_cast<const char*>(blob), bytes) : QByteArray();
}

void CppSQLite3Query::Finalize() {
    if (m_stmt && m_ownStatement) {
        const int rc = sqlite3_finalize(m_stmt);
        // m_stmt is cleared before a failure is thrown, so the destructor does not finalise it
        // again; a statement the query does not own is left as it is.
        m_stmt = nullptr;
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, connectionMessage(m_db));
    }
}
