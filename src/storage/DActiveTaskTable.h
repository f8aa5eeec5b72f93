#pragma once

#include "CppSQLite3Query.h"
#include "CppSQLite3Statement.h"
#include "DDatabase.h"
#include "TaskItem.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The table active_task_iems: every read and write of a task item row goes through here.
// While a cursor is open the object holds the database lock.
class DActiveTaskTable {
public:
    // Nineteen columns of the table's first form and the two that keep a check's outcome.
    static constexpr int kColumnCount = 21;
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
    // A run of InsertNew calls (a generation). Into an empty table the rows go without the name
    // index, whose pages a long run would otherwise write again at every commit; names are kept
    // unique by a table of this run's own names, and EndRun builds the index in one pass. A run
    // cut short leaves the table without the index and without a repeated name, and the next
    // write makes the index again. Into a table that holds rows the index is kept up as usual.
    void BeginRun();
    // Builds the name index a run left out; false when that failed (the error is noted on the
    // database).
    bool EndRun();
    // Frees the statements InsertNew keeps (at the end of a run, before the database closes).
    void ReleaseStatements();
    // Writes the item's row, only while it still holds the item's name.
    bool Update(const TaskItem* item);
    // Writes a query's result: only while the item's row still holds the item's name, so that
    // a list cleared and filled again meanwhile (by another process too) keeps its new rows.
    bool UpdateResult(const TaskItem* item);
    bool Delete(int id);
    // Deletes the row only while it still holds the name.
    bool Delete(int id, const QByteArray& name);
    // Runs the writes in one transaction under the database's write lock, unless another
    // connection (another process) committed since the rows were last read (SelectAll): then
    // nothing is written and false tells the caller to read the list again instead of writing
    // its stale copy over the other's changes.
    bool WriteUnlessChangedElsewhere(const std::function<void()>& writes);
    bool DeleteAll();
    // Deletes the rows that still hold their names (id and stored name) in one transaction,
    // unless another connection committed since the list was last read (`seenVersion`): false
    // then, or when the write failed, and nothing is deleted. Uses nothing of this object but
    // the database, so that it may run on another thread while the owner of this one goes on;
    // the database's lock keeps the two apart.
    // With `all`, the rows are every row the table held when it was read, and the table is
    // emptied in one step.
    bool DeleteUnlessChangedSince(qint64 seenVersion, std::vector<std::pair<int, QByteArray>> rows,
                                  bool all = false) const;
    // The data version the rows were last read at (see WriteUnlessChangedElsewhere).
    qint64 seenVersion() const { return m_seenVersion; }
    // The rows in the order of a column; with a limit, only the first that many.
    bool SelectAll(int position, bool ascending, TaskItem* item, int limit = -1);
    bool Next(TaskItem* item);
    void Close();
    // Every row, in the order SelectAll gives (the cursor is closed at the end).
    void ForEachRow(int position, bool ascending, const std::function<void(TaskItem&&)>& row);
    std::vector<std::unique_ptr<TaskItem>> LoadAll(int position, bool ascending);
    // The rows are being read now through another connection: later writes compare with what
    // this one sees at this moment.
    void noteRead() { m_seenVersion = dataVersion(); }

    // The statement texts, exposed so that their exact form can be checked.
    static QString createSql();
    static QString indexSql();
    static QString existsSql(const TaskItem& item);
    static QString insertSql(const TaskItem& item);
    static QString updateSql(const TaskItem& item);
    static QString updateResultSql(const TaskItem& item);
    // Writes the item's outcome and its reason; sameName: only while the row holds its name.
    static QString outcomeSql(const TaskItem& item, bool sameName);
    // Adds the outcome columns to a table made before them.
    static QStringList addColumnsSql();
    static QString selectAllSql(int position, bool ascending);
    static QString uniqueIndexSql();
    static QString existsBoundSql();
    // A fresh item (no results, numbers 0) has only its name, server and gui name bound.
    static QString insertBoundSql(bool fresh);

private:
    enum class NameIndex { Unknown, Unique, Plain };

    // A name of the current run, found again through its row: the hash picks the slot, the row
    // holds the name. Eight bytes, so that a million names take 16 MiB (a run into an empty
    // table numbers its rows from 1).
    struct RunName {
        quint32 hash = 0;
        quint32 rowId = 0;  // 0: an empty slot
    };

    bool readRow(TaskItem* item);
    void readEncoding();
    // Runs the writes in one transaction unless another connection committed since
    // `seenVersion`; writes that return false roll it back. Touches only the database.
    bool writeUnlessChangedSince(qint64 seenVersion, const std::function<bool()>& writes) const;
    static QString deleteRowSql(int id, const QByteArray& name);
    void addMissingColumns();
    // The caller holds the lock; true when written (or when the file has no outcome columns).
    bool writeOutcome(const TaskItem& item, bool sameName);
    qint64 dataVersion() const;
    // Whether the current run already stored the name, given in its stored (wide) form; the
    // caller holds the lock.
    bool runHolds(const QString& wideName, quint32 hash);
    // False when the row cannot be kept in the table (a row number beyond 32 bits).
    bool rememberRunName(quint32 hash, qint64 rowId);
    bool namesUnique();
    // Binds 8-bit text widened through the code page into wide, which must outlive the run of
    // the statement.
    static void bindNarrow(CppSQLite3Statement& st, int param, const QByteArray& text,
                           QString& wide);
    // Runs sql with the item's raw results bound to its one parameter; the caller holds the lock.
    // The number of rows changed, -1 on an error.
    int execWithResults(const QString& sql, const TaskItem& item);

    DDatabase& m_db;
    std::optional<DDatabaseLock> m_cursorLock;  // held while the cursor is open
    CppSQLite3Query m_cursor;
    CppSQLite3Statement m_existsStatement;
    CppSQLite3Statement m_insertStatement;
    CppSQLite3Statement m_insertFreshStatement;
    CppSQLite3Statement m_idExistsStatement;
    CppSQLite3Statement m_nameByIdStatement;
    // Open addressing, a power of two in size and at most half full.
    std::vector<RunName> m_runNames;
    size_t m_runCount = 0;
    std::atomic<bool> m_indexDeferred{false};
    NameIndex m_nameIndex = NameIndex::Unknown;
    // Reused for every row: the wide forms of the name and of the WHOIS server.
    QString m_wideName;
    QString m_wideServer;
    bool m_cursorOpen = false;
    bool m_hasOutcome = false;
    // The WHOIS server the last row read named: the rows of a zone share one copy of it.
    QByteArray m_lastServerSrc;
    bool m_lastServerShared = false;  // ASCII: the same bytes stored and narrowed
    bool m_utf16 = false;             // the file stores text as UTF-16
    bool m_encodingKnown = false;
    qint64 m_seenVersion = -1;  // data_version when the table was opened or its rows last read
};
