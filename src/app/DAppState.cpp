#include "DAppState.h"

DAppState::DAppState(DDatabase& db, DSettingsStore& settings, ZoneTable& zones,
                     DCandidateReceiver& receiver)
    : m_settings(settings),
      m_dictionaries(db),
      m_zones(zones),
      m_generator(m_dictionaries, m_zones, receiver) {
    m_taskBuilder.load(settings);
    m_taskBuilderRead = m_taskBuilder;
    // The language choice is kept with the task builder settings and used by the translator.
    m_translator.setLanguageFileName(m_taskBuilder.LanguageFileName);
    m_translator.setLanguagesPath(m_taskBuilder.LanguagesPath);
    m_translator.reloadFromSettings();
}

DAppState::~DAppState() {
    save();
}

void DAppState::save() {
    m_taskBuilder.LanguageFileName = m_translator.languageFileName();
    // Only what this process changed: another process may have set the rest meanwhile.
    m_taskBuilder.save(m_settings, &m_taskBuilderRead);
    m_taskBuilderRead = m_taskBuilder;
}

bool DAppState::reloadTaskBuilder() {
    const QString language = m_translator.languageFileName();
    m_taskBuilder.load(m_settings);
    m_taskBuilderRead = m_taskBuilder;
    m_translator.setLanguagesPath(m_taskBuilder.LanguagesPath);
    if (m_taskBuilder.LanguageFileName == language)
        return false;
    m_translator.setLanguageFileName(m_taskBuilder.LanguageFileName);
    m_translator.reloadFromSettings();
    return true;
}
