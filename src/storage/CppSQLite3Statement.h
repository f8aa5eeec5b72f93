#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A compiled statement with bound parameters, run with ExecDml.
class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    ~CppSQLite3Statement();

    bool hasStatement() const { return m_stmt != nullptr; }

    void BindBlob(int param, const void* bytes, qsizetype count);
    void BindText(int param, const QString& text);
    // Binds the text without copying it: it must stay unchanged until the statement has run.
    void BindTextStatic(int param, QStringView text);
    void BindInt(int param, int value);
    void BindInt64(int param, qint64 value);
    // Runs a statement that returns one number (a count) and resets it for the next run.
    int ExecScalar();
    // Runs a statement that returns one text and resets it: nothing when no row came back.
    std::optional<QString> ExecText();
    // Runs the statement and returns the number of changed rows.
    int ExecDml();
    void Finalize();

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
