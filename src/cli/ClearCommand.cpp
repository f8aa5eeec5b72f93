#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "storage/DActiveTaskTable.h"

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
    DActiveTaskTable(*db).DeleteAll();
    return kExitOk;
}
