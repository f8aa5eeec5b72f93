/*
 * Turns one command line into an exit status. Path options are read first, then --version,
 * --take-over and --help/-h, then the command name, which is looked up in the command table. Table
 * entries without a run function are hidden from help and refused as "not available yet". Only a
 * known, runnable command gets a CliContext. Its status passes through finish() and then a check
 * that standard output was actually written.
 */
#include "CliMain.h"

#include "CliArgs.h"
#include "CliCommandTable.h"
#include "CliContext.h"
#include "online/DFirstStart.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void printHelp(QTextStream& out) {
    out << u"usage: "_s << CliContext::programName()
        << u" [--config-dir DIR] [--data-dir DIR] COMMAND [ARGUMENTS]\n\ncommands:\n"_s;
    for (const CliCommand& command : cliCommands()) {
        if (command.run)
            out << u"  "_s << command.synopsis << u'\n';
    }
}

// Until the shipped dictionaries and zones are applied, a person at a terminal is told once that
// "update" does it; scripts see nothing.
void tellAboutFirstStart(CliContext& context, const QString& command) {
    // No notice is given for "update" or "config", nor when standard error is not a terminal; the
    // notice appears only when tellOnce() returns true.
    if (command == u"update"_s || command == u"config"_s || !isatty(STDERR_FILENO))
        return;
    if (DFirstStart(context.paths().dataDir).tellOnce())
        context.warn(u"the dictionaries and zones are filled by \"%1 update\""_s.arg(
            CliContext::programName()));
}

// The same line CliContext::usage writes, for errors found before a context exists.
int usageError(QTextStream& err, const QString& message) {
    err << CliContext::programName() << u": "_s << message << u" (see \""_s
        << CliContext::programName() << u" help\")\n"_s;
    err.flush();
    return kExitUsage;
}

}  // namespace

int runCli(QStringList arguments, QTextStream& out, QTextStream& err) {
    QString pathError;
    // Bad path options are reported before any other argument is looked at.
    const DPaths paths = DPaths::fromArguments(arguments, &pathError);
    if (!pathError.isEmpty())
        return usageError(err, pathError);

    CliArgs args(arguments);
    // --version is answered before a context exists, so it never loads or saves the settings.
    if (args.takeFlag(u"--version"_s)) {
        out << CliContext::programName() << u' ' << QStringLiteral(ORVANDEL_VERSION) << u'\n';
        return kExitOk;
    }
    const bool takeOver = args.takeFlag(u"--take-over"_s);
    const bool helpFlag = args.takeFlag(u"--help"_s) || args.takeFlag(u"-h"_s);
    const std::optional<QString> name = args.takePositional();
    // The "help" command and the help flags print the same text and succeed.
    if (helpFlag || (name && *name == u"help"_s)) {
        printHelp(out);
        return kExitOk;
    }
    if (!name)
        return usageError(err, u"no command given"_s);
    const CliCommand* command = findCliCommand(*name);
    if (!command)
        return usageError(err, u"unknown command \"%1\""_s.arg(*name));
    if (!command->run)
        return usageError(err, u"the command \"%1\" is not available yet"_s.arg(*name));

    // The context is made only for a command that will run, so a bad command line never touches
    // the settings.
    CliContext context(paths, out, err);
    context.setTakeOver(takeOver);
    tellAboutFirstStart(context, *name);
    // finish() runs whatever the command returned, and may turn success into failure.
    int status = context.finish(command->run(context, args));
    // The flush comes before the status check, because a failed write is seen only once buffered
    // text is written.
    out.flush();
    // Output that could not be written (a full disk, say) is no success.
    if (status == kExitOk && out.status() == QTextStream::WriteFailed) {
        err << CliContext::programName() << u": cannot write the output\n"_s;
        status = kExitFailure;
    }
    err.flush();
    return status;
}
