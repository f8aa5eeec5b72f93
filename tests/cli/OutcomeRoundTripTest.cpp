/*
 * Round-trips every task outcome through each stage that stores or shows it, checking that each
 * stage reads back the same outcome, availability text and reason. A table of cases defines, per
 * domain, what is stored and what availability text must appear. Items built from that table are
 * inserted into a temporary database and loaded by a new table object. They are then handed to the
 * list manager and sorted on several columns, and finally exported. A second test writes rows
 * through the bare insert SQL, with no outcome stored, and checks that opening the table widens it
 * and still reads those rows.
 */
#include "base/DSettingsStore.h"
#include "cli/TaskListPrinter.h"
#include "export/DExportWriter.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "support/TempDatabase.h"
#include "support/TestApp.h"
#include "tasks/DManagerActiveTaskList.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One stored item and what must be read back for it; name is the domain and the key by which
// expectAsStored finds the case, so no two cases may share it.
struct OutcomeCase {
    const char* name;
    TaskOutcome outcome;
    QByteArray reason;
    // Stored as the item's is_registered flag; non-zero cases also get a registrar in itemOf.
    qint32 isRegistered;
    // The availability text every reader must give; u"" marks an item that was never checked.
    const char16_t* shown;
};

const QList<OutcomeCase>& outcomeCases() {
    // Some outcomes share a text: NotRegisteredConfirmed shows as "Not Registered", and CheckAgain
    // and Failed both show "Check again". Only the outcome and the reason tell them apart, so both
    // are compared as well.
    static const QList<OutcomeCase> cases{
        {"registered.com", TaskOutcome::Registered, {}, 1, u"Registered"},
        {"free.com", TaskOutcome::NotRegistered, {}, 0, u"Not Registered"},
        {"confirmed.com", TaskOutcome::NotRegisteredConfirmed, "confirmed by DNS", 0,
         u"Not Registered"},
        {"throttled.com", TaskOutcome::CheckAgain, "Please go away for 13 Seconds", 0,
         u"Check again"},
        {"unknown.com", TaskOutcome::CheckAgain, "unrecognised answer: Hello", 0, u"Check again"},
        {"thin.com", TaskOutcome::CheckAgain, "the answer says free beside a record: x", 0,
         u"Check again"},
        {"nameservers.com", TaskOutcome::CheckAgain,
         "the server says free, but the name has name servers", 0, u"Check again"},
        {"referred.com", TaskOutcome::CheckAgain, "referred to whois.b.test", 0, u"Check again"},
        {"failed.com", TaskOutcome::Failed, "whois.a.test: Connection refused", 0, u"Check again"},
        {"details.com", TaskOutcome::Registered,
         "Get details: whois.r.test has no record (No match for \"DETAILS.COM\".)", 1,
         u"Registered"},
        {"never.com", TaskOutcome::Unknown, {}, 0, u""},
    };
    return cases;
}

// Builds the stored form of one case; whois_server_src is the same for all cases.
TaskItem itemOf(const OutcomeCase& c) {
    TaskItem item;
    item.domain_name = c.name;
    item.gui_name = QString::fromLatin1(c.name);
    item.whois_server_src = "whois.a.test";
    item.is_registered = c.isRegistered;
    // An Unknown case keeps last_checked and the results at their defaults, so it stands for an
    // item that was never checked and must show an empty availability.
    if (c.outcome != TaskOutcome::Unknown) {
        item.last_checked = 1700000000;
        // mutableResults is taken only for checked cases, so results of the never-checked item are
        // left untouched.
        TaskItemResults& r = item.mutableResults();
        r.outcome = c.outcome;
        r.outcome_reason = c.reason;
        r.raw_data = "answer of " + QByteArray(c.name);
        if (c.isRegistered)
            r.registrar = "R";
    }
    return item;
}

// Checks one read-back item against its case, with "where" naming the stage in failure messages.
void expectAsStored(const TaskItem& item, const char* where) {
    for (const OutcomeCase& c : outcomeCases()) {
        // Linear lookup by domain name; eleven cases make this cheap.
        if (item.domain_name != c.name)
            continue;
        SCOPED_TRACE(std::string(where) + ": " + c.name);
        // ItemVerdict and the command line's TaskListPrinter must agree on the same availability
        // text.
        const ItemVerdict v = ItemVerdict::of(item);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.availability, QString::fromUtf16(c.shown));
        // An empty reason (a default QByteArray) must read back as an empty QString, not a missing
        // one.
        EXPECT_EQ(v.reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(TaskListPrinter::availability(item), QString::fromUtf16(c.shown));
        return;
    }
    // Reached only when no case has this domain name, which catches rows that the stage invented
    // or renamed.
    ADD_FAILURE() << where << ": unexpected " << item.domain_name.toStdString();
}

}  // namespace

