#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class DSettingsStore;

// Writes the settings file shortly after this process changes a setting, so that what a session
// chose (the language, the window placement, the update and banner state) survives a crash, a
// killed process or a power cut. Changes made close together are written by one save, which
// merges them into the file as it is (DSettingsStore::save). Lives on the thread whose event
// loop runs the saves; changes may come from any thread.
class DSettingsAutosave : public QObject {
    Q_OBJECT
public:
    explicit DSettingsAutosave(DSettingsStore& store, int delayMs = 500, QObject* parent = nullptr);
    ~DSettingsAutosave() override;

    // Writes the pending changes at once; false, with the reason told by saveFailed, on failure.
    bool saveNow();

signals:
    // A save failed; told once per run of failures (the changes stay pending and are tried
    // again with the next change and at the end).
    void saveFailed(const QString& reason);

private:
    DSettingsStore& m_store;
    QTimer m_timer;
    bool m_failing = false;
};
