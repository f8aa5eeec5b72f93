/*
 * Checks DActiveTaskTable, the stored list of domain task items. It covers the exact SQL the table
 * generates, with quotes doubled and raw data bound as a parameter; creating the table and its
 * unique name index only on first start; and rows that survive the round trip in both UTF-16 and
 * UTF-8 database files. It also covers how raw data is stored and read, the rules for exists,
 * insert, update and delete, and SelectAll ordering by column position. Last, it checks that a
 * cursor opened by SelectAll holds the database lock for other threads until Close or the last
 * row. candidate() and fullItem() build the items, and TempDatabase supplies a fresh database.
 */
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/SqlTrace.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// A minimal item. The display name defaults to the domain name read as Latin-1, and the id is left
// unset.
TaskItem candidate(const QByteArray& name, const QString& gui = {}) {
    TaskItem item;
    item.domain_name = name;
    item.gui_name = gui.isEmpty() ? QString::fromLatin1(name) : gui;
    item.whois_server_src = "whois.example";
    return item;
}

// Every text field holds a single quote, so generated SQL must double it. last_checked needs more
// than 32 bits, and the display name has a non-ASCII letter.
TaskItem fullItem() {
    TaskItem item = candidate("it's.com", u"It's \u00e9 Shop"_s);
    item.id = 7;
    item.is_registered = 1;
    item.is_checked = 0;
    // (1 << 31) + 5 = 2147483653, the number expected in the SQL below.
    item.last_checked = (qint64(1) << 31) + 5;
    item.whois_server_src = "who'is.src";
    TaskItemResults& r = item.mutableResults();
    r.registrar = "O'Brien Registrar, Inc.";
    r.whois_server = "whois.o'brien";
    r.referal_url = "http://o'brien/";
    // Shaped like an SQL value list. Doubling its quotes must keep it one literal.
    r.status = "ok', 'locked";
    r.date_update = "u'1";
    r.date_create = "c'2";
    r.date_expire = "e'3";
    r.rank_google = "g'";
    r.rank_alexa = "a'";
    r.rank_altavista = "v'";
    r.rank_alltheweb = "w'";
    r.raw_data = "Domain Name: IT'S.COM\r\n";
    return item;
}

// The table name is spelled "active_task_iems", as in the schema, and every query must use that
// spelling.
int count(DDatabase& db) {
    return db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
}

}  // namespace

TEST(ActiveTaskTableTest, StatementTextsAreExact) {
    EXPECT_EQ(DActiveTaskTable::createSql(),
              u"CREATE TABLE active_task_iems (id INTEGER PRIMARY KEY,domain_name TEXT,"
              u"is_registered INTEGER,registrar TEXT,whois_server TEXT,whois_server_src TEXT,"
              u"referal_url TEXT,status TEXT,date_update TEXT,date_create TEXT,date_expire TEXT,"
              u"last_checked INTEGER,gui_name TEXT,is_checked INTEGER,raw_data BLOB,"
              u"rank_google TEXT,rank_alexa TEXT,rank_altavista TEXT,rank_alltheweb TEXT);"_s);

    const TaskItem item = fullItem();
    // Exists matches a row by id or by domain name.
    EXPECT_EQ(
        DActiveTaskTable::existsSql(item),
        u"SELECT COUNT(*) FROM active_task_iems WHERE (id=7) OR (domain_name='it''s.com');"_s);
    // Every field is inlined with doubled quotes except raw_data, which is bound through "?".
    EXPECT_EQ(
        DActiveTaskTable::insertSql(item),
        u"INSERT INTO active_task_iems (domain_name, is_registered, registrar, whois_server, "
        u"whois_server_src, referal_url, status, date_update, date_create, date_expire, "
        u"rank_google, rank_alexa, rank_altavista, rank_alltheweb, last_checked, gui_name, "
        u"is_checked, raw_data)VALUES ('it''s.com', 1, 'O''Brien Registrar, Inc.', "
        u"'whois.o''brien', 'who''is.src', 'http://o''brien/', 'ok'', ''locked', 'u''1', "
        u"'c''2', 'e''3', 'g''', 'a''', 'v''', 'w''', 2147483653, 'It''s \u00e9 Shop', 0, ?)"_s);
    // The row is chosen by id alone, and raw_data is again bound.
    EXPECT_EQ(DActiveTaskTable::updateSql(item),
              u"UPDATE active_task_iems SET domain_name='it''s.com', is_registered=1, "
              u"registrar='O''Brien Registrar, Inc.', whois_server='whois.o''brien', "
              u"whois_server_src='who''is.src', referal_url='http://o''brien/', "
              u"status='ok'', ''locked', date_update='u''1', date_create='c''2',"
              u"date_expire='e''3', last_checked=2147483653, gui_name='It''s \u00e9 Shop', "
              u"is_checked=0, rank_google='g''', rank_alexa='a''', rank_altavista='v''', "
              u"rank_alltheweb='w''', raw_data=? WHERE id=7;"_s);
    // Position 12 in the column list (id is 0) is gui_name, so it sorts by display name. Position
    // 0 sorts by id.
    EXPECT_EQ(DActiveTaskTable::selectAllSql(12, true),
              u"SELECT * FROM active_task_iems ORDER BY gui_name ASC;"_s);
    EXPECT_EQ(DActiveTaskTable::selectAllSql(0, false),
              u"SELECT * FROM active_task_iems ORDER BY id DESC;"_s);
}

