#include "DDatabase.h"

#include "base/AnsiText.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include "base/LogCategories.h"

#include <malloc.h>
#include <sqlite3.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A generation run adds rows at the end of the table and index entries in runs of neighbouring
// names, which a few megabytes of cache serve. Names in scattered order touch pages all over
// the name index instead, and every page that is not in the cache costs a read and, once
// changed, another write to the log: when a run keeps missing the cache, the cache doubles, up
// to 192 MiB (the name index of about two million rows), and goes back to its size after the
// run.
constexpr int kCacheKiB = 8192;
constexpr int kBulkCacheMaxKiB = 196608;

}  // namespace

// Copies the log into the database file whenever it is woken, through a connection of its
// own. A passive copy never waits for the writer nor holds it up; what it could not copy yet
// the next wake-up takes.
class DDatabase::Checkpointer {
public:
    explicit Checkpointer(const QByteArray& path) : m_path(path), m_thread([this] { run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    void wake() {
        {
            std::lock_guard lock(m_mutex);
            m_pending = true;
        }
        m_wake.notify_one();
    }
    // The thread's connection could not be opened: nothing is copied here.
    bool failed() const { return m_failed.load(); }

private:
    void run() {
        sqlite3* db = nullptr;
        // The file as it is: a file removed meanwhile is not made again, empty.
        if (sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            qCWarning(lcDatabase) << "log copy connection failed" << sqlite3_errcode(db);
            sqlite3_close(db);
            db = nullptr;
            m_failed.store(true);
        }
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (m_stop)
                break;
            m_pending = false;
            lock.unlock();
            if (db) {
                // A connection that has read nothing yet does not know the file keeps a log,
                // and its checkpoint would do nothing.
                sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
                const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                         nullptr, nullptr);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                    qCDebug(lcDatabase) << "log copy failed" << rc;
            }
        }
        sqlite3_close(db);
    }

    const QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;  // last: it starts once the rest is in place
};

int DDatabase::walCommitted(void* self, sqlite3* db, const char* name, int pages) {
    // Called on the committing thread, inside the database lock.
    auto* database = static_cast<DDatabase*>(self);
    const int threshold = database->m_checkpointPages.load();
    if (pages < threshold)
        return SQLITE_OK;
    if (!database->m_checkpointer)
        database->m_checkpointer =
            std::make_unique<Checkpointer>(QByteArray(sqlite3_db_filename(db, name)));
    if (pages >= 2 * threshold || database->m_checkpointer->failed()) {
        // The log starts again from its beginning only at a write that finds every page of it
        // in the file, which a writer that never pauses does not meet while the thread copies
        // behind it: the log would grow as long as the whole run. The writer copies the rest
        // itself now and then (the thread has done most of it), and all of it when the thread
        // has no connection.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else {
        database->m_checkpointer->wake();
    }
    return SQLITE_OK;
}

// Silent by default: callers report what matters through error codes and openError().

DDatabase::DDatabase() = default;

DDatabase::DDatabase(const QString& path) {
    open(path);
}

DDatabase::~DDatabase() {
    close();
}

bool DDatabase::openReadOnly(const QString& path) {
    QMutexLocker lock(&m_lock);
    close();
    m_path = path;
    m_openError.clear();
    const QFileInfo info(path);
    try {
        m_db.OpenReadOnly(path, !QFileInfo(info.absolutePath()).isWritable());
        // Reads the header, so that a file that is not a database fails here.
        m_db.ExecScalar(u"SELECT COUNT(*) FROM sqlite_master;"_s);
    } catch (const CppSQLite3Exception& e) {
        m_openError = u"Cannot open the database %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                               e.errorMessage());
        try {
            m_db.Close();
        } catch (const CppSQLite3Exception&) {
        }
        return false;
    }
    return true;
}

