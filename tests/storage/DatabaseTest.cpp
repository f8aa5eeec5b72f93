/*
 * Tests for DDatabase and the CppSQLite3 classes beneath it: opening a file and its settings,
 * error codes returned through out-parameters or thrown as CppSQLite3Exception, scalar conversion,
 * guards on queries and statements, moves, busy handling, the reentrant lock, text quoting,
 * batched insert transactions and copying the log into the file. Two helpers, scalarText and
 * codeOf, turn a query's first column or a thrown exception into plain values, so that tables of
 * cases can compare them. Most tests open a file of their own in a temporary folder, so no test
 * depends on another's data.
 */
#include "storage/CppSQLite3DB.h"
#include "storage/CppSQLite3Exception.h"
#include "storage/DDatabase.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

QString scalarText(DDatabase& db, const QString& sql) {
    int error = 0;
    CppSQLite3Query q = db.ExecQuery(sql, &error);
    return error == 0 && !q.Eof() ? q.GetStringField(0) : QString();
}

// Returns the code of a CppSQLite3Exception thrown by work, or 0 when work returns normally;
// exceptions of other types pass through and fail the test.
int codeOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode();
    }
    return 0;
}

}  // namespace

TEST(DatabaseTest, CreatesTheFileInUtf16WithWalAndTheBusyTimeout) {
    QTemporaryDir dir;
    // The folders "new/folder" do not exist yet, so opening must create them before the file
    // itself.
    const QString path = dir.filePath(u"new/folder/Orvandel.db"_s);
    DDatabase db(path);
    ASSERT_TRUE(db.isOpen()) << db.openError().toStdString();
    EXPECT_TRUE(QFile::exists(path));
    // SQLite reports the journal mode as lower-case "wal" and the busy timeout in milliseconds.
    EXPECT_EQ(scalarText(db, u"PRAGMA journal_mode;"_s), u"wal"_s);
    EXPECT_EQ(scalarText(db, u"PRAGMA busy_timeout;"_s), u"60000"_s);
    // The encoding reads back as UTF-16le or UTF-16be depending on byte order, so only the prefix
    // is compared.
    EXPECT_TRUE(scalarText(db, u"PRAGMA encoding;"_s).startsWith(u"UTF-16"_s));
}

