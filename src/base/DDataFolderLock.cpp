#include "DDataFolderLock.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

DDataFolderLock::DDataFolderLock(const QString& dataDir)
    : m_path(QDir(dataDir).filePath(fileName())), m_lock(m_path) {
    // A generation or a lookup may run for hours: the lock is stale only when its holder is
    // gone, never because of its age.
    m_lock.setStaleLockTime(0);
}

DDataFolderLock::~DDataFolderLock() {
    release();
}

QString DDataFolderLock::fileName() {
    return u"Orvandel.lock"_s;
}

bool DDataFolderLock::acquire(bool wait, QString* error) {
    if (m_held)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_held = wait ? m_lock.lock() : m_lock.tryLock(0);
    if (m_held || !error)
        return m_held;
    qint64 pid = 0;
    QString host, app;
    if (m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &app))
        *error =
            u"The list is in use by %1 (pid %2)"_s.arg(app.isEmpty() ? u"another program"_s : app)
                .arg(pid);
    else if (m_lock.error() == QLockFile::LockFailedError)
        *error = u"The list is in use by another program (lock file %1)"_s.arg(
            QDir::toNativeSeparators(m_path));
    else
        *error = u"Cannot make the lock file %1 (%2)"_s.arg(
            QDir::toNativeSeparators(m_path), m_lock.error() == QLockFile::PermissionError
                                                  ? u"permission denied"_s
                                                  : u"the disk may be full"_s);
    return false;
}

void DDataFolderLock::release() {
    if (m_held) {
        m_lock.unlock();
        m_held = false;
    }
}