bool DDatabase::open(const QString& path) {
    QMutexLocker lock(&m_lock);
    close();
    m_path = path;
    m_openError.clear();
    m_writeError.clear();
    m_writeFailed.store(false, std::memory_order_relaxed);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath())) {
        m_openError = u"Cannot open the database %1: the folder cannot be created."_s.arg(
            QDir::toNativeSeparators(path));
        return false;
    }
    try {
        m_db.Open(path);
        // Larger pages for a new file: a run of candidates writes a quarter as many log frames,
        // each one system call. A file that exists keeps its page size.
        m_db.ExecDml(u"PRAGMA page_size=16384;"_s);
        // The journal mode reads the file header, so a file that is not a database fails here
        // rather than later in the middle of the run.
        CppSQLite3Query mode = m_db.ExecQuery(u"PRAGMA journal_mode=WAL;"_s);
        mode.Finalize();
        m_db.ExecDml(u"PRAGMA synchronous=NORMAL;"_s);
        // A small page cache between runs of inserts (see setBulkCache). No memory map: pages
        // read through it stay resident and bought no speed with the larger pages.
        m_db.ExecDml(u"PRAGMA cache_size=-%1;"_s.arg(kCacheKiB));
        m_cacheKiB = kCacheKiB;
        // The log is copied into the file every 4096 pages (64 MiB with the larger pages), by
        // another connection on a thread of its own: the copy ends with a wait for the disk,
        // which a long run of inserts would otherwise pay at every 64 MiB. This replaces
        // SQLite's own checkpoint at commit.
        sqlite3_wal_hook(m_db.handle(), &DDatabase::walCommitted, this);
        m_db.ExecDml(u"PRAGMA journal_size_limit=67108864;"_s);
    } catch (const CppSQLite3Exception& e) {
        m_openError = u"Cannot open the database %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                               e.errorMessage());
        qCWarning(lcDatabase) << m_openError;
        try {
            m_db.Close();
        } catch (const CppSQLite3Exception&) {
        }
        return false;
    }
    return true;
}

void DDatabase::close() {
    QMutexLocker lock(&m_lock);
    // Stopped first: closing the last connection copies what is left of the log itself.
    m_checkpointer.reset();
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception& e) {
        qCWarning(lcDatabase) << "close failed" << e.errorCode();
    }
}

bool DDatabase::isOpen() const {
    QMutexLocker lock(&m_lock);
    return m_db.isOpen();
}

template <typename Result, typename Work>
Result DDatabase::guarded(int* error, Result fallback, Work work) {
    QMutexLocker lock(&m_lock);
    if (error)
        *error = 0;
    try {
        return work();
    } catch (const CppSQLite3Exception& e) {
        if (error)
            *error = e.errorCode();
        qCDebug(lcDatabase) << "error" << e.errorCode() << e.errorMessage();
        return fallback;
    }
}

bool DDatabase::TableExists(const QString& name, int* error) {
    return guarded(error, true, [&] { return m_db.TableExists(name); });
}

int DDatabase::ExecDml(const QString& sql, int* error) {
    return guarded(error, 0, [&] {
        try {
            return m_db.ExecDml(sql);
        } catch (const CppSQLite3Exception& e) {
            noteWriteError(e);
            throw;
        }
    });
}

QString DDatabase::writeError() const {
    QMutexLocker lock(&m_lock);
    return m_writeError;
}

void DDatabase::clearWriteError() {
    QMutexLocker lock(&m_lock);
    m_writeError.clear();
    m_writeFailed.store(false, std::memory_order_relaxed);
}

void DDatabase::noteWriteError(const CppSQLite3Exception& e) {
    // A constraint refuses a row on purpose (a known name, an index that cannot be unique).
    if ((e.errorCode() & 0xff) == SQLITE_CONSTRAINT)
        return;
    QMutexLocker lock(&m_lock);
    m_writeFailed.store(true, std::memory_order_relaxed);
    if (m_writeError.isEmpty())
        m_writeError =
            e.errorMessage().isEmpty() ? u"error %1"_s.arg(e.errorCode()) : e.errorMessage();
}

CppSQLite3Query DDatabase::ExecQuery(const QString& sql, int* error) {
    QMutexLocker lock(&m_lock);
    if (error)
        *error = 0;
    try {
        return m_db.ExecQuery(sql);
    } catch (const CppSQLite3Exception& e) {
        if (error)
            *error = e.errorCode();
        return CppSQLite3Query();
    }
}

int DDatabase::ExecScalar(const QString& sql, int* error) {
    return guarded(error, 0, [&] { return m_db.ExecScalar(sql); });
}

CppSQLite3Statement DDatabase::CompileStatement(const QString& sql, int* error) {
    QMutexLocker lock(&m_lock);
    if (error)
        *error = 0;
    try {
        return m_db.CompileStatement(sql);
    } catch (const CppSQLite3Exception& e) {
        if (error)
            *error = e.errorCode();
        return CppSQLite3Statement();
    }
}

qint64 DDatabase::LastRowId(int* error) {
    return guarded(error, qint64(0), [&] { return m_db.LastRowId(); });
}

int DDatabase::BeginInsertTransaction(int* error) {
    return ExecDml(u"BEGIN EXCLUSIVE TRANSACTION datainsertion;"_s, error);
}

int DDatabase::CommitInsertTransaction(int* error) {
    return ExecDml(u"COMMIT TRANSACTION datainsertion;"_s, error);
}

bool DDatabase::inTransaction() {
    QMutexLocker lock(&m_lock);
    return m_db.isOpen() && sqlite3_get_autocommit(m_db.handle()) == 0;
}