TEST(ActiveTaskTableTest, FirstStartCreatesTheTableAndTheNameIndex) {
    TempDatabase t;
    // Captures the statements run while it lives. take() hands them over and starts afresh, so the
    // second take below sees only the second start.
    SqlTrace trace;
    DActiveTaskTable table(t.db());
    const QStringList sql = trace.take();
    EXPECT_TRUE(sql.contains(DActiveTaskTable::createSql()));
    EXPECT_TRUE(
        sql.contains(u"CREATE UNIQUE INDEX IF NOT EXISTS active_task_iems_domain_name_unique ON "
                     u"active_task_iems (domain_name);"_s));

    QStringList columns;
    // Field 1 of SQLite's table_info rows is the column name.
    CppSQLite3Query q = t.db().ExecQuery(u"PRAGMA table_info(active_task_iems);"_s);
    for (; !q.Eof(); q.NextRow())
        columns << q.GetStringField(1);
    EXPECT_EQ(columns, DActiveTaskTable::columnNames());
    // Exactly one index on the table mentions domain_name.
    EXPECT_EQ(t.db().ExecScalar(u"SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                                u"tbl_name='active_task_iems' AND sql LIKE '%domain_name%';"_s),
              1);

    // A second start creates nothing.
    DActiveTaskTable again(t.db());
    // Nothing beginning with CREATE may run when the table already exists.
    for (const QString& s : trace.take())
        EXPECT_FALSE(s.startsWith(u"CREATE"_s)) << s.toStdString();
}

TEST(ActiveTaskTableTest, EveryFieldSurvivesTheRoundTrip) {
    // The program's files store text as UTF-16; a file made by another tool may use UTF-8. Rows
    // read the same from both, non-ASCII included.
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 file" : "UTF-16 file");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orvandel.db"_s);
        if (utf8) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, "PRAGMA encoding='UTF-8'; CREATE TABLE made(x);", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(raw);
        }
        DDatabase db(path);
        ASSERT_TRUE(db.isOpen());
        // An existing file keeps its encoding, while a new one opened by DDatabase is UTF-16le.
        EXPECT_EQ(db.ExecQuery(u"PRAGMA encoding;"_s).GetStringField(0),
                  utf8 ? u"UTF-8"_s : u"UTF-16le"_s);
        DActiveTaskTable table(db);
        TaskItem item = fullItem();
        // An id of -1 lets Insert assign a new id, checked below to be positive.
        item.id = -1;
        item.mutableResults().status = u"ok \u00e9t\u00e9"_s.toLocal8Bit();
        ASSERT_TRUE(table.Insert(&item));
        EXPECT_GT(item.id, 0);

        TaskItem read;
        // check_flags is not a table column. Its value set here must come through the select
        // untouched.
        read.check_flags = 0x42;
        // SelectAll fills the item from the first row and leaves the cursor open for Next.
        ASSERT_TRUE(table.SelectAll(12, true, &read));
        EXPECT_EQ(read.id, item.id);
        EXPECT_EQ(read.domain_name, item.domain_name);
        EXPECT_EQ(read.gui_name, item.gui_name);
        EXPECT_EQ(read.whois_server_src, item.whois_server_src);
        EXPECT_EQ(read.is_registered, 1);
        EXPECT_EQ(read.last_checked, (qint64(1) << 31) + 5);
        EXPECT_EQ(read.results(), item.results());
        EXPECT_EQ(read.check_flags, 0x42u);
        // Only one row was inserted, so there is no next row.
        EXPECT_FALSE(table.Next(&read));

        // An update rewrites every field, 64-bit time included.
        item.last_checked = qint64(1) << 40;
        item.mutableResults().registrar = "Other ''' Registrar";
        item.gui_name = u"\u4e2d'"_s;
        ASSERT_TRUE(table.Update(&item));
        ASSERT_TRUE(table.SelectAll(0, true, &read));
        // The cursor is closed before the database and directory go out of scope at the end of the
        // pass.
        table.Close();
        EXPECT_EQ(read.last_checked, qint64(1) << 40);
        EXPECT_EQ(read.results().registrar, "Other ''' Registrar");
        EXPECT_EQ(read.gui_name, u"\u4e2d'"_s);
    }
}

