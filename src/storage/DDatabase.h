#pragma once

#include "CppSQLite3DB.h"
#include "CppSQLite3Exception.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <memory>

// The one database object. Every operation holds the re-entrant lock for its whole duration,
// turns a CppSQLite3Exception into an error code (0 on success) and returns a fallback value.
class DDatabase {
public:
    DDatabase();
    // Opens the file (creating it), switches it to write-ahead logging and sets the busy
    // time-out. A file that cannot be opened, or is not a database, leaves the connection
    // closed: every operation then reports 1000 and openError() says why.
    explicit DDatabase(const QString& path);
    ~DDatabase();
    DDatabase(const DDatabase&) = delete;
    DDatabase& operator=(const DDatabase&) = delete;

    bool open(const QString& path);
    // Opens an existing file for reading only (a data folder on a read-only mount).
    bool openReadOnly(const QString& path);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    QString openError() const { return m_openError; }

    bool TableExists(const QString& name, int* error = nullptr);
    int ExecDml(const QString& sql, int* error = nullptr);
    CppSQLite3Query ExecQuery(const QString& sql, int* error = nullptr);
    int ExecScalar(const QString& sql, int* error = nullptr);
    CppSQLite3Statement CompileStatement(const QString& sql, int* error = nullptr);
    qint64 LastRowId(int* error = nullptr);

    int BeginInsertTransaction(int* error = nullptr);
    int CommitInsertTransaction(int* error = nullptr);
    // True while a transaction is open on the connection.
    bool inTransaction();
    // During a long run of inserts: after a transaction of that many rows that kept missing the
    // page cache, the cache grows, so that the name index of a large table can stay in it.
    void adaptBulkCache(int rows);
    // At the end of the run the cache goes back to its normal size and returns its memory.
    void endBulkCache();
    // Frees SQLite's spare memory and gives the heap's free pages back to the system.
    void releaseMemory();

    // The first write that failed since the connection opened or clearWriteError(): why, in
    // SQLite's words; empty when every write went through. A refused duplicate is no failure.
    QString writeError() const;
    // The same test without the lock, for a loop that asks often.
    bool hasWriteError() const { return m_writeFailed.load(std::memory_order_relaxed); }
    void clearWriteError();
    void noteWriteError(const CppSQLite3Exception& e);

    static QString QuoteText(const QString& text);
    static QString QuoteAnsiText(const QByteArray& text);

    // Log pages after which the log is copied into the file (on a thread of its own).
    static constexpr int kCheckpointPages = 4096;
    void setCheckpointPages(int pages) { m_checkpointPages.store(pages); }

private:
    class Checkpointer;

    void releaseMemoryLocked();
    static int walCommitted(void* self, struct sqlite3* db, const char* name, int pages);
    friend class DDatabaseLock;

    template <typename Result, typename Work>
    Result guarded(int* error, Result fallback, Work work);

    CppSQLite3DB m_db;
    mutable QRecursiveMutex m_lock;
    std::unique_ptr<Checkpointer> m_checkpointer;  // started by the first large log
    std::atomic<int> m_checkpointPages{kCheckpointPages};
    QString m_path;
    QString m_openError;
    QString m_writeError;
    std::atomic<bool> m_writeFailed{false};
    int m_cacheKiB = 0;  // the page cache's size limit
};

// Holds the database's re-entrant lock while it lives: across a statement and the row id it
// made, or for the life of an open cursor.
class DDatabaseLock {
public:
    explicit DDatabaseLock(DDatabase& db) : m_db(db) { m_db.m_lock.lock(); }
    ~DDatabaseLock() { m_db.m_lock.unlock(); }
    DDatabaseLock(const DDatabaseLock&) = delete;
    DDatabaseLock& operator=(const DDatabaseLock&) = delete;

private:
    DDatabase& m_db;
};

// Keeps a long run of inserts inside transactions of bounded size and age, so that a crash
// loses at most the last fraction of a second and the database never sees a half write.
// Opens a transaction on the first row, commits when it is full or old enough, and commits what
// is left when finished or destroyed. When a transaction is already open (somebody else's bulk
// work) the rows simply join it.
class DInsertBatch {
public:
    explicit DInsertBatch(DDatabase& db, int maxRows = 50000, int maxAgeMs = 250);
    ~DInsertBatch();
    DInsertBatch(const DInsertBatch&) = delete;
    DInsertBatch& operator=(const DInsertBatch&) = delete;

    // Call before each row is written.
    void beforeRow();
    // Call after each row is written.
    void afterRow();
    void commit();
    // Commits an open transaction that has reached its age limit (for callers that pause).
    void commitIfOld();
    // Commits what is left and ends the run: the page cache goes back to its normal size.
    void finish();

private:
    DDatabase& m_db;
    int m_maxRows;
    int m_maxAgeMs;
    int m_rows = 0;
    bool m_open = false;
    bool m_bulk = false;
    QElapsedTimer m_age;
};
