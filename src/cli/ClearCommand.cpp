/*
 * Empties the list of names under the list lock and reports how many were removed, or the
 * database's write error.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "storage/DActiveTaskTable.h"
#include "storage/SqlFormat.h"

using namespace Qt::StringLiterals;

int runClearCommand(CliContext& context, CliArgs& args) {
    const bool wait = args.takeFlag(u"--wait"_s);
    if (!args.finish())
        return context.usage(args.error());
    if (!context.lockList(wait))
        return kExitFailure;
    DDatabase* db = context.database();
    if (!db)
        return kExitFailure;
    DActiveTaskTable table(*db);
    // Counted before DeleteAll, since afterwards the table is empty; the count is reported only
    // when no write error follows.
    const int count =
        db->ExecScalar(Sql::format("SELECT COUNT(*) FROM %s;", DActiveTaskTable::tableName()));
    table.DeleteAll();
    if (db->hasWriteError())
        return context.fail(u"the list could not be cleared: %1"_s.arg(db->writeError()));
    context.out() << u"Cleared %1 names from the list\n"_s.arg(count);
    return kExitOk;
}