TEST(DatabaseTest, ErrorCodesOfTheOperations) {
    TempDatabase t;
    DDatabase& db = t.db();
    db.ExecDml(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER);"_s);
    // Row 1 now exists, so a second insert with id 1 breaks the primary key.
    db.ExecDml(u"INSERT INTO t (id, name) VALUES (1, 'a');"_s);

    struct Case {
        const char* what;
        std::function<void(int*)> run;
        int code;
    };
    // The wrapper reports 1 for syntax, constraint, missing-table and compile failures alike, and
    // 1000 when ExecScalar finds no row.
    const Case cases[] = {
        {"syntax error", [&](int* e) { db.ExecDml(u"INSERT INTO"_s, e); }, 1},
        {"constraint broken",
         [&](int* e) { db.ExecDml(u"INSERT INTO t VALUES (1, 'b', 0);"_s, e); }, 1},
        {"NOT NULL broken", [&](int* e) { db.ExecDml(u"INSERT INTO t (n) VALUES (2);"_s, e); }, 1},
        {"query of a missing table", [&](int* e) { db.ExecQuery(u"SELECT * FROM none;"_s, e); }, 1},
        {"scalar without a row",
         [&](int* e) { db.ExecScalar(u"SELECT n FROM t WHERE id = 99;"_s, e); }, 1000},
        {"compile error", [&](int* e) { db.CompileStatement(u"UPDATE x SET"_s, e); }, 1},
        {"good statement", [&](int* e) { db.ExecDml(u"UPDATE t SET n = 5;"_s, e); }, 0},
        {"good scalar", [&](int* e) { db.ExecScalar(u"SELECT n FROM t;"_s, e); }, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 means a call that never writes the out-parameter fails even a case that
        // expects 0.
        int error = -1;
        c.run(&error);
        EXPECT_EQ(error, c.code) << c.what;
    }
    // A failure elsewhere does not leave its code behind.
    int error = -1;
    // The value 5 comes from the UPDATE in the "good statement" case.
    EXPECT_EQ(db.ExecScalar(u"SELECT n FROM t;"_s, &error), 5);
    EXPECT_EQ(error, 0);
}

TEST(DatabaseTest, ScalarReadsLeadingDigits) {
    TempDatabase t;
    struct Case {
        QString expression;
        int value;
    };
    // ExecScalar reads leading digits: '12abc' gives 12, ' +3' skips the blank and sign to give 3,
    // 2.9 stops at the point to give 2, NULL and 'abc' give 0, and 99999999999 is clamped to
    // INT_MAX; none of these sets an error.
    const Case cases[] = {
        {u"42"_s, 42},      {u"'12abc'"_s, 12}, {u"'-7'"_s, -7}, {u"' +3'"_s, 3},
        {u"NULL"_s, 0},     {u"'abc'"_s, 0},    {u"2.9"_s, 2},   {u"99999999999"_s, INT_MAX},
        {u"count(*)"_s, 1},
    };
    for (const Case& c : cases) {
        int error = -1;
        // Each case becomes a full statement, for example "SELECT '12abc';".
        EXPECT_EQ(t.db().ExecScalar(u"SELECT "_s + c.expression + u";"_s, &error), c.value)
            << c.expression.toStdString();
        EXPECT_EQ(error, 0);
    }
}

// A default-constructed DDatabase has no connection, and every operation writes 1000; TableExists
// still returns true in this state.
TEST(DatabaseTest, ClosedConnectionReportsLayerErrorEverywhere) {
    DDatabase db;
    int error = 0;
    EXPECT_TRUE(db.TableExists(u"domains"_s, &error));
    EXPECT_EQ(error, 1000);
    db.ExecDml(u"CREATE TABLE t (a);"_s, &error);
    EXPECT_EQ(error, 1000);
    EXPECT_FALSE(db.ExecQuery(u"SELECT 1;"_s, &error).hasStatement());
    EXPECT_EQ(error, 1000);
    db.ExecScalar(u"SELECT 1;"_s, &error);
    EXPECT_EQ(error, 1000);
    EXPECT_FALSE(db.CompileStatement(u"SELECT 1;"_s, &error).hasStatement());
    EXPECT_EQ(error, 1000);
    db.LastRowId(&error);
    EXPECT_EQ(error, 1000);
    db.BeginInsertTransaction(&error);
    EXPECT_EQ(error, 1000);
}

// Three ways to fail: a file of non-database bytes, a path whose parent "file" is a plain file so
// no folder can be made there, and a path that is the folder itself.
TEST(DatabaseTest, FileThatIsNotADatabaseOrCannotBeMadeIsNamedWithTheReason) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath(u"Orvandel.db"_s);
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 'x' bytes the engine cannot read as a database; the file must come through
        // unchanged.
        f.write(QByteArray(4096, 'x'));
    }
    QFile blocker(dir.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {garbage, u"not a database"_s},
        {dir.filePath(u"file/Orvandel.db"_s), u"folder"_s},
        {dir.path(), u"unable to open"_s},
    };
    for (const Case& c : cases) {
        DDatabase db(c.path);
        EXPECT_FALSE(db.isOpen()) << c.path.toStdString();
        // The path is compared in native separators, as openError shows it.
        EXPECT_TRUE(db.openError().contains(QDir::toNativeSeparators(c.path)))
            << db.openError().toStdString();
        EXPECT_TRUE(db.openError().contains(c.reason)) << db.openError().toStdString();
        int error = 0;
        // After a failed open, operations report 1000, just as they do on a connection that was
        // never opened.
        db.ExecScalar(u"SELECT 1;"_s, &error);
        EXPECT_EQ(error, 1000);
    }
    // The file that is not a database is left as it was.
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));
}

TEST(DatabaseTest, QueryReadsNullsAndChecksColumnIndexes) {
    TempDatabase t;
    t.db().ExecDml(u"CREATE TABLE t (a INTEGER, b TEXT, c BLOB);"_s);
    t.db().ExecDml(u"INSERT INTO t VALUES (NULL, NULL, NULL);"_s);
    int error = -1;
    CppSQLite3Query q = t.db().ExecQuery(u"SELECT a, b, c FROM t;"_s, &error);
    ASSERT_EQ(error, 0);
    EXPECT_FALSE(q.Eof());
    // 5 is SQLite's type code for NULL; the getters below return the default passed to them for a
    // NULL field.
    EXPECT_EQ(q.FieldDataType(0), 5);
    EXPECT_EQ(q.GetIntField(0, -3), -3);
    EXPECT_EQ(q.GetInt64Field(0, qint64(1) << 40), qint64(1) << 40);
    EXPECT_EQ(q.GetStringField(1, u"none"_s), u"none"_s);
    EXPECT_TRUE(q.GetBlobField(2).isEmpty());
    // With three columns, -1 and 3 both fall outside 0..2 and throw 1000.
    for (int field : {-1, 3}) {
        EXPECT_EQ(codeOf([&] { q.GetIntField(field); }), 1000) << field;
        EXPECT_EQ(codeOf([&] { q.GetStringField(field); }), 1000) << field;
        EXPECT_EQ(codeOf([&] { q.FieldDataType(field); }), 1000) << field;
    }
    q.NextRow();
    EXPECT_TRUE(q.Eof());
    q.Finalize();
    // After Finalize the query holds no statement, so even Eof throws.
    EXPECT_EQ(codeOf([&] { q.Eof(); }), 1000);
    EXPECT_EQ(codeOf([&] { q.NextRow(); }), 1000);

    // A default statement has nothing compiled; binding or executing it throws 1000.
    CppSQLite3Statement none;
    EXPECT_EQ(codeOf([&] { none.BindBlob(1, "x", 1); }), 1000);
    EXPECT_EQ(codeOf([&] { none.ExecDml(); }), 1000);
}

