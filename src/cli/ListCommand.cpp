#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "storage/DActiveTaskTable.h"

#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

}  // namespace

int runListCommand(CliContext& context, CliArgs& args) {
    const QString formatName = args.takeOption(u"--format"_s).value_or(u"tsv"_s);
    if (!args.finish())
        return context.usage(args.error());
    const auto format = TaskListPrinter::formatFromName(formatName);
    if (!format)
        return context.usage(u"unknown format \"%1\" (tsv, csv or json)"_s.arg(formatName));
    DDatabase* db = context.database(true);
    if (!db)
        return kExitFailure;

    // The order the desktop program shows at start: by gui_name, ascending.
    DActiveTaskTable table(*db);
    TaskListPrinter printer(context.out(), *format);
    printer.setTerminal(isatty(fileno(stdout)) != 0);
    printer.begin();
    table.ForEachRow(kGuiNamePosition, true, [&printer](TaskItem&& item) { printer.write(item); });
    printer.end();
    return kExitOk;
}
