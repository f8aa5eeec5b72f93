#pragma once

#include "base/DPaths.h"

#include <QString>

#include <memory>

class DAppState;
class DDatabase;
class DManagerActiveTaskList;
class DSettingsStore;
class DUpdateManager;

// The core both programs run on, wired once: the database, the active task manager (with its
// zone table, proxies, WHOIS servers, sockets pool and RDAP bootstrap), the application state
// (task builder settings, dictionaries, generator, translator) and the update manager. The
// database opens at construction; the rest is built on first use, so that a command that only
// reads a table does not start the lookup machinery. Built on the thread the manager lives on;
// its parts go in the reverse order: the state, the manager, the database.
class DAppCore {
public:
    // The settings tree stays the caller's: it is loaded before and saved after the core.
    DAppCore(const DPaths& paths, DSettingsStore& settings);
    ~DAppCore();
    DAppCore(const DAppCore&) = delete;
    DAppCore& operator=(const DAppCore&) = delete;

    const DPaths& paths() const { return m_paths; }
    DSettingsStore& settings() { return m_settings; }
    DDatabase& database() { return *m_database; }
    // Initialised, with the RDAP bootstrap of the data folder.
    DManagerActiveTaskList& manager();
    // Built on the manager's zone table, handing candidates to the manager.
    DAppState& state();
    // Applies the update files of the folder (the data folder's update folder when empty) to
    // the manager's zones and proxies and the state's dictionaries.
    std::unique_ptr<DUpdateManager> makeUpdateManager(const QString& folder = QString());

private:
    DPaths m_paths;
    DSettingsStore& m_settings;
    std::unique_ptr<DDatabase> m_database;
    std::unique_ptr<DManagerActiveTaskList> m_manager;
    std::unique_ptr<DAppState> m_state;
};
