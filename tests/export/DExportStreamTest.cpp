/*
 * Checks DExportStream, which writes a report one item at a time, against DExportWriter, which
 * builds the whole text in memory. A stream is opened on a path, given items by write and ended by
 * finish; the written file must equal DExportWriter::build for the same items, format and mask.
 * The second test shows that a failing write or a stream dropped before finish leaves any earlier
 * file at the path untouched with no extra file beside it. It also shows that a device path is
 * opened and written in place, with its error reported by finish.
 */
#include "export/DExportStream.h"
#include "storage/TaskItem.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Enough rows, with long cells, for the stream to write many pieces.
std::deque<TaskItem> manyItems() {
    // A deque, filled once and never resized, keeps the addresses that the tests take of its
    // elements valid.
    std::deque<TaskItem> items(4000);
    for (std::size_t i = 0; i < items.size(); ++i) {
        TaskItem& t = items[i];
        t.domain_name = "name" + QByteArray::number(qulonglong(i)) + ".com";
        t.gui_name = QString::fromLatin1(t.domain_name);
        // Every third item has last_checked 0, so never-checked rows mix with checked ones.
        t.last_checked = i % 3 == 0 ? 0 : 1204708020 + qint64(i);
        t.is_registered = int(i % 2);
        // The registrar grows to up to 199 'r's and ends in characters that CSV must quote and
        // HTML must escape, so the cells vary in length and in escaping.
        t.mutableResults().registrar = QByteArray(int(i % 200), 'r') + "\"<&>";
        t.mutableResults().rank_google = QByteArray::number(qulonglong(i));
    }
    return items;
}

// An unreadable or missing file reads as an empty array rather than failing the test here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ExportStream, WritesWhatTheWholeTextWouldBe) {
    const std::deque<TaskItem> items = manyItems();
    QList<const TaskItem*> rows;
    for (const TaskItem& item : items)
        rows.append(&item);
    QTemporaryDir dir;
    // Two formats, three masks (all, 0x81, none) and two counts give 12 runs; each run writes the
    // same path, so each open replaces the previous report.
    for (const auto format : {DExportWriter::Format::Html, DExportWriter::Format::Csv}) {
        for (const quint32 mask : {0xFFFFFFFFu, 0x81u, 0u}) {
            // Count 0 checks that a stream with no writes still gives the header and tail that
            // build gives for an empty list.
            for (const int count : {0, 4000}) {
                SCOPED_TRACE(testing::Message() << int(format) << " " << mask << " " << count);
                const QString path = dir.filePath(u"report"_s);
                DExportStream stream(format, mask);
                QString error;
                ASSERT_TRUE(stream.open(path, &error)) << error.toStdString();
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(stream.write(items[std::size_t(i)]));
                ASSERT_TRUE(stream.finish(&error)) << error.toStdString();
                // rows.mid(0, count) is the first count items, the same ones written to the
                // stream.
                EXPECT_EQ(readAll(path), DExportWriter::build(format, rows.mid(0, count), mask));
            }
        }
    }
}

TEST(ExportStream, AFailureKeepsTheOldFileAndNamesTheReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"DomainReport.xls"_s);
    QString error;
    ASSERT_TRUE(DExportWriter::writeFile(path, "the old report", &error));
    const std::deque<TaskItem> items = manyItems();
    {
        // While full lives, writing past 4096 bytes fails, as the "File too large" error checked
        // below shows.
        const FileSizeLimit full(4096);
        DExportStream stream(DExportWriter::Format::Csv, 0xFFFFFFFF);
        ASSERT_TRUE(stream.open(path, &error));
        bool written = true;
        for (const TaskItem& item : items)
            written = stream.write(item) && written;
        EXPECT_FALSE(written);
        EXPECT_FALSE(stream.finish(&error));
    }
    EXPECT_EQ(error, u"File too large"_s);
    EXPECT_EQ(readAll(path), "the old report");
    // Only the report is in the folder, so the failed stream left no partial or spare file beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"DomainReport.xls"_s});

    // A stream dropped before its end leaves the old file too.
    {
        DExportStream stream(DExportWriter::Format::Csv, 0xFFFFFFFF);
        ASSERT_TRUE(stream.open(path, &error));
        for (const TaskItem& item : items)
            stream.write(item);
    }
    EXPECT_EQ(readAll(path), "the old report");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"DomainReport.xls"_s});

    DExportStream folder(DExportWriter::Format::Csv, 0);
    // Opening a folder path must fail at open, before any write.
    EXPECT_FALSE(folder.open(dir.path(), &error)) << "a folder is no file";
    DExportStream device(DExportWriter::Format::Html, 0);
    // /dev/full accepts open, so the error shows up only at finish, named from the system's
    // message.
    EXPECT_TRUE(device.open(u"/dev/full"_s, &error)) << "written in place";
    EXPECT_FALSE(device.finish(&error));
    EXPECT_EQ(error, u"No space left on device"_s);
}

}  // namespace
