#include "CliCommandTable.h"

using namespace Qt::StringLiterals;

// Each command group lives in its own file and is declared here.
int runConfigCommand(CliContext&, CliArgs&);
int runListCommand(CliContext&, CliArgs&);
int runClearCommand(CliContext&, CliArgs&);
int runStatsCommand(CliContext&, CliArgs&);
int runZonesCommand(CliContext&, CliArgs&);
int runServersCommand(CliContext&, CliArgs&);
int runProxiesCommand(CliContext&, CliArgs&);
int runLookupCommand(CliContext&, CliArgs&);

const QList<CliCommand>& cliCommands() {
    static const QList<CliCommand> table = {
        {u"generate"_s, u"generate [--mode MODE] [--text TEXT | --file PATH|-] [OPTIONS]"_s,
         nullptr, true},
        {u"list"_s, u"list [--format tsv|csv|json]"_s, runListCommand},
        {u"lookup"_s, u"lookup [--dns] [--ranks LIST|none] [--timeout SECONDS]"_s,
         runLookupCommand},
        {u"export"_s, u"export --format html|csv --output FILE [--columns MASK]"_s, nullptr, true},
        {u"config"_s, u"config list | get KEY | set KEY dword|qword|string|binary VALUE"_s,
         runConfigCommand},
        {u"clear"_s, u"clear"_s, runClearCommand},
        {u"stats"_s, u"stats"_s, runStatsCommand},
        {u"zones"_s,
         u"zones list | add|change ZONE [--server HOST] [--min-length N] [--colour 0xBBGGRR] "
         u"[--selected 0|1] | remove ZONE | select ZONE...|--all|--none|--on ZONE...|--off ZONE..."_s,
         runZonesCommand},
        {u"servers"_s, u"servers list | add SERVER [PREFIX]"_s, runServersCommand},
        {u"proxies"_s,
         u"proxies list | add TYPE HOST PORT [--user USER] [--password PASSWORD|-] | "
         u"remove TYPE HOST PORT"_s,
         runProxiesCommand},
        {u"update"_s, u"update"_s, nullptr, true},
    };
    return table;
}

const CliCommand* findCliCommand(const QString& name) {
    for (const CliCommand& command : cliCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}
