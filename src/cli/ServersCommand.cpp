/*
 * Implements the "servers" command, which lists WHOIS servers and RDAP hosts with their rate
 * limits, adds a WHOIS server with an optional query prefix, or sets or clears a server's
 * per-minute and per-day rates. runServersCommand checks every argument before it opens the
 * database, so a usage error never reaches storage. The actual work is then handed to ServerLimits
 * or WhoisServerTable. A rate change is judged by the setter's result, while an added server is
 * judged by reloading the table and reading it back.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "base/HostPort.h"
#include "storage/ServerLimits.h"
#include "storage/WhoisServerTable.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by both usage errors of the rate action, so the two messages stay identical.
const QString kRateUsage =
    u"usage: servers rate [--rdap] SERVER PER_MINUTE [PER_DAY] | servers rate [--rdap] SERVER "
    u"default"_s;

// Writes the last three columns of a row. The source text goes through visible() like the other
// stored texts.
void printLimit(CliContext& context, const ServerLimit& limit) {
    context.out() << limit.perMinute << u'\t' << limit.perDay << u'\t'
                  << TaskListPrinter::visible(ServerLimits::sourceText(limit)) << u'\n';
}

// Prints two tables from a single rows() call: first the WHOIS rows with their id and query
// prefix, then the RDAP rows. The second header is printed only if at least one RDAP row exists.
int listServers(CliContext& context, const ServerLimits& limits) {
    const QList<ServerRateRow> rows = limits.rows();
    context.out() << u"id\tserver\tquery_prefix\tper_minute\tper_day\tsource\n"_s;
    for (const ServerRateRow& r : rows) {
        if (r.kind != ServerRateRow::Kind::Whois)
            continue;
        // An id of 0 or below is printed as "-" instead of a number.
        context.out() << (r.id > 0 ? QString::number(r.id) : u"-"_s) << u'\t'
                      << TaskListPrinter::visible(r.server) << u'\t'
                      << TaskListPrinter::visible(r.queryPrefix) << u'\t';
        printLimit(context, r.limit);
    }
    bool header = false;
    for (const ServerRateRow& r : rows) {
        if (r.kind != ServerRateRow::Kind::Rdap)
            continue;
        // The header goes out before the first RDAP row only, so a list without RDAP rows ends
        // after the WHOIS table.
        if (!header)
            context.out() << u"\nrdap_host\tper_minute\tper_day\tsource\n"_s;
        header = true;
        context.out() << TaskListPrinter::visible(r.server) << u'\t';
        printLimit(context, r.limit);
    }
    return kExitOk;
}

}  // namespace

int runServersCommand(CliContext& context, CliArgs& args) {
    const auto action = args.takePositional();
    if (!action)
        return context.usage(u"servers needs list, add or rate"_s);
    // Only the rate action looks for --rdap.
    const bool rdap = *action == u"rate"_s && args.takeFlag(u"--rdap"_s);
    const QStringList rest = args.takeRest();
    if (!args.finish())
        return context.usage(args.error());
    // These three are set only by the rate action and are read further down only when it is the
    // rate action.
    std::optional<int> perMinute;
    std::optional<int> perDay;
    bool clear = false;
    if (*action == u"list"_s) {
        if (!rest.isEmpty())
            return context.usage(u"servers list takes no arguments"_s);
    } else if (*action == u"add"_s) {
        // The add action takes one or two words: a server that is not blank, and an optional query
        // prefix.
        if (rest.isEmpty() || rest.size() > 2 || rest.at(0).trimmed().isEmpty())
            return context.usage(u"usage: servers add SERVER [PREFIX]"_s);
        QString error;
        if (!checkHostPort(rest.at(0), &error))
            return context.usage(error);
    } else if (*action == u"rate"_s) {
        if (rest.size() < 2 || rest.size() > 3 || rest.at(0).trimmed().isEmpty())
            return context.usage(kRateUsage);
        QString error;
        // For RDAP, the host check gives no message, so error stays empty and the "not an RDAP
        // host" text is built here. For WHOIS, checkHostPort fills error with its own message.
        if (rdap ? ServerLimits::rdapHostOf(rest.at(0)).isEmpty()
                 : !checkHostPort(rest.at(0), &error))
            return context.usage(error.isEmpty()
                                     ? u"\"%1\" is not an RDAP host or base URL"_s.arg(rest.at(0))
                                     : error);
        // "default" is matched in any case and clears the stored rate; "servers rate x default 5"
        // is rejected because nothing may follow it.
        clear = rest.at(1).compare(u"default"_s, Qt::CaseInsensitive) == 0;
        if (clear) {
            if (rest.size() > 2)
                return context.usage(kRateUsage);
        } else {
            // parseFigure gives no value for text outside 0 to the maximum, which leads to the
            // usage message below.
            perMinute = ServerLimits::parseFigure(rest.at(1), ServerLimits::kMaxPerMinute);
            if (!perMinute)
                return context.usage(
                    u"PER_MINUTE \"%1\" must be a whole number from 0 to %2 (0: no pacing), or "
                    u"default"_s.arg(rest.at(1))
                        .arg(ServerLimits::kMaxPerMinute));
            if (rest.size() > 2) {
                perDay = ServerLimits::parseFigure(rest.at(2), ServerLimits::kMaxPerDay);
                if (!perDay)
                    return context.usage(
                        u"PER_DAY \"%1\" must be a whole number from 0 to %2 (0: no daily limit)"_s
                            .arg(rest.at(2))
                            .arg(ServerLimits::kMaxPerDay));
            }
        }
    } else {
        return context.usage(u"unknown servers action \"%1\""_s.arg(*action));
    }

    // The database is opened only after every argument has passed its check.
    DDatabase* db = context.database();
    if (!db)
        return kExitFailure;
    if (*action == u"list"_s)
        return listServers(context, ServerLimits(*db, context.settings()));
    if (*action == u"rate"_s) {
        ServerLimits limits(*db, context.settings());
        const QString& server = rest.at(0);
        bool ok = false;
        if (clear)
            ok = rdap ? limits.clearRdapRate(server) : limits.clearWhoisRate(server);
        else if (rdap)
            ok = limits.setRdapRate(server, *perMinute, perDay.value_or(-1));
        else
            ok = limits.setWhoisRate(server, *perMinute, perDay.value_or(-1));
        if (!ok)
            return context.fail(u"the rate of %1 could not be stored"_s.arg(server));
        return kExitOk;
    }
    WhoisServerTable table(*db, WhoisServerDefaults::fromSettings(context.settings()));
    const QString& server = rest.at(0);
    // A duplicate is matched without regard to case; the size comparison skips the full compare
    // for names of a different length.
    for (const WhoisServerRecord& r : table.servers()) {
        // Only the first row of a server counts, so a second one would never be used.
        if (r.Server.size() == server.size() && r.Server.compare(server, Qt::CaseInsensitive) == 0)
            return context.fail(u"the server %1 is already in the list"_s.arg(server));
    }
    // addServer reports nothing itself, so the table is reloaded and its last row is compared,
    // case-sensitively, with the name as given.
    table.addServer(server, rest.value(1));
    table.load();
    if (table.servers().isEmpty() || table.servers().last().Server != server)
        return context.fail(u"the server %1 could not be stored"_s.arg(server));
    return kExitOk;
}
