#pragma once

#include "DPreferencesContext.h"

#include <QObject>
#include <QTimer>

class CMainFrame;
class CPreferencesCommands;

// Keeps the window in step with what another process (orvandel-cli) changes in the shared data
// folder: the settings file and the database. When the window becomes active, and every few
// seconds while it is, it looks whether the settings file's bytes or the database's change
// counter moved, and reads again what they hold: the lookup options and columns, the task
// builder settings and the language; the zones and their selection; the list's rows (once no
// lookup runs).
class DOutsideChanges : public QObject {
    Q_OBJECT
public:
    enum Change { None = 0, Settings = 1, Zones = 2, Rows = 4 };
    static constexpr int kIntervalMs = 3000;

    DOutsideChanges(CMainFrame& frame, CPreferencesCommands& commands,
                    const DPreferencesContext& context);

    // Looks now; returns what was read again (Change flags).
    int check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 dataVersion() const;

    CMainFrame& m_frame;
    CPreferencesCommands& m_commands;
    DPreferencesContext m_context;
    QTimer m_timer;
    qint64 m_seenVersion = -1;
};
