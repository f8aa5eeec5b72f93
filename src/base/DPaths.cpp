/*
 * Resolves the config and data folders from, in order, command-line options, the ORVANDEL_
 * environment variables, then the XDG base folders with a fallback below home, and makes both
 * absolute and clean. Derives the settings and database file paths from them, and finds the
 * program's bundled data by probing folders relative to the executable.
 */
#include "DPaths.h"

#include "DSettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Removes every occurrence of the option, in both "--x value" and "--x=value" forms, and the last
// one wins; for example {"--data-dir","a","--data-dir=b"} leaves {} and returns "b". A trailing
// option with no value is dropped and sets the error, but keeps any earlier value.
QString takeOption(QStringList& arguments, const QString& name, QString* error) {
    QString value;
    for (qsizetype i = 0; i < arguments.size();) {
        const QString& arg = arguments.at(i);
        if (arg == name) {
            if (i + 1 >= arguments.size()) {
                if (error)
                    *error = u"option %1 needs a folder"_s.arg(name);
                arguments.removeAt(i);
                // No ++i: the removal shifts the next argument into slot i.
                continue;
            }
            value = arguments.at(i + 1);
            arguments.remove(i, 2);
            continue;
        }
        if (arg.startsWith(name + u'=')) {
            value = arg.mid(name.size() + 1);
            arguments.removeAt(i);
            continue;
        }
        ++i;
    }
    return value;
}

// With XDG_DATA_HOME unset and home /home/u, the result is /home/u/.local/share/Orvandel.
QString xdgDir(const char* variable, const QString& fallbackBelowHome) {
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        base = QDir::homePath() + u'/' + fallbackBelowHome;
    return base + u"/Orvandel"_s;
}

}  // namespace

DPaths DPaths::fromArguments(QStringList& arguments, QString* error) {
    DPaths paths;
    paths.configDir = takeOption(arguments, u"--config-dir"_s, error);
    paths.dataDir = takeOption(arguments, u"--data-dir"_s, error);
    if (paths.configDir.isEmpty())
        paths.configDir = qEnvironmentVariable("ORVANDEL_CONFIG_DIR");
    if (paths.configDir.isEmpty())
        paths.configDir = xdgDir("XDG_CONFIG_HOME", u".config"_s);
    if (paths.dataDir.isEmpty())
        paths.dataDir = qEnvironmentVariable("ORVANDEL_DATA_DIR");
    if (paths.dataDir.isEmpty())
        paths.dataDir = xdgDir("XDG_DATA_HOME", u".local/share"_s);
    paths.configDir = QDir::cleanPath(QDir(paths.configDir).absolutePath());
    paths.dataDir = QDir::cleanPath(QDir(paths.dataDir).absolutePath());
    return paths;
}

QString DPaths::settingsFile() const {
    return configDir + u'/' + DSettingsStore::defaultFileName();
}

QString DPaths::databaseFile() const {
    return dataDir + u"/Orvandel.db"_s;
}

QString DPaths::programDataDir() {
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const QStringList candidates = {
        exeDir + u"/../share/orvandel"_s,
        exeDir + u"/../../resources/data"_s,
        exeDir + u"/../resources/data"_s,
    };
    // The first candidate that exists wins; otherwise the executable's own folder is used.
    for (const QString& dir : candidates) {
        if (QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    }
    return QDir::cleanPath(exeDir);
}