TEST(ActiveTaskTableTest, RawDataIsABlobReadUpToTheFirstZero) {
    TempDatabase t;
    DActiveTaskTable table(t.db());
    struct Case {
        QByteArray stored;
        QByteArray read;
    };
    // Empty data; data with a zero byte after "a"; and bytes outside ASCII.
    const Case cases[] = {
        {QByteArray(), QByteArray()},
        {QByteArray("a\0b", 3), QByteArray("a")},
        {QByteArray("\xff\x01", 2), QByteArray("\xff\x01", 2)},
    };
    for (const Case& c : cases) {
        // The rows are cleared between cases because the unique name index would refuse a second
        // "raw.com".
        table.DeleteAll();
        TaskItem item = candidate("raw.com");
        item.mutableResults().raw_data = c.stored;
        ASSERT_TRUE(table.Insert(&item));
        // The stored blob keeps its full length, bytes after a zero included: the cut happens only
        // on reading.
        EXPECT_EQ(
            t.db().ExecScalar(u"SELECT typeof(raw_data) = 'blob' AND length(raw_data) = "_s +
                              QString::number(c.stored.size()) + u" FROM active_task_iems;"_s),
            1);
        TaskItem read;
        ASSERT_TRUE(table.SelectAll(0, true, &read));
        table.Close();
        EXPECT_EQ(read.results().raw_data, c.read);
    }
    // A NULL blob reads as empty.
    t.db().ExecDml(u"UPDATE active_task_iems SET raw_data = NULL, registrar = NULL;"_s);
    // Starting from fullItem, where both fields are non-empty, proves that reading NULL clears
    // them rather than leaving old values.
    TaskItem read = fullItem();
    ASSERT_TRUE(table.SelectAll(0, true, &read));
    table.Close();
    EXPECT_TRUE(read.results().raw_data.isEmpty());
    EXPECT_TRUE(read.results().registrar.isEmpty());
}

// A NUL in a server's field ends SQL text: the field is stored without it rather than the
// statement being cut and the result lost.
TEST(ActiveTaskTableTest, AResultWithANulInAFieldIsStored) {
    TempDatabase t;
    DActiveTaskTable table(t.db());
    TaskItem item = candidate("nul.com");
    // The row must exist before UpdateResult, which changes an existing row.
    ASSERT_TRUE(table.Insert(&item));
    item.is_registered = 1;
    item.last_checked = 7;
    item.mutableResults().registrar = QByteArray("A\0B", 3);
    item.mutableResults().status = QByteArray("ok\0", 3);
    ASSERT_TRUE(table.UpdateResult(&item));
    TaskItem read;
    ASSERT_TRUE(table.SelectAll(0, true, &read));
    table.Close();
    EXPECT_EQ(read.is_registered, 1);
    EXPECT_EQ(read.last_checked, 7);
    // "A\0B" comes back as "AB": the zero byte is dropped, and the text after it is kept.
    EXPECT_EQ(read.results().registrar, "AB");
    EXPECT_EQ(read.results().status, "ok");
}

TEST(ActiveTaskTableTest, ExistsInsertUpdateAndDelete) {
    TempDatabase t;
    DActiveTaskTable table(t.db());
    TaskItem a = candidate("a.com");
    // A name not yet stored is not found, and null items are refused by Exists, Insert and Update
    // alike.
    EXPECT_FALSE(table.Exists(&a));
    EXPECT_FALSE(table.Exists(nullptr));
    EXPECT_FALSE(table.Insert(nullptr));
    EXPECT_FALSE(table.Update(nullptr));
    ASSERT_TRUE(table.Insert(&a));
    EXPECT_TRUE(table.Exists(&a));

    // The same name again is refused and keeps its id unset; a different case is another name.
    TaskItem again = candidate("a.com");
    // The unique name index refuses the duplicate, and the item's id stays -1.
    EXPECT_FALSE(table.Insert(&again));
    EXPECT_EQ(again.id, -1);
    TaskItem upper = candidate("A.com");
    // The index compares names exactly, so "A.com" is a different name from "a.com".
    EXPECT_TRUE(table.Insert(&upper));
    EXPECT_EQ(count(t.db()), 2);

    // Exists matches by id too; an update without an id finds the name but changes nothing.
    TaskItem byId = candidate("other.com");
    // A different name with a's id still counts as existing, because the id matches.
    byId.id = a.id;
    EXPECT_TRUE(table.Exists(&byId));
    again.mutableResults().registrar = "changed";
    // Update reports success for an item whose id is -1, yet the count below shows no row took its
    // registrar.
    EXPECT_TRUE(table.Update(&again));
    EXPECT_EQ(t.db().ExecScalar(u"SELECT count(*) FROM active_task_iems WHERE registrar <> '';"_s),
              0);
    TaskItem missing = candidate("missing.com");
    EXPECT_FALSE(table.Update(&missing));

    EXPECT_TRUE(table.Delete(a.id));
    EXPECT_EQ(count(t.db()), 1);
    // Deleting an id that matches no row still reports success.
    EXPECT_TRUE(table.Delete(12345));
    EXPECT_TRUE(table.DeleteAll());
    EXPECT_EQ(count(t.db()), 0);
}

