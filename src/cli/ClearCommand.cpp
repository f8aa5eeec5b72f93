#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "storage/DActiveTaskTable.h"

int runClearCommand(CliContext& context, CliArgs& args) {
    if (!args.finish())
        return context.usage(args.error());
    DDatabase* db = context.database();
    if (!db)
        return kExitFailure;
    DActiveTaskTable(*db).DeleteAll();
    return kExitOk;
}
