#pragma once

#include <QStringList>
#include <QTextStream>

// Runs one command line (without the program name) and returns the exit status. Needs a
// QCoreApplication.
int runCli(QStringList arguments, QTextStream& out, QTextStream& err);
