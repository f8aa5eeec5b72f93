#include "storage/CppSQLite3Query.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/SqlFormat.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QHash>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QStringList rowOf(DDatabase& db, int id) {
    QStringList row;
    DDatabaseLock lock(db);
    CppSQLite3Query q =
        db.ExecQuery(Sql::format("SELECT * FROM active_task_iems WHERE id=%d;", id));
    for (int i = 1; !q.Eof() && i < q.numFields(); ++i)
        row.append(QString::number(q.FieldDataType(i)) + u':' + q.GetStringField(i));

    return row;
}

TEST(InsertNew, WritesTheSameRowAsInsertAndRefusesKnownNames) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DActiveTaskTable table(db);

    // A fresh candidate has only its name, server and gui name; an item with results (or
    // with numbers set) writes every column.
    struct Case {
        QByteArray name;
        QString gui;
        QByteArray server;
        QByteArray registrar;
        qint64 lastChecked;
    };
    const Case cases[] = {
        {"shop.com", u"Shop.com"_s, "whois.verisign-grs.com", {}, 0},
        {"it's'; drop table x;--.com", u"It's \"quoted\"\t.com"_s, QByteArray(), {}, 0},
        {"xn--mnchen-3ya.de", u"München.de"_s, "whois.denic.de", {}, 0},
        {"held.net", u"Held.net"_s, "whois.verisign-grs.com", "Reg's Inc", 0},
        {"checked.net", u"Checked.net"_s, "whois.verisign-grs.com", {}, 5000000000LL},
    };
    for (const Case& c : cases) {
        TaskItem quoted;
        quoted.domain_name = c.name;
        quoted.gui_name = c.gui;
        quoted.whois_server_src = c.server;
        quoted.last_checked = c.lastChecked;
        if (!c.registrar.isEmpty()) {
            quoted.mutableResults().registrar = c.registrar;
            quoted.mutableResults().raw_data = "raw";
        }
        ASSERT_TRUE(table.Insert(&quoted));
        TaskItem bound = quoted;
        bound.id = -1;
        bound.domain_name = c.name + "x";
        ASSERT_TRUE(table.InsertNew(&bound));
        EXPECT_NE(bound.id, quoted.id);

        QStringList expected = rowOf(db, quoted.id);
        expected[0] += u'x';
        EXPECT_EQ(rowOf(db, bound.id), expected) << c.name.constData();

        TaskItem again = bound;
        again.id = -1;
        EXPECT_FALSE(table.InsertNew(&again));
    }
    // The test matches the id as well: a new name on an item whose id is stored is refused.
    TaskItem withId;
    withId.domain_name = "other.org";
    withId.id = 1;
    EXPECT_FALSE(table.InsertNew(&withId));
    table.ReleaseStatements();
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 10);
}

// A file made before names were unique: the table with a plain name index, perhaps holding a
// name twice. InsertNew makes the unique index where it can and otherwise keeps testing first;
// either way a known name is refused and nothing stored is touched.
TEST(InsertNew, FileFromBeforeKeepsRefusingKnownNames) {
    for (const bool duplicates : {false, true}) {
        QTemporaryDir dir;
        DDatabase db(dir.filePath(u"Orvandel.db"_s));
        db.ExecDml(DActiveTaskTable::createSql());
        db.ExecDml(DActiveTaskTable::indexSql());
        for (const char* name : {"old.com", "twice.com", "twice.com"}) {
            if (!duplicates && QByteArrayView(name) == "twice.com")
                continue;
            TaskItem item;
            item.domain_name = name;
            // Insert refuses a second copy; a file from before could hold one all the same.
            db.ExecDml(DActiveTaskTable::insertSql(item).replace(u'?', u"X''"_s));
        }
        const int before = db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
        ASSERT_EQ(before, duplicates ? 3 : 1);

        DActiveTaskTable table(db);
        for (const QByteArray& name : {QByteArray("old.com"), QByteArray("new.com")}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = u"New.com"_s;
            EXPECT_EQ(table.InsertNew(&item), name == "new.com") << duplicates;
            if (name == "new.com") {
                EXPECT_GT(item.id, 0);
            }
            TaskItem again = item;
            again.id = -1;
            EXPECT_FALSE(table.InsertNew(&again)) << duplicates;
        }
        table.ReleaseStatements();
        EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), before + 1);
        EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM sqlite_master WHERE "
                                u"name='active_task_iems_domain_name_unique';"_s),
                  duplicates ? 0 : 1);
    }
}

}  // namespace

namespace {

int nameIndexCount(DDatabase& db) {
    return db.ExecScalar(
        u"SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
        u"tbl_name='active_task_iems';"_s);
}

bool insertName(DActiveTaskTable& table, const QByteArray& name, qint32 id = -1) {
    TaskItem item;
    item.id = id;
    item.domain_name = name;
    item.gui_name = QString::fromUtf8(name);
    return table.InsertNew(&item);
}

// Two names whose 32-bit hashes are equal, so that a run's table of names has to tell them
// apart by the names themselves.
std::pair<QByteArray, QByteArray> namesWithEqualHashes() {
    QHash<quint32, QByteArray> seen;
    for (int i = 0;; ++i) {
        const QByteArray name = "n" + QByteArray::number(i) + ".com";
        const auto hash = static_cast<quint32>(qHash(name));
        const auto it = seen.constFind(hash);
        if (it != seen.constEnd())
            return {it.value(), name};
        seen.insert(hash, name);
    }
}

}  // namespace

