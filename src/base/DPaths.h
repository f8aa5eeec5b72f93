#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its settings tree and its data (database, update files, banner), and
// where it finds the files it ships with.
struct DPaths {
    QString configDir;
    QString dataDir;

    // Takes "--config-dir DIR" and "--data-dir DIR" (or "--x=DIR") out of the arguments; what is
    // not given comes from $ORVANDEL_CONFIG_DIR / $ORVANDEL_DATA_DIR, then the XDG folders.
    // A flag without its folder leaves an error text.
    static DPaths fromArguments(QStringList& arguments, QString* error = nullptr);

    QString settingsFile() const;
    QString databaseFile() const;

    // Read-only program data ("Languages", dictionaries) next to the executable: the build tree
    // keeps it in resources/data/, an installed tree in ../share/orvandel.
    static QString programDataDir();
};
