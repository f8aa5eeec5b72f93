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
    // Insert for long runs of new candidates: the same test and row as Exists and Insert, run
    // through statements compiled once and given their values as bound parameters.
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
    static QString existsBoundSql();
    static QString insertBoundSql();

private:
    bool readRow(TaskItem* item);

    DDatabase& m_db;
    CppSQLite3Query m_cursor;
    CppSQLite3Statement m_existsStatement;
    CppSQLite3Statement m_insertStatement;
    bool m_cursorOpen = false;
};
