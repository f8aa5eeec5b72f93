#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "base/HostPort.h"
#include "storage/WhoisServerTable.h"

using namespace Qt::StringLiterals;

int runServersCommand(CliContext& context, CliArgs& args) {
    const auto action = args.takePositional();
    if (!action)
        return context.usage(u"servers needs list or add"_s);
    const QStringList rest = args.takeRest();
    if (!args.finish())
        return context.usage(args.error());
    if (*action == u"list"_s) {
        if (!rest.isEmpty())
            return context.usage(u"servers list takes no arguments"_s);
    } else if (*action == u"add"_s) {
        if (rest.isEmpty() || rest.size() > 2 || rest.at(0).trimmed().isEmpty())
            return context.usage(u"usage: servers add SERVER [PREFIX]"_s);
        QString error;
        if (!checkHostPort(rest.at(0), &error))
            return context.usage(error);
    } else {
        return context.usage(u"unknown servers action \"%1\""_s.arg(*action));
    }

    DDatabase* db = context.database();
    if (!db)
        return kExitFailure;
    WhoisServerTable table(*db, WhoisServerDefaults::fromSettings(context.settings()));
    if (*action == u"list"_s) {
        context.out() << u"id\tserver\tquery_prefix\n"_s;
        for (const WhoisServerRecord& r : table.servers())
            context.out() << r.id << u'\t' << TaskListPrinter::visible(r.Server) << u'\t'
                          << TaskListPrinter::visible(r.QueryPrefix) << u'\n';
        return kExitOk;
    }
    const QString& server = rest.at(0);
    for (const WhoisServerRecord& r : table.servers()) {
        // Only the first row of a server counts, so a second one would never be used.
        if (r.Server.size() == server.size() && r.Server.compare(server, Qt::CaseInsensitive) == 0)
            return context.fail(u"the server %1 is already in the list"_s.arg(server));
    }
    table.addServer(server, rest.value(1));
    table.load();
    if (table.servers().isEmpty() || table.servers().last().Server != server)
        return context.fail(u"the server %1 could not be stored"_s.arg(server));
    return kExitOk;
}
