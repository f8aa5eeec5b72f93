#pragma once

#include "CliCommand.h"

#include <QList>

// Every command of the command-line front end, in the order "help" lists them.
const QList<CliCommand>& cliCommands();
const CliCommand* findCliCommand(const QString& name);
