/*
 * Holds the table of command-line commands and looks one up by the first word of the command line.
 * Each row pairs a name with its synopsis line for help and the function that runs the rest of the
 * arguments; findCliCommand walks the rows for an exact match.
 */
#include "CliCommandTable.h"

using namespace Qt::StringLiterals;

// Each command group lives in its own file (XCommand.cpp with int runXCommand(CliContext&,
// CliArgs&)); it is declared here and named in its row of the table below.
int runConfigCommand(CliContext&, CliArgs&);
// Each declaration must match its definition's signature, as the table stores a plain function
// pointer; a mismatch leaves the name undefined at link time.
int runListCommand(CliContext&, CliArgs&);
int runClearCommand(CliContext&, CliArgs&);
int runStatsCommand(CliContext&, CliArgs&);
int runZonesCommand(CliContext&, CliArgs&);
int runServersCommand(CliContext&, CliArgs&);
int runProxiesCommand(CliContext&, CliArgs&);
int runGenerateCommand(CliContext&, CliArgs&);
int runLookupCommand(CliContext&, CliArgs&);
int runExportCommand(CliContext&, CliArgs&);
int runUpdateCommand(CliContext&, CliArgs&);
int runDetailsCommand(CliContext&, CliArgs&);

// Built once on the first call as a function-local static and returned by reference, so pointers
// into it stay valid for the rest of the program; rows keep the order written here.
const QList<CliCommand>& cliCommands() {
    // No row sets later, so every row here has its run function filled in.
    static const QList<CliCommand> table = {
        {u"generate"_s,
         u"generate [--mode direct|words|dictionaries|advanced] [--text TEXT | --file PATH|-] "
         u"[--group \"WORDS|POSITION[|optional]\"]... [--zones .com,.net] "
         u"[--hyphens never|always|optional] [--max-words N] [--max-results N] [--all-results] "
         u"[--max-length N] [--use-all-words|--no-use-all-words] "
         u"[--phrase-dictionary|--no-phrase-dictionary] [--acronyms] [--thesaurus] [--netspeak] "
         u"[--popular] [--max-word-alternatives none|1..10] [--wait]"_s,
         runGenerateCommand},
        {u"list"_s,
         u"list [--format tsv|csv|json] [--only free|registered|check-again|not-checked] "
         u"[--sort name|score]"_s,
         runListCommand},
        {u"lookup"_s,
         u"lookup [--dns | --type whois|dns|rdap] [--ranks LIST|none] [--timeout SECONDS] [--all] "
         u"[--no-dns-first] [--wait]"_s,
         runLookupCommand},
        {u"details"_s, u"details NAME [--wait]"_s, runDetailsCommand},
        {u"export"_s, u"export --output FILE [--format html|csv] [--columns MASK]"_s,
         runExportCommand},
        {u"config"_s, u"config list | get KEY | set KEY dword|qword|string|binary VALUE"_s,
         runConfigCommand},
        {u"clear"_s, u"clear [--wait]"_s, runClearCommand},
        {u"stats"_s, u"stats"_s, runStatsCommand},
        {u"zones"_s,
         u"zones list | add|change ZONE [--server HOST] [--rdap URL] [--min-length N] "
         u"[--colour 0xBBGGRR] [--selected 0|1] | remove ZONE | test ZONE | "
         u"select ZONE...|--all|--none|--on ZONE...|--off ZONE... | help"_s,
         runZonesCommand},
        {u"servers"_s,
         u"servers list | add SERVER [PREFIX] | rate [--rdap] SERVER PER_MINUTE [PER_DAY] | "
         u"rate [--rdap] SERVER default"_s,
         runServersCommand},
        {u"proxies"_s,
         u"proxies list | add TYPE HOST PORT [--user USER] [--password PASSWORD|-] | "
         u"remove TYPE HOST PORT | import FILE [--type socks4|socks4a|socks5|http]"_s,
         runProxiesCommand},
        {u"update"_s, u"update [--folder DIR] [--wait]"_s, runUpdateCommand},
    };
    return table;
}

// The comparison is exact and case-sensitive, so "List" or "lis" finds nothing and gives nullptr;
// if two rows shared a name, the first would win.
const CliCommand* findCliCommand(const QString& name) {
    for (const CliCommand& command : cliCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}
