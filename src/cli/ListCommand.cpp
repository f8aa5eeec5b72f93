/*
 * Prints the active task table as tsv, csv or json, optionally limited to one verdict kind and
 * ordered by name or by score. Every option is taken and checked before the database is opened, so
 * a bad option never touches it. In name order, rows stream straight from the table to the
 * printer. In score order, they are first gathered with their scores, then sorted and written.
 * Both paths write between the printer's begin and end calls.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "generation/DNameScore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/ItemVerdict.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

}  // namespace

int runListCommand(CliContext& context, CliArgs& args) {
    const QString formatName = args.takeOption(u"--format"_s).value_or(u"tsv"_s);
    const std::optional<QString> only = args.takeOption(u"--only"_s);
    // Sort and --only are trimmed and lower-cased, so " Score" is accepted as score.
    const QString sort = args.takeOption(u"--sort"_s).value_or(u"name"_s).trimmed().toLower();
    if (!args.finish())
        return context.usage(args.error());
    const auto format = TaskListPrinter::formatFromName(formatName);
    if (!format)
        return context.usage(u"unknown format \"%1\" (tsv, csv or json)"_s.arg(formatName));
    // The rows whose verdict, as every view reads it, is the one asked for.
    std::optional<ItemVerdict::Kind> kind;
    if (only) {
        const QString wanted = only->trimmed().toLower();
        if (wanted == u"free"_s)
            kind = ItemVerdict::Kind::Free;
        else if (wanted == u"registered"_s)
            kind = ItemVerdict::Kind::Registered;
        else if (wanted == u"check-again"_s)
            kind = ItemVerdict::Kind::CheckAgain;
        else if (wanted == u"not-checked"_s)
            kind = ItemVerdict::Kind::NotChecked;
        else
            return context.usage(u"--only takes free, registered, check-again or not-checked"_s);
    }
    if (sort != u"name"_s && sort != u"score"_s)
        return context.usage(u"--sort takes name or score"_s);
    // With no --only every row passes; otherwise only rows whose verdict kind equals the chosen
    // one are printed.
    const auto shown = [&kind](const TaskItem& item) {
        return !kind || ItemVerdict::of(item).kind == *kind;
    };
    DDatabase* db = context.database(true);
    if (!db)
        return kExitFailure;

    // The order the desktop program shows at start: by gui_name, ascending.
    DActiveTaskTable table(*db);
    TaskListPrinter printer(context.out(), *format);
    printer.setTerminal(isatty(fileno(stdout)) != 0);
    printer.begin();
    if (sort == u"name"_s) {
        table.ForEachRow(kGuiNamePosition, true, [&](TaskItem&& item) {
            if (shown(item))
                printer.write(item);
        });
    } else {
        // Best first; names of equal score in name order.
        const DScoreWords words = DScoreWords::fromDictionary(*db);
        std::vector<std::pair<int, TaskItem>> rows;
        table.ForEachRow(kGuiNamePosition, true, [&](TaskItem&& item) {
            if (shown(item)) {
                const int score = DNameScore(item.domain_name, words);
                rows.emplace_back(score, std::move(item));
            }
        });
        // stable_sort keeps the name order the rows arrived in among equal scores: two rows
        // scoring 5 stay in name order, after any row scoring 7.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& row : rows)
            printer.write(row.second);
    }
    printer.end();
    return kExitOk;
}
