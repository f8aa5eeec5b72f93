/*
 * Writes the active task list to an HTML or CSV file. The format comes from the output file's
 * extension unless --format gives it. The columns come from the stored LV_Columns mask unless
 * --columns gives one. The database is opened for reading only, without the list lock, and rows
 * are streamed to the writer one at a time. The closing summary line goes to standard error when
 * the export itself went to standard output.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "base/DSettingDecl.h"
#include "export/DExportStream.h"
#include "storage/DActiveTaskTable.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

// Examples: "2047" and "0x7FF" both give 2047; "4294967296" is over 32 bits and is refused, and
// surrounding spaces are not trimmed.
std::optional<quint32> parseMask(const QString& text) {
    bool ok = false;
    const qulonglong value = text.startsWith(u"0x"_s, Qt::CaseInsensitive)
                                 ? text.mid(2).toULongLong(&ok, 16)
                                 : text.toULongLong(&ok, 10);
    if (!ok || value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<quint32>(value);
}

}  // namespace

int runExportCommand(CliContext& context, CliArgs& args) {
    const std::optional<QString> formatName = args.takeOption(u"--format"_s);
    const std::optional<QString> output = args.takeOption(u"--output"_s);
    const std::optional<QString> columns = args.takeOption(u"--columns"_s);
    if (!args.finish()) {
        return context.usage(args.error());
    }
    if (!output || output->isEmpty()) {
        return context.usage(u"--output FILE is required"_s);
    }
    if (formatName && *formatName != u"html"_s && *formatName != u"csv"_s) {
        return context.usage(u"--format takes html or csv"_s);
    }
    // As in the desktop program, the file's extension picks the format; --format overrides it.
    std::optional<DExportWriter::Format> format = DExportWriter::formatForPath(*output);
    if (formatName) {
        format =
            *formatName == u"html"_s ? DExportWriter::Format::Html : DExportWriter::Format::Csv;
    }
    if (!format) {
        return context.usage(
            u"cannot tell the format from the name %1: end it in .csv or .xls, or give --format "
            u"html or --format csv"_s.arg(*output));
    }
    // The stored column mask is the default, and --columns replaces it whole.
    quint32 mask = settingDecl(u"Options", u"LV_Columns").readDword(context.settings());
    if (columns) {
        const std::optional<quint32> parsed = parseMask(*columns);
        if (!parsed) {
            return context.usage(u"--columns takes a number such as 2047 or 0x7FF"_s);
        }
        mask = *parsed;
    }
    // Opened read-only-capable, so an export still works from a data folder on a read-only mount.
    DDatabase* db = context.database(true);
    if (!db) {
        return kExitFailure;
    }

    // Written as the rows are read, so that a list of millions needs no more memory than one.
    DExportStream stream(*format, mask);
    QString error;
    if (!stream.open(*output, &error,
                     DExportWriter::ownFiles(db->path(), context.settings().filePath()))) {
        return context.fail(u"cannot write %1: %2"_s.arg(*output, error));
    }
    // The order the desktop program shows at start: by gui_name, ascending.
    qint64 rows = 0;
    // rows counts every item handed to the stream, for the summary line.
    DActiveTaskTable(*db).ForEachRow(kGuiNamePosition, true, [&stream, &rows](TaskItem&& item) {
        stream.write(item);
        ++rows;
    });
    if (!stream.finish(&error)) {
        return context.fail(u"cannot write %1: %2"_s.arg(*output, error));
    }
    // Said on standard error when the export itself went to standard output.
    QTextStream& said = DExportWriter::descriptorOf(*output) == 1 ? context.err() : context.out();
    said << u"Exported %1 names to %2 (%3)\n"_s.arg(rows).arg(
        *output, *format == DExportWriter::Format::Csv ? u"CSV"_s : u"HTML"_s);
    return kExitOk;
}