TEST(ActiveTaskTableTest, SelectAllOrdersByTheColumnAtThePosition) {
    TempDatabase t;
    DActiveTaskTable table(t.db());
    // Mixed case shows that the order is binary, not alphabetical.
    const QStringList gui = {u"Mango"_s, u"apple"_s, u"Banana"_s, u"cherry"_s};
    for (int i = 0; i < gui.size(); ++i) {
        TaskItem item = candidate("n" + QByteArray::number(i) + ".com", gui.at(i));
        ASSERT_TRUE(table.Insert(&item));
    }
    auto order = [&](int position, bool ascending) {
        QStringList names;
        TaskItem item;
        for (bool more = table.SelectAll(position, ascending, &item); more;
             more = table.Next(&item))
            names << item.gui_name;
        return names;
    };
    // Binary order of the text, as the database sorts it.
    EXPECT_EQ(order(12, true), (QStringList{u"Banana"_s, u"Mango"_s, u"apple"_s, u"cherry"_s}));
    EXPECT_EQ(order(12, false), (QStringList{u"cherry"_s, u"apple"_s, u"Mango"_s, u"Banana"_s}));
    // Position 0 is id, and ascending ids give insertion order.
    EXPECT_EQ(order(0, true), gui);
    TaskItem item;
    // One past the last column and -1 both name no column, so the select fails.
    EXPECT_FALSE(table.SelectAll(DActiveTaskTable::kColumnCount, true, &item));
    EXPECT_FALSE(table.SelectAll(-1, true, &item));
}

TEST(ActiveTaskTableTest, OpenCursorHoldsTheLockUntilClosed) {
    TempDatabase t;
    DActiveTaskTable table(t.db());
    for (const QByteArray& name : {QByteArray("a.com"), QByteArray("b.com")}) {
        TaskItem item = candidate(name);
        ASSERT_TRUE(table.Insert(&item));
    }
    // Starts a thread that clears the table through its own DActiveTaskTable and checks after 150
    // ms whether it has finished. It then releases and joins. "Waited" means the thread was still
    // blocked after that delay.
    auto otherThreadWaits = [&](const std::function<void()>& release) {
        std::atomic<bool> done = false;
        std::thread other([&] {
            DActiveTaskTable(t.db()).DeleteAll();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const bool waited = !done;
        release();
        other.join();
        return waited;
    };

    TaskItem item;
    ASSERT_TRUE(table.SelectAll(12, true, &item));
    // The owning thread itself goes on using the database while its cursor is open.
    EXPECT_EQ(t.db().ExecScalar(u"SELECT 1;"_s), 1);
    EXPECT_TRUE(otherThreadWaits([&] { table.Close(); }));
    // Once the cursor was closed, the waiting deletion went through.
    EXPECT_EQ(count(t.db()), 0);

    // Reading to the end closes the cursor; an empty table leaves no cursor behind.
    EXPECT_FALSE(table.SelectAll(12, true, &item));
    EXPECT_FALSE(otherThreadWaits([] {}));
}

TEST(ActiveTaskTableTest, ClosedDatabaseRefusesEverything) {
    // A database built without a path is not open, and every table call on it must fail.
    DDatabase closed;
    DActiveTaskTable table(closed);
    TaskItem item = candidate("a.com");
    EXPECT_FALSE(table.Insert(&item));
    EXPECT_EQ(item.id, -1);
    EXPECT_FALSE(table.Exists(&item));
    EXPECT_FALSE(table.SelectAll(12, true, &item));
    // The lock is free again after the failed select.
    std::thread other([&] { closed.ExecScalar(u"SELECT 1;"_s); });
    other.join();
}
