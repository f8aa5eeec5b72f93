#include "DAppState.h"

DAppState::DAppState(DDatabase& db, DSettingsStore& settings, const WhoisServerDefaults& defaults,
                     DCandidateReceiver& receiver)
    : m_settings(settings),
      m_dictionaries(db),
      m_zones(db, defaults),
      m_generator(m_dictionaries, m_zones, receiver) {
    m_taskBuilder.load(settings);
    m_zones.load();
}

DAppState::~DAppState() {
    save();
}

void DAppState::save() {
    m_taskBuilder.save(m_settings);
}
