/*
 * Runs the CLI "export" command against a list stored in a fresh database and compares each
 * written file byte for byte with what DExportWriter::build produces for the same rows, format and
 * column mask. The first test inserts three items through DActiveTaskTable, then sends the format
 * and mask in three ways: as flags, through the output file's extension, and through the stored
 * LV_Columns option. The second test checks exit codes and error text for requests that are
 * refused or cannot be written. CliRunner gives each test its own config and data directories, so
 * one test's database or options never reach another test.
 */
#include "export/DExportWriter.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/CliRunner.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Builds three items whose gui_name order (Alpha.net, Mid.com, Zeta.com) differs from insertion
// order, so a file written in insertion order would fail. Only the first row is registered, with a
// registrar containing an ampersand and rank "3". The third row has last_checked 0, so the export
// also covers a name that was never checked.
QList<TaskItem> sampleItems() {
    QList<TaskItem> items;
    const struct {
        const char* name;
        const char* gui;
        qint64 checked;
        int registered;
        const char* registrar;
    } rows[] = {
        {"zeta.com", "Zeta.com", 1204708020, 1, "Reg & Co"},
        {"alpha.net", "Alpha.net", 1204708020, 0, ""},
        {"mid.com", "Mid.com", 0, 0, ""},
    };
    for (const auto& r : rows) {
        TaskItem t;
        t.domain_name = r.name;
        t.gui_name = QString::fromUtf8(r.gui);
        t.last_checked = r.checked;
        t.is_registered = r.registered;
        t.mutableResults().registrar = r.registrar;
        t.mutableResults().rank_google = r.registered ? "3" : "";
        items.append(t);
    }
    return items;
}

}  // namespace

TEST(ExportCommandTest, WritesTheListInDisplayOrder) {
    CliRunner cli;
    QList<TaskItem> items = sampleItems();
    {
        // The database and table exist only inside this block, so both are closed before the first
        // CLI run opens the same file.
        DDatabase db(cli.databaseFile());
        ASSERT_TRUE(db.isOpen());
        DActiveTaskTable table(db);
        for (TaskItem& item : items) {
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    // By gui_name: Alpha.net, Mid.com, Zeta.com.
    const QList<const TaskItem*> ordered = {&items[1], &items[2], &items[0]};

    struct Case {
        QStringList extra;
        DExportWriter::Format format;
        quint32 mask;
    };
    // The mask 0xFFFFFFFF sets every column bit, 0x80 sets a single bit and 0 sets none. The
    // expected file is always built from the same mask the case passes with --columns, or the full
    // mask when the case gives no --columns.
    const Case cases[] = {
        {{u"--format"_s, u"html"_s}, DExportWriter::Format::Html, 0xFFFFFFFF},
        {{u"--format"_s, u"csv"_s}, DExportWriter::Format::Csv, 0xFFFFFFFF},
        {{u"--format"_s, u"csv"_s, u"--columns"_s, u"0x80"_s}, DExportWriter::Format::Csv, 0x80},
        {{u"--format"_s, u"html"_s, u"--columns"_s, u"0"_s}, DExportWriter::Format::Html, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.join(u' ').toStdString());
        // n++ gives each case its own file (report0 to report3), so a run that wrote nothing
        // cannot pass by matching an earlier case's file.
        const QString out = cli.dataDir() + u"/report%1"_s.arg(n++);
        const CliResult result =
            cli.run(QStringList{u"export"_s} + c.extra + QStringList{u"--output"_s, out});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // The expectation comes from DExportWriter itself, so this checks which rows, which order,
        // which format and which mask the command used, not the writer's layout.
        EXPECT_EQ(readFile(out), DExportWriter::build(c.format, ordered, c.mask));
    }

    // Without --format the file's extension decides, as in the desktop program; --format
    // still wins over it. Each run says what it wrote.
    const struct {
        QString file;
        QStringList extra;
        DExportWriter::Format format;
    } byName[] = {
        {u"names.csv"_s, {}, DExportWriter::Format::Csv},
        {u"names.XLS"_s, {}, DExportWriter::Format::Html},
        {u"names.html"_s, {}, DExportWriter::Format::Html},
        {u"forced.csv"_s, {u"--format"_s, u"html"_s}, DExportWriter::Format::Html},
        {u"names.txt"_s, {u"--format"_s, u"csv"_s}, DExportWriter::Format::Csv},
    };
    // "names.XLS" is expected to give HTML, so the extension check ignores case and treats xls as
    // HTML. The last two cases pass a --format that disagrees with the extension, or an extension
    // that decides nothing, and the flag decides.
    for (const auto& c : byName) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = cli.dataDir() + u'/' + c.file;
        const CliResult result = cli.run(
            QStringList{u"export"_s, u"--output"_s, path, u"--columns"_s, u"0"_s} + c.extra);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(readFile(path), DExportWriter::build(c.format, ordered, 0));
        // For example, a CSV run prints "Exported 3 names to <path> (CSV)" followed by a newline,
        // and the count is the three inserted rows.
        EXPECT_EQ(result.out,
                  u"Exported 3 names to %1 (%2)\n"_s.arg(
                      path, c.format == DExportWriter::Format::Csv ? u"CSV"_s : u"HTML"_s));
    }

    // The stored column mask applies when --columns is not given.
    ASSERT_EQ(
        cli.run({u"config"_s, u"set"_s, u"Options\\LV_Columns"_s, u"dword"_s, u"1"_s}).exitCode, 0);
    // LV_Columns was just stored as the dword 1. This export gives no --columns, so the file must
    // match a build with mask 1.
    const QString out = cli.dataDir() + u"/stored.csv"_s;
    ASSERT_EQ(cli.run({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, out}).exitCode, 0);
    EXPECT_EQ(readFile(out), DExportWriter::build(DExportWriter::Format::Csv, ordered, 1));
}

// Exit code 1 marks a file that could not be written and 2 marks a refused request. errorPart is
// the text the error message must contain: the path, or the flag at fault.
TEST(ExportCommandTest, BadRequestsAndUnwritableFiles) {
    CliRunner cli;
    const QString missing = cli.dataDir() + u"/no/such/folder/report.xls"_s;
    struct Case {
        QStringList args;
        int exitCode;
        QString errorPart;
    };
    // "xls" is refused as a --format value even though a .xls extension is accepted. An output
    // named report.txt or report, given without --format, is refused because the format cannot be
    // chosen, so the error names --format. "lots" is not a number for --columns.
    const Case cases[] = {
        {{u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, missing}, 1, missing},
        {{u"export"_s, u"--format"_s, u"xls"_s, u"--output"_s, u"x"_s}, 2, u"--format"_s},
        {{u"export"_s, u"--format"_s, u"csv"_s}, 2, u"--output"_s},
        {{u"export"_s, u"--output"_s, u"report.txt"_s}, 2, u"--format"_s},
        {{u"export"_s, u"--output"_s, u"report"_s}, 2, u"--format"_s},
        {{u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, u"x"_s, u"--columns"_s, u"lots"_s},
         2,
         u"--columns"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult result = cli.run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.err.contains(c.errorPart)) << result.err.toStdString();
    }
}
