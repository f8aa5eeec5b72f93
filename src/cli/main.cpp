/*
 * Runs the command-line program, passing runCli the arguments and stdout and stderr streams and
 * returning its result as the exit status.
 */
#include "CliMain.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Orvandel"_s);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own name, the first argument.
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runCli(arguments, out, err);
}