// A run into an empty table goes without the name index and builds it at the end; names stay
// unique all the same, in a file of either text encoding, and the rows keep their order.
TEST(InsertNew, RunIntoAnEmptyTableBuildsTheNameIndexAtItsEnd) {
    const auto [first, second] = namesWithEqualHashes();
    const QByteArray accented = "m\xc3\xbcnchen.de";  // a stored name in the 8-bit code page
    for (const bool utf8 : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orvandel.db"_s);
        if (utf8) {
            // A file made elsewhere with UTF-8 text keeps it.
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
            sqlite3_exec(raw, "CREATE TABLE other (x);", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        DDatabase db(path);
        DActiveTaskTable table(db);
        ASSERT_EQ(nameIndexCount(db), 1);

        DInsertBatch batch(db);
        batch.beforeRow();
        table.BeginRun();
        EXPECT_EQ(nameIndexCount(db), 0);
        const QList<QByteArray> names = {"a.com", first, second, accented, "b.com"};
        for (const QByteArray& name : names)
            EXPECT_TRUE(insertName(table, name)) << name.constData();
        for (const QByteArray& name : names)
            EXPECT_FALSE(insertName(table, name)) << name.constData();
        EXPECT_FALSE(insertName(table, "new.com", 1)) << "a known id";
        batch.commit();

        // Another connection meanwhile finds no index: its insert makes the index again and
        // refuses the name all the same.
        {
            DDatabase otherDb(path);
            DActiveTaskTable other(otherDb);
            EXPECT_FALSE(insertName(other, "a.com"));
        }
        EXPECT_TRUE(insertName(table, "c.com"));
        EXPECT_FALSE(insertName(table, "c.com"));
        batch.finish();
        EXPECT_TRUE(table.EndRun());
        EXPECT_EQ(nameIndexCount(db), 1);
        EXPECT_FALSE(insertName(table, second));

        QStringList stored;
        table.ForEachRow(0, true, [&stored](TaskItem&& item) {
            stored.append(QString::fromUtf8(item.domain_name));
        });
        EXPECT_EQ(stored,
                  (QStringList{u"a.com"_s, QString::fromUtf8(first), QString::fromUtf8(second),
                               u"münchen.de"_s, u"b.com"_s, u"c.com"_s}))
            << utf8;
        table.ReleaseStatements();
    }
}

// The run's own table of names grows past its first size and stays right when the list is
// cleared in the middle of the run and the row numbers are given out again.
TEST(InsertNew, RunKeepsNamesUniqueThroughGrowthAndClearing) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DActiveTaskTable table(db);
    table.BeginRun();
    QList<QByteArray> names;
    for (int i = 0; i < 3000; ++i)
        names.append("name" + QByteArray::number(i * 7919 % 3001) + ".com");
    for (const QByteArray& name : names)
        ASSERT_TRUE(insertName(table, name)) << name.constData();
    for (const QByteArray& name : names)
        ASSERT_FALSE(insertName(table, name)) << name.constData();

    table.DeleteAll();
    // Row 1 held names.first() and now holds another name: the first name is new again.
    EXPECT_TRUE(insertName(table, "other.com"));
    EXPECT_TRUE(insertName(table, names.first()));
    EXPECT_FALSE(insertName(table, names.first()));
    EXPECT_FALSE(insertName(table, "other.com"));
    EXPECT_TRUE(table.EndRun());
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s), 2);
    table.ReleaseStatements();
}

// A table that holds rows keeps its index through a run, and one that lost its index (to
// another process's run, cut short) gets it back at the next run or write; a run cut short
// (the process killed before its end) leaves the index out, and the next insert makes it again.
TEST(InsertNew, RunIntoAFilledTableKeepsTheIndexAndARunCutShortIsMended) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Orvandel.db"_s);
    const QString dropIndexes = u"DROP INDEX active_task_iems_domain_name_unique;"_s;
    {
        DDatabase db(path);
        DActiveTaskTable table(db);
        ASSERT_TRUE(insertName(table, "old.com"));
        table.BeginRun();
        EXPECT_EQ(nameIndexCount(db), 1);
        EXPECT_FALSE(insertName(table, "old.com"));
        EXPECT_TRUE(insertName(table, "new.com"));
        EXPECT_TRUE(table.EndRun());

        // This object saw the index; another connection takes it away.
        DDatabase(path).ExecDml(dropIndexes);
        table.BeginRun();
        EXPECT_FALSE(insertName(table, "old.com"));
        EXPECT_TRUE(table.EndRun());
        EXPECT_EQ(nameIndexCount(db), 1);

        DDatabase(path).ExecDml(dropIndexes);
        DActiveTaskTable fresh(db);
        TaskItem known;
        known.id = 1;
        known.domain_name = "old.com";
        EXPECT_TRUE(fresh.Update(&known));
        EXPECT_EQ(nameIndexCount(db), 1);

        table.DeleteAll();
        table.ReleaseStatements();
    }
    // What a killed process leaves: the rows of the committed transactions, no index, and no
    // end of the run.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DDatabase db(path);
        DActiveTaskTable table(db);
        DInsertBatch batch(db);
        batch.beforeRow();
        table.BeginRun();
        const bool stored = insertName(table, "kept.com");
        batch.commit();
        _exit(stored && nameIndexCount(db) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DDatabase db(path);
    DActiveTaskTable table(db);
    EXPECT_FALSE(insertName(table, "kept.com"));
    EXPECT_EQ(nameIndexCount(db), 1);
    table.ReleaseStatements();
}
