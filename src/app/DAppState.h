#pragma once

#include "generation/DDictionaries.h"
#include "generation/DNameGenerator.h"
#include "generation/TaskBuilderSettings.h"
#include "l10n/DLanguageTranslator.h"

class DCandidateReceiver;
class DDatabase;
class DSettingsStore;
class ZoneTable;

// What lives for the whole run beside the active task manager: the task builder settings (read
// at start, written back at a normal end), the dictionaries, the generation engine, and the zone
// list that generation and the task builder view use: the manager's own table, so that one list of
// zones serves everyone. Built in main and handed down.
class DAppState {
public:
    DAppState(DDatabase& db, DSettingsStore& settings, ZoneTable& zones,
              DCandidateReceiver& receiver);
    ~DAppState();
    DAppState(const DAppState&) = delete;
    DAppState& operator=(const DAppState&) = delete;

    TaskBuilderSettings& taskBuilderSettings() { return m_taskBuilder; }
    DDictionaries& dictionaries() { return m_dictionaries; }
    ZoneTable& zones() { return m_zones; }
    DNameGenerator& nameGenerator() { return m_generator; }
    // The translator of every user-interface text, with the chosen language file loaded.
    DLanguageTranslator& translator() { return m_translator; }

    // Writes the task builder and language settings now (the destructor does it too).
    void save();
    // Reads the task builder settings again (after another process changed the settings);
    // true when that changed the language, which is then loaded.
    bool reloadTaskBuilder();

private:
    DSettingsStore& m_settings;
    TaskBuilderSettings m_taskBuilder;
    TaskBuilderSettings m_taskBuilderRead;  // as read or last saved
    DDictionaries m_dictionaries;
    ZoneTable& m_zones;
    DNameGenerator m_generator;
    DLanguageTranslator m_translator;
};
