#pragma once

class DAppState;
class DDesktop;
class DManagerActiveTaskList;
class DSettingsStore;

// What the Preferences dialog and its tabs work on.
struct DPreferencesContext {
    DManagerActiveTaskList& manager;
    DAppState& app;
    DSettingsStore& settings;
    DDesktop& desktop;
};
