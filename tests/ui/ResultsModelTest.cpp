/*
 * Tests DResultsModel in three ways. First, its id-to-row lookup must agree with a linear scan
 * after single, scattered and run removals. Second, a row's availability, registrar and status
 * cells must follow refreshRow and markStopped. Third, each row's status and id must survive
 * thousands of distinct status texts and a reordering of rows.
 */
#include "UiHarness.h"
#include "storage/TaskItem.h"
#include "ui/DResultsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Linear reference for rowOfId: the first row holding id, or -1 when no row does, so a repeated id
// answers with its earlier row.
int scanForId(const DResultsModel& model, qint32 id) {
    for (int row = 0; row < model.totalRows(); ++row) {
        if (model.idAt(row) == id) {
            return row;
        }
    }
    return -1;
}

TaskItem itemWithId(qint32 id) {
    TaskItem item;
    item.id = id;
    item.gui_name = u"name%1.com"_s.arg(id);
    return item;
}

}  // namespace

TEST(ResultsModelTest, RowOfIdMatchesAScanFromTheFirstRow) {
    UiHarness::ensureApplication();
    DResultsModel model;
    for (qint32 id = 1; id <= 500; ++id) {
        model.appendItem(itemWithId(id), Qt::white);
    }
    model.appendItem(itemWithId(7), Qt::white);  // a repeated id: the first row keeps it
    // A fixed seed makes the 200 removals the same on every run, leaving 301 of 501 rows; ids 0
    // and 501 were never added, so the check below also covers the -1 answer.
    std::mt19937 random(42);
    for (int i = 0; i < 200; ++i) {
        model.removeRow(static_cast<int>(random() % model.totalRows()));
    }
    for (qint32 id = 0; id <= 501; ++id) {
        ASSERT_EQ(model.rowOfId(id), scanForId(model, id)) << id;
    }
    // Many rows at once: scattered ones (the repeated id's first row among them), then a run.
    QList<int> scattered;
    for (int row = 0; row < model.totalRows(); row += 3) {
        scattered.append(row);
    }
    scattered.append(model.rowOfId(7));
    // Sorting and dropping duplicates stops the first row of id 7 being listed twice when it is
    // already a multiple of three.
    std::sort(scattered.begin(), scattered.end());
    scattered.erase(std::unique(scattered.begin(), scattered.end()), scattered.end());
    // Row 0 is in the list and row 1, not a multiple of three, is not, so after the removal the id
    // from row 1 should be at the top.
    const qint32 kept = model.idAt(1);
    const int before = model.totalRows();
    model.removeRowsAt(scattered);
    EXPECT_EQ(model.totalRows(), before - scattered.size());
    EXPECT_EQ(model.idAt(0), kept);
    model.removeRowsAt({10, 11, 12, 13});
    // rowCount, the count views see, must match totalRows after these removals, with no
    // flushPending call in between.
    EXPECT_EQ(model.rowCount(), model.totalRows());
    for (qint32 id = 0; id <= 501; ++id) {
        ASSERT_EQ(model.rowOfId(id), scanForId(model, id)) << id;
    }
}

TEST(ResultsModelTest, RowsFollowTheirItem) {
    UiHarness::ensureApplication();
    DResultsModel model;
    TaskItem item = itemWithId(1);
    model.appendItem(item, Qt::white);
    model.flushPending();
    EXPECT_EQ(model.rowCount(), 1);

    struct Step {
        const char* name;
        qint64 lastChecked;
        qint32 registered;
        quint32 flags;
        QString availability;
        QString registrar;
    };
    const Step steps[] = {
        {"never checked", 0, 0, 0, QString(), QString()},
        {"registered", 1204708020, 1, CHECK_WHOIS | DONE_WHOIS, u"Registered"_s, u"Reg A"_s},
        // Not registered now: the registrar shown before stays.
        {"free", 1204708020, 0, CHECK_WHOIS | DONE_WHOIS, u"Not Registered"_s, u"Reg A"_s},
        {"doubtful", 1204708020, 0, DOUBTFUL_MARK, u"Check again"_s, u"Reg A"_s},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        item.last_checked = s.lastChecked;
        item.is_registered = s.registered;
        item.check_flags = s.flags;
        // The registrar is set before every step, so whether its column shows it depends only on
        // the step's check state.
        item.mutableResults().registrar = "Reg A";
        model.refreshRow(0, item);
        EXPECT_EQ(model.cellText(0, DResultsModel::ColAvailability), s.availability);
        EXPECT_EQ(model.cellText(0, DResultsModel::ColRegistrar), s.registrar);
        EXPECT_EQ(model.isActiveCell(0, DResultsModel::ColAvailability), s.lastChecked != 0);
    }

    const struct {
        QString before;
        QString after;
    } statuses[] = {{u"Waiting..."_s, u"Stoped"_s},
                    {u"Done"_s, u"Done"_s},
                    {QString(), QString()},
                    {u"DNS done"_s, u"Stoped"_s}};
    for (const auto& s : statuses) {
        model.setStatus(0, s.before);
        // The predicate answers true for any id, so waiting and DNS statuses become "Stoped" while
        // "Done" and an empty status stay as they were.
        model.markStopped([](qint32) { return true; });
        EXPECT_EQ(model.status(0), s.after);
    }
    model.setStatus(0, u"Connecting"_s);
    model.markStopped([](qint32) { return false; });
    EXPECT_EQ(model.status(0), u"Connecting"_s) << "an item that is gone is left alone";
}

// Rows keep their status as an index into the texts shown: after thousands of different texts
// (the table drops those no row shows) and after a new order, each row still shows its own.
TEST(ResultsModelTest, RowsKeepTheirStatusThroughManyTextsAndANewOrder) {
    UiHarness::ensureApplication();
    DResultsModel model;
    constexpr int kRows = 50;
    for (qint32 id = 1; id <= kRows; ++id) {
        model.appendItem(itemWithId(id), Qt::white);
    }
    model.flushPending();
    QStringList expected(kRows);
    for (int i = 0; i < 12000; ++i) {
        // 7 and 50 share no factor, so the writes visit all 50 rows in turn, 240 times each; apart
        // from "Done" on every fifth write, each text is new.
        const int row = (i * 7) % kRows;
        expected[row] = i % 5 == 0 ? u"Done"_s : u"Waiting %1 s..."_s.arg(i);
        model.setStatus(row, expected[row]);
    }
    for (int row = 0; row < kRows; ++row) {
        ASSERT_EQ(model.status(row), expected[row]) << row;
    }
    std::vector<quint32> order(kRows);
    for (int i = 0; i < kRows; ++i) {
        // 13 and 50 share no factor, so order is a permutation where new row r takes old row
        // order[r]; for example row 1 takes old row 13, whose id is 14.
        order[static_cast<size_t>(i)] = static_cast<quint32>((i * 13) % kRows);
    }
    model.permute(order);
    ASSERT_EQ(model.rowCount(), kRows);
    for (int row = 0; row < kRows; ++row) {
        const auto from = static_cast<int>(order[static_cast<size_t>(row)]);
        EXPECT_EQ(model.idAt(row), from + 1);
        EXPECT_EQ(model.rowOfId(from + 1), row);
        EXPECT_EQ(model.status(row), expected[from]);
        EXPECT_EQ(model.cellText(row, DResultsModel::ColDomain), u"name%1.com"_s.arg(from + 1));
    }
}
