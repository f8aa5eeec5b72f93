#pragma once

#include "DPreferencesContext.h"

#include <QObject>

class CDlgPreferences;
class CMainFrame;

// The main window's commands around the preferences: Tools "Preferences" and "Show
// Statistics", View "Languages" and File "Import proxies", and the re-labelling of the whole
// window when the language changes.
class CPreferencesCommands : public QObject {
    Q_OBJECT
public:
    CPreferencesCommands(CMainFrame& frame, const DPreferencesContext& context);

    // The dialog, opened on a tab and wired to the window; the caller runs it.
    CDlgPreferences* createPreferences(int tab);
    int openPreferences(int tab);
    // Imports the proxies of a file: "Import proxies" after the file is chosen.
    void importProxies(const QString& path);

    // Passes every text of the main window through the translator.
    void retranslate();
    // Fills the task builder's zone list again from the zone table.
    void refreshZones();

private:
    CMainFrame& m_frame;
    DPreferencesContext m_context;
};
