#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A result cursor over a compiled statement. Moving a query over another finalises the target's
// own statement first; the source is left without a statement.
class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement = true);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();

    bool hasStatement() const { return m_stmt != nullptr; }
    int numFields() const;

    bool Eof() const;
    void NextRow();
    int FieldDataType(int field) const;
    int GetIntField(int field, int nullValue = 0) const;
    qint64 GetInt64Field(int field, qint64 nullValue = 0) const;
    QString GetStringField(int field, const QString& nullValue = {}) const;
    // The field's text as UTF-8, valid until the cursor moves; empty for NULL.
    QByteArrayView GetUtf8Field(int field) const;
    // The field's text as UTF-16, valid until the cursor moves; empty for NULL. In a database
    // stored as UTF-16 this is the text as stored, without a conversion.
    QStringView GetUtf16Field(int field) const;
    QByteArray GetBlobField(int field) const;
    void Finalize();

private:
    void checkStatement() const;
    void checkField(int field) const;
    void finalizeQuietly() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_eof = true;
    int m_cols = 0;
    bool m_ownStatement = false;
};