// Every outcome reads back as it was shown: from the table, after a reload of the list, after
// a sort on any column, in the command line's list and in the export.
TEST(OutcomeRoundTripTest, EveryOutcomeSurvivesTheTableAReloadASortAndTheExport) {
    // Called before any storage or manager object is made.
    ensureTestApp();
    TempDatabase t;
    {
        // The inner scope ends this table object before loading, so the load below cannot reuse
        // anything it holds.
        DActiveTaskTable table(t.db());
        for (const OutcomeCase& c : outcomeCases()) {
            TaskItem item = itemOf(c);
            ASSERT_TRUE(table.Insert(&item)) << c.name;
        }
    }
    // A fresh object, as at the next start.
    std::vector<std::unique_ptr<TaskItem>> rows = DActiveTaskTable(t.db()).LoadAll(12, true);
    // Every inserted case must come back once; a lost or duplicated row fails here.
    ASSERT_EQ(rows.size(), size_t(outcomeCases().size()));
    for (const auto& row : rows)
        expectAsStored(*row, "reload");

    DSettingsStore settings;
    // The manager works on the same database file that the rows were loaded from.
    DManagerActiveTaskList manager(t.db(), settings, WhoisServerDefaults());
    manager.Initialise();
    // Each row is moved into the manager, leaving the pointers in rows null, so later checks read
    // only manager.items().
    for (auto& row : rows)
        manager.LoadItem(std::move(row));
    // Sorting stores every item and reads the list back in the new order.
    for (const auto& [column, ascending] :
         {std::pair{1, true}, std::pair{0, false}, std::pair{14, true}, std::pair{5, false},
          std::pair{DManagerActiveTaskList::kScoreColumn, false}}) {
        // The test requires ReloadSorted to return 1 for each column and direction, including the
        // score column, and the item count must not change across a sort.
        ASSERT_EQ(manager.ReloadSorted(column, ascending), 1);
        ASSERT_EQ(manager.itemCount(), outcomeCases().size());
        for (const auto& item : manager.items())
            expectAsStored(*item, "sort");
    }

    // Raw pointers into the manager's items, valid only while manager lives, as the export
    // functions take a list of const pointers.
    QList<const TaskItem*> items;
    for (const auto& item : manager.items())
        items.append(item.get());
    // An all-ones mask asks for every optional column; as the writer tests show, Availability
    // still directly follows Domain in each row.
    const QByteArray csv = DExportWriter::csv(items, 0xFFFFFFFFu);
    const QByteArray html = DExportWriter::html(items, 0xFFFFFFFFu);
    for (const OutcomeCase& c : outcomeCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray shown = QString::fromUtf16(c.shown).toLatin1();
        // Worked example: "Registered" gives the cell "\"Registered\";", while never.com's empty
        // text gives a bare ";", so its CSV line holds "\"never.com\";;".
        const QByteArray cell = shown.isEmpty() ? QByteArray(";") : '"' + shown + "\";";
        EXPECT_TRUE(csv.contains('"' + QByteArray(c.name) + "\";" + cell)) << csv.toStdString();
        // An empty HTML cell is "<td> </td>" with one space, and a filled one has a space on each
        // side, e.g. "<td> free.com </td> <td> Not Registered </td>".
        EXPECT_TRUE(html.contains("<td> " + QByteArray(c.name) + " </td> <td> " + shown +
                                  (shown.isEmpty() ? "</td>" : " </td>")))
            << html.toStdString();
    }
}

// A file written before outcomes were stored: its rows read as they did, and the columns are
// added on open.
TEST(OutcomeRoundTripTest, RowsOfAnOlderFileReadAsBefore) {
    TempDatabase t;
    // Creates the table from the bare create SQL, before any DActiveTaskTable object has opened
    // it.
    t.db().ExecDml(DActiveTaskTable::createSql());
    TaskItem taken = itemOf(outcomeCases().at(0));
    TaskItem free = itemOf(outcomeCases().at(1));
    // Both rows have been checked (itemOf set last_checked) but carry Unknown, so availability can
    // only come from is_registered.
    taken.mutableResults().outcome = TaskOutcome::Unknown;
    free.mutableResults().outcome = TaskOutcome::Unknown;
    for (TaskItem* item : {&taken, &free}) {
        // The statement from insertSql is bound by hand; parameter 1 gets an empty blob.
        CppSQLite3Statement st = t.db().CompileStatement(DActiveTaskTable::insertSql(*item));
        st.BindBlob(1, "", 0);
        ASSERT_EQ(st.ExecDml(), 1);
    }
    // Opening the table object is what widens the old table.
    DActiveTaskTable table(t.db());
    int columns = 0;
    for (CppSQLite3Query q = t.db().ExecQuery(u"PRAGMA table_info(active_task_iems);"_s); !q.Eof();
         q.NextRow())
        ++columns;
    EXPECT_EQ(columns, DActiveTaskTable::kColumnCount);
    const auto rows = table.LoadAll(1, true);
    ASSERT_EQ(rows.size(), size_t(2));
    // With ordering argument 1 the free row comes first; its availability is "Not Registered" from
    // is_registered 0.
    EXPECT_EQ(ItemVerdict::of(*rows[0]).availability, u"Not Registered"_s);
    EXPECT_EQ(ItemVerdict::of(*rows[1]).availability, u"Registered"_s);
    // The stored Unknown outcome is kept as it is rather than rewritten, yet the item still reads
    // as "Registered".
    EXPECT_EQ(rows[1]->results().outcome, TaskOutcome::Unknown);
}
