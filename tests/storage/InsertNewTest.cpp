#include "storage/CppSQLite3Query.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/SqlFormat.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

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
