#pragma once

#include "app/DAppCore.h"
#include "base/DDataFolderLock.h"
#include "base/DPaths.h"
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"

#include <QString>
#include <QTextStream>

#include <memory>

// What every command works with: the folders, the settings tree (loaded at construction, saved
// at the end of the run), the core with its database (opened on first use) and the two output
// streams.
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
    // readOnly: the command only reads, and may open the file for reading only when it cannot
    // be opened for writing.
    DDatabase* database(bool readOnly = false);
    // The core the desktop program runs on, its database open; null (with the error line
    // written) when the database cannot be opened.
    DAppCore* core(bool readOnly = false);

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

    // Writes one error line and returns kExitFailure.
    int fail(const QString& message);
    // Writes one error line about the command line and returns kExitUsage.
    int usage(const QString& message);
    void warn(const QString& message);

    // Saves the settings tree now; false (with the error line written) when that failed. A
    // failed save is told once; later calls fail without trying again.
    bool saveSettings();

    // Takes the data-folder lock for a command that changes the active task list, holding it
    // until the run ends; with wait set it waits for another holder. False, with the error line
    // (who holds it) written, when it is taken.
    bool lockList(bool wait);
    // For a command that changes the list: the list lock, then the core; null (with the error
    // line written) when either cannot be had.
    DAppCore* lockedCore(bool wait) { return lockList(wait) ? core() : nullptr; }
    // --take-over: a list lock left by another host more than a day ago is taken over.
    void setTakeOver(bool takeOver) { m_takeOver = takeOver; }

    // Ends the run of a command that ended with status: a database write that failed and the
    // settings that cannot be saved turn success into kExitFailure, each told in one line.
    int finish(int status);

    static QString programName();

private:
    DPaths m_paths;
    QTextStream& m_out;
    QTextStream& m_err;
    std::unique_ptr<DSettingsStore> m_settings;
    std::unique_ptr<DAppCore> m_core;
    bool m_databaseTried = false;
    bool m_takeOver = false;
    bool m_settingsFailed = false;
    bool m_finished = false;
    std::unique_ptr<DDataFolderLock> m_listLock;
};
