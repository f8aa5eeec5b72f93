#pragma once

#include <QString>

class CliArgs;
class CliContext;

// Exit status of the command-line front end.
enum CliExit : int {
    kExitOk = 0,
    kExitFailure = 1,  // the work failed (for example the database cannot be opened)
    kExitUsage = 2,    // the command line is wrong
    kExitCheckAgain = 3,  // a lookup ended with names left to check again
};

// One entry of the command table: the first word of a command line and the function that runs
// the rest of it.
struct CliCommand {
    QString name;
    QString synopsis;  // shown by "help", one line per command
    int (*run)(CliContext& context, CliArgs& args) = nullptr;
    bool later = false;  // listed by "help" but not built yet
};
