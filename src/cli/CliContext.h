#pragma once

#include "base/DPaths.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"

#include <QString>
#include <QTextStream>

#include <memory>

// What every command works with: the folders, the settings tree (loaded at construction, saved
// at the end of the run), the database (opened on first use) and the two output streams.
class CliContext {
public:
    CliContext(const DPaths& paths, QTextStream& out, QTextStream& err);
    ~CliContext();
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    const DPaths& paths() const { return m_paths; }
    DSettingsStore& settings() { return *m_settings; }
    // The database, opened on the first call. When the file cannot be opened the error line
    // is written once and the result is null; the command then returns kExitFailure.
    DDatabase* database();

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

    // Writes one error line and returns kExitFailure.
    int fail(const QString& message);
    // Writes one error line about the command line and returns kExitUsage.
    int usage(const QString& message);
    void warn(const QString& message);

    // Saves the settings tree now; false (with the error line written) when that failed.
    bool saveSettings();

    static QString programName();

private:
    DPaths m_paths;
    QTextStream& m_out;
    QTextStream& m_err;
    std::unique_ptr<DSettingsStore> m_settings;
    std::unique_ptr<DDatabase> m_database;
    bool m_databaseTried = false;
};
