#pragma once

#include <QString>

class DAppCore;
class DSettingsStore;
class QWidget;

// What the desktop program does at start once its main window is shown: the update files of the
// data folder (and, on a data folder's first start, the ones that ship with the program) are
// applied: the proxy file at once, the zone and dictionary files on a worker under the progress
// dialog, which stays hidden unless one of those files is there. Then it asks the update service
// for a newer program (at most once per interval) and applies what that brought.
class DStartUpdates {
public:
    DStartUpdates(QWidget* window, DAppCore& core);

    // The folder of the shipped first-start files; by default found beside the executable.
    void setShippedFolder(const QString& folder) { m_shipped = folder; }

    // The whole start sequence: the list updates, the program update check under the single-run
    // lock (skipped while another instance holds it), then the list updates it brought. True when a
    // new program was installed and started, so this run ends.
    bool run();

    // Applies the update files; returns when they are done or the user cancelled.
    void applyListUpdates();

private:
    QWidget* m_window;
    DAppCore& m_core;
    QString m_dataDir;
    QString m_shipped;
    DSettingsStore& m_settings;
};
