#include "DDataFolderLock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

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

namespace {

QString ageText(qint64 seconds) {
    if (seconds < 2 * 3600)
        return u"%1 minutes"_s.arg(seconds / 60);
    if (seconds < 2 * 86400)
        return u"%1 hours"_s.arg(seconds / 3600);
    return u"%1 days"_s.arg(seconds / 86400);
}

}  // namespace

bool DDataFolderLock::acquire(bool wait, QString* error, bool takeOver) {
    if (m_held)
        return true;
    m_foreignAndOld = false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_held = m_lock.tryLock(0);
    if (m_held)
        return true;
    qint64 pid = 0;
    QString host, app;
    const bool known =
        m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &app);
    const QString holder = app.isEmpty() ? u"another program"_s : app;
    // A lock made on another host cannot be tested for a living holder: it is never waited for
    // (that would be for ever), and one older than a day may be taken over when asked to.
    if (known && !host.isEmpty() && host != QSysInfo::machineHostName()) {
        const QDateTime made = QFileInfo(m_path).lastModified();
        const qint64 age = made.isValid() ? made.secsTo(QDateTime::currentDateTime()) : 0;
        m_foreignAndOld = age >= kTakeOverSeconds;
        if (takeOver && m_foreignAndOld && m_lock.removeStaleLockFile()) {
            m_held = m_lock.tryLock(0);
            if (m_held)
                return true;
        }
        if (error)
            *error = u"The list is in use by %1 (pid %2) on the host %3, for %4"_s.arg(holder)
                         .arg(pid)
                         .arg(host, ageText(std::max<qint64>(age, 0)));
        return false;
    }
    if (wait && m_lock.error() == QLockFile::LockFailedError) {
        m_held = m_lock.lock();
        if (m_held)
            return true;
    }
    if (!error)
        return false;
    if (known)
        *error = u"The list is in use by %1 (pid %2)"_s.arg(holder).arg(pid);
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
