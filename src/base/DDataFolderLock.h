#pragma once

#include <QLockFile>
#include <QString>

// The lock "Orvandel.lock" in the data folder, held by whatever changes the active task list (a
// generation, a lookup, clearing the list, an update) so that two writers never interleave.
// Read-only work takes no lock. A holder that died leaves a lock the next taker removes.
class DDataFolderLock {
public:
    explicit DDataFolderLock(const QString& dataDir);
    ~DDataFolderLock();
    DDataFolderLock(const DDataFolderLock&) = delete;
    DDataFolderLock& operator=(const DDataFolderLock&) = delete;

    static QString fileName();  // "Orvandel.lock"

    // A lock left by another host may be taken over once it is this old.
    static constexpr qint64 kTakeOverSeconds = 24 * 60 * 60;

    // Takes the lock: at once or not at all, or with wait set after the holder lets go. On
    // failure the error names the holder ("The list is in use by orvandel (pid 1234)"), and for
    // a lock made on another host that host and the lock's age; such a lock is not waited for,
    // and with takeOver one older than kTakeOverSeconds is removed and taken.
    bool acquire(bool wait, QString* error = nullptr, bool takeOver = false);
    // After a failed acquire: the lock was made on another host more than a day ago.
    bool foreignAndOld() const { return m_foreignAndOld; }
    void release();
    bool isHeld() const { return m_held; }

private:
    QString m_path;
    QLockFile m_lock;
    bool m_held = false;
    bool m_foreignAndOld = false;
};