TEST(DatabaseTest, MovingAQueryLeavesTheSourceEmpty) {
    TempDatabase t;
    CppSQLite3Query a = t.db().ExecQuery(u"SELECT 1;"_s);
    CppSQLite3Query b = t.db().ExecQuery(u"SELECT 2;"_s);
    // Move-assigning into b, which already holds a statement, leaves a without one and b running
    // a's query, so it yields 1.
    b = std::move(a);
    EXPECT_FALSE(a.hasStatement());
    EXPECT_EQ(b.GetIntField(0), 1);
}

TEST(DatabaseTest, StatementBindsBlobsAndCountsChangedRows) {
    TempDatabase t;
    t.db().ExecDml(u"CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB);"_s);
    t.db().ExecDml(u"INSERT INTO t (b) VALUES (NULL), (NULL), (NULL);"_s);
    int error = -1;
    CppSQLite3Statement s = t.db().CompileStatement(u"UPDATE t SET b = ? WHERE id < 3;"_s, &error);
    ASSERT_EQ(error, 0);
    // Three bytes with a NUL in the middle; the explicit length keeps all three.
    QByteArray bytes("a\0b", 3);
    s.BindBlob(1, bytes.constData(), bytes.size());
    bytes.fill('z');  // the library took its own copy
    // Only ids 1 and 2 match "id < 3", so two rows changed.
    EXPECT_EQ(s.ExecDml(), 2);
    s.Finalize();
    CppSQLite3Query q = t.db().ExecQuery(u"SELECT b FROM t WHERE id = 1;"_s);
    EXPECT_EQ(q.GetBlobField(0), QByteArray("a\0b", 3));
    // Once finalized, the statement refuses binds with 1000.
    EXPECT_EQ(codeOf([&] { s.BindBlob(1, "x", 1); }), 1000);
}

TEST(DatabaseTest, BusyDatabaseAfterTheTimeoutIsNotASuccess) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Orvandel.db"_s);
    CppSQLite3DB holder;
    holder.Open(path);
    holder.ExecDml(u"CREATE TABLE t (a);"_s);
    CppSQLite3DB other;
    other.Open(path);
    // The second connection waits at most 50 ms for a lock before giving up.
    other.setBusyTimeout(50);
    holder.ExecDml(u"BEGIN EXCLUSIVE;"_s);
    // Masking with 0xff keeps the primary result code of a possibly extended code; 5 is
    // SQLITE_BUSY, so the insert must fail rather than report success.
    EXPECT_EQ(codeOf([&] { other.ExecDml(u"INSERT INTO t VALUES (1);"_s); }) & 0xff, 5);
    holder.ExecDml(u"COMMIT;"_s);
    EXPECT_EQ(codeOf([&] { other.ExecDml(u"INSERT INTO t VALUES (1);"_s); }), 0);
}

TEST(DatabaseTest, LockIsReentrantAndHeldAcrossThreads) {
    TempDatabase t;
    DDatabase& db = t.db();
    // Kept on the heap so the test can release the lock at a chosen moment with reset.
    auto lock = std::make_unique<DDatabaseLock>(db);
    int error = -1;
    // The same thread runs operations while it holds the lock.
    EXPECT_EQ(db.ExecScalar(u"SELECT 3;"_s, &error), 3);
    EXPECT_EQ(error, 0);

    std::atomic<bool> done = false;
    std::thread other([&] {
        db.ExecScalar(u"SELECT 1;"_s);
        done = true;
    });
    // 150 ms gives the other thread time to reach the lock; if done is still false, it is blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done) << "another thread ran while the lock was held";
    // Releasing the lock lets the blocked thread finish, so join returns and done becomes true.
    lock.reset();
    other.join();
    EXPECT_TRUE(done);
}

