#pragma once

#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"

#include <QString>

struct sqlite3;

// The connection. Every failure is thrown as a CppSQLite3Exception.
class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    void Open(const QString& path);
    // Opens an existing file for reading only; immutable when nothing can change it (a folder
    // on a read-only mount, where not even the shared-memory file can be made).
    void OpenReadOnly(const QString& path, bool immutable);
    void Close();
    bool isOpen() const { return m_db != nullptr; }

    int ExecDml(const QString& sql);
    CppSQLite3Query ExecQuery(const QString& sql);
    int ExecScalar(const QString& sql);
    bool TableExists(const QString& table);
    CppSQLite3Statement CompileStatement(const QString& sql);
    qint64 LastRowId();

    void setBusyTimeout(int milliseconds);
    sqlite3* handle() const { return m_db; }

private:
    void checkDb() const;
    struct sqlite3_stmt* compile(const QString& sql);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 60000;
};
