/*
 * Builds the shared core lazily: the constructor opens only the database, manager() builds and
 * initialises the task manager on its first call, and state() first forces the manager so that the
 * state can take its zone table and candidate receiver. makeUpdateManager goes through both
 * getters, so calling it builds everything. The destructor resets the parts in reverse order of
 * dependency.
 */
#include "DAppCore.h"

#include "DAppState.h"
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "online/DUpdateManager.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "tasks/DManagerActiveTaskList.h"

DAppCore::DAppCore(const DPaths& paths, DSettingsStore& settings)
    : m_paths(paths),
      m_settings(settings),
      m_database(std::make_unique<DDatabase>(paths.databaseFile())) {}

DAppCore::~DAppCore() {
    // The state writes the task builder settings; the manager stops its worker before the
    // database closes.
    m_state.reset();
    m_manager.reset();
    m_database.reset();
}

DManagerActiveTaskList& DAppCore::manager() {
    if (!m_manager) {
        // Built only once; later calls return the same instance, so the WHOIS server defaults are
        // read from the settings only on the first call.
        m_manager = std::make_unique<DManagerActiveTaskList>(
            *m_database, m_settings, WhoisServerDefaults::fromSettings(m_settings));
        m_manager->Initialise();
        m_manager->setRdapBootstrap(std::make_shared<DRdapBootstrap>(m_paths.dataDir));
    }
    return *m_manager;
}

DAppState& DAppCore::state() {
    if (!m_state) {
        DManagerActiveTaskList& tasks = manager();
        m_state = std::make_unique<DAppState>(*m_database, m_settings, *tasks.zones(),
                                              tasks.candidateReceiver());
    }
    return *m_state;
}

std::unique_ptr<DUpdateManager> DAppCore::makeUpdateManager(const QString& folder) {
    DManagerActiveTaskList& tasks = manager();
    // The call to state() here also builds the state if nothing built it before; an empty folder
    // selects the data folder's update folder.
    return std::make_unique<DUpdateManager>(
        *m_database, state().dictionaries(), *tasks.zones(), *tasks.proxies(), m_settings,
        folder.isEmpty() ? DUpdateManager::updateFolder(m_paths.dataDir) : folder);
}