// QuoteText and QuoteAnsiText (which takes UTF-8 bytes) must agree on every case: each single
// quote is doubled, while double quotes, percent signs, backslashes and non-ASCII text stay as
// they are.
TEST(DatabaseTest, QuotingDoublesSingleQuotesAndDropsNul) {
    struct Case {
        QString text;
        QString quoted;
    };
    const Case cases[] = {
        {QString(), u""_s},
        {u""_s, u""_s},
        {u"it's"_s, u"it''s"_s},
        {u"''"_s, u"''''"_s},
        {u"a\"b%s\\"_s, u"a\"b%s\\"_s},
        {u"\u00e9'\u4e2d"_s, u"\u00e9''\u4e2d"_s},
        // A NUL would end the statement's text: it is left out.
        {QString::fromUtf16(u"A\0B'", 4), u"AB''"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DDatabase::QuoteText(c.text), c.quoted) << c.text.toStdString();
        EXPECT_EQ(DDatabase::QuoteAnsiText(c.text.toUtf8()), c.quoted) << c.text.toStdString();
    }
    // A null QString still quotes to an empty string that is not null.
    EXPECT_FALSE(DDatabase::QuoteText(QString()).isNull());
}

TEST(DatabaseTest, InsertBatchCommitsInBoundedTransactions) {
    TempDatabase t;
    t.db().ExecDml(u"CREATE TABLE t (a);"_s);
    auto visible = [&] {
        DDatabase reader(t.path());
        return reader.ExecScalar(u"SELECT count(*) FROM t;"_s);
    };
    {
        // Rows commit in groups of 3. After the fourth row (i == 3) a reader sees 3, with the
        // fourth still in an open transaction; after seven rows it sees 6, and the seventh commits
        // when the batch is destroyed.
        DInsertBatch batch(t.db(), 3, 60000);
        for (int i = 0; i < 7; ++i) {
            batch.beforeRow();
            EXPECT_TRUE(t.db().inTransaction());
            t.db().ExecDml(u"INSERT INTO t VALUES (1);"_s);
            batch.afterRow();
            if (i == 3) {
                EXPECT_EQ(visible(), 3);
            }
        }
        EXPECT_EQ(visible(), 6);
    }
    EXPECT_FALSE(t.db().inTransaction());
    EXPECT_EQ(visible(), 7);
}

// Once the log holds enough pages, its pages reach the database file while the connection goes
// on writing (SQLite itself would only copy them at the end, when the file is closed); a writer
// that never pauses still keeps the log short, and a close leaves every row in the file.
TEST(DatabaseTest, LogIsCopiedIntoTheFileWhileTheWriterGoesOn) {
    TempDatabase t;
    DDatabase& db = t.db();
    // Copying starts once the log holds 16 pages. Then 40 commits of 8 rows of 64 KiB make 20 MiB
    // and 320 rows; the log must stay under 8 MiB and the file must grow by at least 10 MiB.
    db.setCheckpointPages(16);
    db.ExecDml(u"CREATE TABLE t (a BLOB);"_s);
    // The size after CREATE is the baseline, so the growth counts only copied row data.
    const qint64 before = QFileInfo(t.path()).size();
    const QString log = t.path() + u"-wal"_s;
    const QString row = u"INSERT INTO t VALUES (zeroblob(65536));"_s;
    qint64 longestLog = 0;
    // 20 MiB of rows in transactions of half a megabyte (32 pages), one straight after another.
    for (int commit = 0; commit < 40; ++commit) {
        db.BeginInsertTransaction();
        for (int i = 0; i < 8; ++i)
            db.ExecDml(row);
        db.CommitInsertTransaction();
        longestLog = std::max(longestLog, QFileInfo(log).size());
    }
    EXPECT_LT(longestLog, 8 * 1024 * 1024);
    // At least half of them in the file within a generous wait.
    QElapsedTimer waited;
    waited.start();
    // Polls every 10 ms for up to 20 s until 10 MiB have reached the file.
    while (QFileInfo(t.path()).size() - before < 10 * 1024 * 1024 && waited.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(QFileInfo(t.path()).size() - before, 10 * 1024 * 1024);
    // After close, a new connection must count every one of the 320 rows.
    db.close();
    DDatabase reader(t.path());
    EXPECT_EQ(reader.ExecScalar(u"SELECT count(*) FROM t;"_s), 320);
}
