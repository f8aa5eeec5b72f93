/*
 * Tests the reader that loads a stored task list from a database file and hands its rows to a
 * batch callback, then calls a single end callback. readerInto routes both callbacks into a
 * Received record. Each test starts the reader, then polls with waitUntil until the end callback
 * has run or the timeout passes. One test checks name order and the size of the first batch; the
 * other checks a file that is not a database and a reader destroyed while it reads.
 */
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/StoredList.h"
#include "support/TestApp.h"
#include "tasks/DListReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiName = 12;

struct Received {
    QStringList names;
    QList<int> batches;
    int ends = 0;
    bool ok = false;
    QString error;
    // Starts true and is cleared for good by any batch that arrives after an end, so it stays true
    // only if every batch came before the end.
    bool namesBeforeEnd = true;
};

// The callbacks hold got by reference, so got must outlive the reader; in the second test each
// reader is destroyed, by reassignment or reset, before its Received goes out of scope.
std::unique_ptr<DListReader> readerInto(const QString& path, Received& got) {
    return std::make_unique<DListReader>(
        path, kGuiName, true,
        [&got](DListReader::Batch&& items) {
            got.namesBeforeEnd &= got.ends == 0;
            got.batches.append(static_cast<int>(items.size()));
            for (const auto& item : items)
                got.names.append(item->gui_name);
        },
        [&got](bool ok, const QString& error) {
            ++got.ends;
            got.ok = ok;
            got.error = error;
        });
}

}  // namespace

// A list longer than the first rows comes in name order, every row once, its first rows in a
// batch of their own, then the end.
TEST(ListReaderTest, ReadsTheWholeListInNameOrder) {
    ensureTestApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Orvandel.db"_s);
    // Adding 700 rows past kFirstRows forces at least one batch after the first, so the two-batch
    // check below can hold.
    const int rows = DListReader::kFirstRows + 700;
    QStringList expected = storeNamesOutOfOrder(path, rows);
    ASSERT_EQ(expected.size(), rows);
    // The sorted copy is the name order the reader must deliver, whatever order the rows were
    // stored in.
    std::sort(expected.begin(), expected.end());

    Received got;
    auto reader = readerInto(path, got);
    reader->start();
    ASSERT_TRUE(waitUntil([&] { return got.ends > 0; }, 20000));
    EXPECT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.names, expected);
    ASSERT_GE(got.batches.size(), 2);
    EXPECT_EQ(got.batches.front(), DListReader::kFirstRows);
    EXPECT_TRUE(got.namesBeforeEnd);
    EXPECT_EQ(got.ends, 1);
}

// A file that is not a database ends the read with the reason; a reader dropped while it reads
// delivers nothing more.
TEST(ListReaderTest, AFailedOrDroppedReadEndsCleanly) {
    ensureTestApp();
    QTemporaryDir dir;
    const QString garbage = dir.filePath(u"garbage.db"_s);
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Received failed;
    auto reader = readerInto(garbage, failed);
    reader->start();
    ASSERT_TRUE(waitUntil([&] { return failed.ends > 0; }, 20000));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(failed.names.isEmpty());

    const QString path = dir.filePath(u"Orvandel.db"_s);
    {
        DDatabase db(path);
        DActiveTaskTable table(db);
        TaskItem item;
        item.domain_name = "one.com";
        item.gui_name = u"one.com"_s;
        ASSERT_TRUE(table.InsertNew(&item));
    }
    Received dropped;
    reader = readerInto(path, dropped);
    reader->start();
    // The reader is destroyed right after it starts; the fixed 200 ms wait that follows gives any
    // late callback time to arrive, so zero ends shows that nothing was delivered.
    reader.reset();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(dropped.ends, 0);
    EXPECT_TRUE(dropped.names.isEmpty());
}
