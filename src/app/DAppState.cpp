#include "DAppState.h"

DAppState::DAppState(DDatabase& db, DSettingsStore& settings, ZoneTable& zones,
                     DCandidateReceiver& receiver)
    : m_settings(settings),
      m_dictionaries(db),
      m_zones(zones),
      m_generator(m_dictionaries, m_zones, receiver) {
    m_taskBuilder.load(settings);
    m_translator.readSettings(settings);
    m_translator.reloadFromSettings();
}

DAppState::~DAppState() {
    save();
}

void DAppState::save() {
    m_taskBuilder.save(m_settings);
    m_translator.writeSettings(m_settings);
}
