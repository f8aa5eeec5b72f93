#pragma once

#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"
#include "TaskItem.h"

#include <QString>
#include <QStringList>

class DDatabase;

// The table active_task_iems: every read and write of a task item row goes through here.
// While a cursor is open the object holds the database lock.
class DActiveTaskTable {
public:
    static constexpr int kColumnCount = 19;
    static const QString& tableName();
    static const QStringList& columnNames();

    explicit DActiveTaskTable(DDatabase& db);
    ~DActiveTaskTable();
    DActiveTaskTable(const DActiveTaskTable&) = delete;
    DActiveTaskTable& operator=(const DActiveTaskTable&) = delete;

    bool Exists(const TaskItem* item);
    bool Insert(TaskItem* item);
    // Insert for long runs of new candidates: refuses what Exists would find and writes the row
    // Insert would write, through statements compiled once and given their values as bound
    // parameters. Where the names can be made unique in the table, the insert itself refuses a
    // known name and no separate test runs.
    bool InsertNew(TaskItem* item);
    // Frees the statements InsertNew keeps (at the end of a run, before the database closes).
    void ReleaseStatements();
    bool Update(const TaskItem* item);
    bool Delete(int id);
    bool DeleteAll();
    bool SelectAll(int position, bool ascending, TaskItem* item);
    bool Next(TaskItem* item);
    void Close();

    // The statement texts, exposed so that their exact form can be checked.
    static QString createSql();
    static QString indexSql();
    static QString existsSql(const TaskItem& item);
    static QString insertSql(const TaskItem& item);
    static QString updateSql(const TaskItem& item);
    static QString selectAllSql(int position, bool ascending);
    static QString uniqueIndexSql();
    static QString existsBoundSql();
    // A fresh item (no results, numbers 0) has only its name, server and gui name bound.
    static QString insertBoundSql(bool fresh);

private:
    enum class NameIndex { Unknown, Unique, Plain };

    bool readRow(TaskItem* item);
    bool namesUnique();
    void bindServer(CppSQLite3Statement& st, int param, const QByteArray& server);
    // Runs sql with the item's raw results bound to its one parameter; the caller holds the lock.
    bool execWithResults(const QString& sql, const TaskItem& item);

    DDatabase& m_db;
    CppSQLite3Query m_cursor;
    CppSQLite3Statement m_existsStatement;
    CppSQLite3Statement m_insertStatement;
    CppSQLite3Statement m_insertFreshStatement;
    NameIndex m_nameIndex = NameIndex::Unknown;
    // Reused for every row: the wide forms of the name and of the last WHOIS server.
    QString m_wideName;
    QByteArray m_server;
    QString m_wideServer;
    bool m_cursorOpen = false;
};