void DDatabase::adaptBulkCache(int rows) {
    QMutexLocker lock(&m_lock);
    if (!m_db.isOpen() || rows <= 0 || m_cacheKiB <= 0)
        return;
    int misses = 0;
    int highwater = 0;
    sqlite3_db_status(m_db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highwater, 1);
    // Appending touches a fresh page every few hundred rows; scattered names miss about once a
    // row while the cache is too small for the index.
    if (misses * 8 < rows || m_cacheKiB >= kBulkCacheMaxKiB)
        return;
    const int size = std::min(m_cacheKiB * 2, kBulkCacheMaxKiB);
    try {
        m_db.ExecDml(u"PRAGMA cache_size=-%1;"_s.arg(size));
        m_cacheKiB = size;
    } catch (const CppSQLite3Exception& e) {
        qCDebug(lcDatabase) << "cache size not changed" << e.errorCode();
    }
}

void DDatabase::endBulkCache() {
    QMutexLocker lock(&m_lock);
    if (!m_db.isOpen())
        return;
    int misses = 0;
    int highwater = 0;
    sqlite3_db_status(m_db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highwater, 1);
    if (m_cacheKiB <= kCacheKiB)
        return;
    try {
        m_db.ExecDml(u"PRAGMA cache_size=-%1;"_s.arg(kCacheKiB));
        m_cacheKiB = kCacheKiB;
    } catch (const CppSQLite3Exception& e) {
        qCDebug(lcDatabase) << "cache size not changed" << e.errorCode();
        return;
    }
    // The pages beyond the normal size are freed.
    releaseMemoryLocked();
}

void DDatabase::releaseMemory() {
    QMutexLocker lock(&m_lock);
    if (m_db.isOpen())
        releaseMemoryLocked();
}

void DDatabase::releaseMemoryLocked() {
    try {
        m_db.ExecDml(u"PRAGMA shrink_memory;"_s);
    } catch (const CppSQLite3Exception& e) {
        qCDebug(lcDatabase) << "memory not shrunk" << e.errorCode();
    }
    // The heap gives the freed memory back: it was taken among the items the run added, so it
    // would keep most of it.
    malloc_trim(0);
}

QString DDatabase::QuoteText(const QString& text) {
    if (text.isNull())
        return QString(u""_s);
    QString quoted = text;
    quoted.replace(u'\'', u"''"_s);
    // SQL text ends at a NUL: one inside a value (a server's field) would cut the statement.
    quoted.remove(QChar(u'\0'));
    return quoted;
}

QString DDatabase::QuoteAnsiText(const QByteArray& text) {
    if (text.isEmpty())
        return QString(u""_s);
    QByteArray quoted = text;
    quoted.replace('\'', "''");
    quoted.replace(QByteArrayView("\0", 1), QByteArrayView());
    return Ansi::toWide(quoted);
}

// ---- DInsertBatch ---------------------------------------------------------------------------

DInsertBatch::DInsertBatch(DDatabase& db, int maxRows, int maxAgeMs)
    : m_db(db), m_maxRows(maxRows), m_maxAgeMs(maxAgeMs) {}

DInsertBatch::~DInsertBatch() {
    finish();
}

void DInsertBatch::beforeRow() {
    if (m_open || m_db.inTransaction())
        return;
    int error = 0;
    if (!m_bulk) {
        // Counts the cache misses of this run from here.
        m_db.endBulkCache();
        m_bulk = true;
    }
    m_db.BeginInsertTransaction(&error);
    m_open = error == 0;
    m_rows = 0;
    m_age.start();
}

void DInsertBatch::afterRow() {
    if (!m_open)
        return;
    ++m_rows;
    // The clock is read every 64 rows: well inside the age limit, and a row costs less.
    if (m_rows >= m_maxRows || (m_rows % 64 == 0 && m_age.elapsed() >= m_maxAgeMs))
        commit();
}

void DInsertBatch::commit() {
    if (!m_open)
        return;
    int error = 0;
    m_db.CommitInsertTransaction(&error);
    m_db.adaptBulkCache(m_rows);
    // A commit that failed (a busy file) leaves the transaction open on the connection: keep
    // owning it, so that the next commit, at the latest the final one, writes its rows.
    if (error != 0 && m_db.inTransaction())
        return;
    m_open = false;
    m_rows = 0;
}

void DInsertBatch::finish() {
    commit();
    if (m_bulk && !m_open) {
        m_db.endBulkCache();
        m_bulk = false;
    }
}

void DInsertBatch::commitIfOld() {
    if (m_open && m_age.elapsed() >= m_maxAgeMs)
        commit();
}
