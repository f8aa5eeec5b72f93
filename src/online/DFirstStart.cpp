/*
 * Applies the shipped .upd files once per data folder by staging them in the update folder.
 * Progress is kept in a one-line state file holding "staged" or "told". The shipped files stay
 * pending until the state is "staged". stage copies each missing file through a ".part" name, and
 * markApplied writes "staged" afterwards. tellOnce writes "told", which does not end pending, so
 * staging still runs on later starts.
 */
#include "DFirstStart.h"

#include "DUpdateManager.h"
#include "base/DSafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString kStaged = u"staged"_s;
const QString kTold = u"told"_s;

}  // namespace

QString DFirstStart::shippedFolder() {
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // The installed share/orvandel path is tried before the build tree's resources/data; the first
    // that exists wins.
    for (const QString& dir :
         {exeDir + u"/../share/orvandel/updates"_s, exeDir + u"/../resources/data/updates"_s}) {
        if (QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    }
    return {};
}

DFirstStart::DFirstStart(QString dataDir, QString shipped)
    : m_dataDir(std::move(dataDir)), m_shipped(std::move(shipped)) {}

QStringList DFirstStart::shippedFiles() const {
    if (m_shipped.isEmpty())
        return {};
    return QDir(m_shipped).entryList({u"*.upd"_s}, QDir::Files, QDir::Name);
}

QString DFirstStart::stateFile() const {
    return m_dataDir + u"/FirstStart"_s;
}

QString DFirstStart::readState() const {
    QFile file(stateFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 64 bytes count; trimming drops the newline that writeState appends.
    return QString::fromLatin1(file.read(64)).trimmed();
}

bool DFirstStart::writeState(const QString& state) {
    QDir().mkpath(m_dataDir);
    return writeFileAtomically(stateFile(), state.toLatin1() + '\n');
}

bool DFirstStart::pending() const {
    return readState() != kStaged && !shippedFiles().isEmpty();
}

QStringList DFirstStart::stage() {
    QStringList copied;
    if (!pending())
        return copied;
    const QString folder = DUpdateManager::updateFolder(m_dataDir);
    if (!QDir().mkpath(folder))
        return copied;
    for (const QString& name : shippedFiles()) {
        const QString target = folder + u'/' + name;
        // A file already waiting under that name is left as it is and not reported as copied.
        if (QFile::exists(target))
            continue;
        // Copied under a temporary name first, so a half-copied file is never applied.
        const QString partial = target + u".part"_s;
        QFile::remove(partial);
        if (!QFile::copy(m_shipped + u'/' + name, partial) || !QFile::rename(partial, target)) {
            QFile::remove(partial);
            // The files copied before the failure stay in the update folder and are in the
            // returned list.
            return copied;  // tried again on the next start
        }
        // Copies of read-only installed files must stay deletable.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        copied.append(name);
    }
    return copied;
}

void DFirstStart::markApplied() {
    // Nothing is written when no files ship or the state is already "staged".
    if (pending())
        writeState(kStaged);
}

bool DFirstStart::tellOnce() {
    // After "told" the files stay pending, so this returns false on later starts until markApplied
    // writes "staged".
    if (!pending() || readState() == kTold)
        return false;
    writeState(kTold);
    return true;
}
