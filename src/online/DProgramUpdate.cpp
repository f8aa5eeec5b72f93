/*
 * Runs the periodic update check against a settings store. run reads the stored next-check time,
 * check-in address and interval, queries the service with the running build number and records the
 * next due time. When a newer version is offered and the user agrees, run calls installFrom.
 * installFrom downloads the package and its .minisig into a private temporary folder and verifies
 * the signature. install then unpacks every ZIP entry before placing any of them, swaps in the
 * program file or keeps the package, and copies the other entries into the update folder. Clock,
 * question, restart and notice all come through Environment.
 */
#include "DProgramUpdate.h"

#include "CXMLReader.h"
#include "DHttpClient.h"
#include "DMinisign.h"
#include "DUpdateManager.h"
#include "base/DSettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unzip.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kNextUpdate = u"NextUpdate"_s;
const QString kCheckinUrl = u"CheckinURL"_s;
const QString kBetweenCheckins = u"BetweenCheckins"_s;
// Seconds between check-ins when none is stored; run adds it to a time in seconds, so this is
// twelve hours.
constexpr quint32 kDefaultInterval = 43200;

// Text of the root's parent/child element, empty when either element is missing.
QString textOf(const XmlNode* root, const QString& parent, const QString& child) {
    const XmlNode* p = root->findChild(parent);
    const XmlNode* c = p ? p->findChild(child) : nullptr;
    return c ? c->firstText() : QString();
}

// The last path component of an archive entry's name; empty for folders and for names that
// would climb out of the folder.
QString entryFileName(const QByteArray& name) {
    // Backslashes count as separators too, so bin\tool.dll and bin/tool.dll both give tool.dll; a
    // name ending in a separator gives an empty result.
    QString text = QString::fromUtf8(name);
    text.replace(u'\\', u'/');
    const QString last = text.mid(text.lastIndexOf(u'/') + 1);
    if (last == u"."_s || last == u".."_s)
        return {};
    return last;
}

struct UnzipCloser {
    // Lets unique_ptr close the archive on every return path of install.
    void operator()(void* file) const { unzClose(static_cast<unzFile>(file)); }
};

}  // namespace

QString DProgramUpdate::defaultCheckinUrl() {
    return QStringLiteral(ORVANDEL_CHECKIN_URL);
}

DProgramUpdate::Environment DProgramUpdate::defaults(const QString& dataDir) {
    Environment env;
    env.dataDir = dataDir;
    env.programFile = QCoreApplication::applicationFilePath();
    env.tempDir = QDir::tempPath();
    env.publicKey = DMinisign::builtInPublicKey();
    env.version = QStringLiteral(ORVANDEL_VERSION_BUILD);
    // The new program runs on the same folders (--data-dir, --config-dir) as this one.
    const QStringList arguments = QCoreApplication::arguments();
    // Drops the program's own path, which QCoreApplication puts first.
    env.arguments = arguments.mid(1);
    env.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    env.start = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
    return env;
}

DProgramUpdate::DProgramUpdate(DSettingsStore& settings, Environment environment)
    : m_settings(settings), m_env(std::move(environment)) {}

std::array<int, 4> DProgramUpdate::parseVersion(const QString& text) {
    // Reads up to four runs of digits and skips anything between them; missing fields stay zero,
    // so "1, 0, 0, 23" gives {1, 0, 0, 23} and "2.5" gives {2, 5, 0, 0}.
    std::array<int, 4> v{0, 0, 0, 0};
    int index = 0;
    qsizetype i = 0;
    while (index < 4 && i < text.size()) {
        while (i < text.size() && !text[i].isDigit())
            ++i;
        if (i >= text.size())
            break;
        qint64 value = 0;
        while (i < text.size() && text[i].isDigit()) {
            // Digits after the value reaches 100000000 are ignored, which keeps the value within
            // int.
            if (value < 100000000)
                value = value * 10 + text[i].digitValue();
            ++i;
        }
        v[index++] = static_cast<int>(value);
    }
    return v;
}

QString DProgramUpdate::versionText(const std::array<int, 4>& v) {
    // Zero-padded so that run can compare versions as text: {1, 0, 0, 23} gives 01.00.00.023.
    return QString::asprintf("%02d.%02d.%02d.%03d", v[0], v[1], v[2], v[3]);
}

QString DProgramUpdate::checkinAddress(const QString& templ, int build) {
    QString address = templ;
    // Only the first %d is replaced: a template ending in ?b=%d with build 23 ends in ?b=23, and a
    // template without %d is used unchanged.
    const qsizetype at = address.indexOf(u"%d"_s);
    if (at >= 0)
        address.replace(at, 2, QString::number(build));
    return address;
}

quint32 DProgramUpdate::digitsOf(const QString& text) {
    quint64 value = 0;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // Digits are joined in order, so "12h30" gives 1230 and a text without digits gives 0;
            // values past 32 bits stay at 0xFFFFFFFF.
            value = value * 10 + static_cast<quint64>(c.unicode() - u'0');
            if (value > 0xFFFFFFFFu)
                return 0xFFFFFFFFu;
        }
    }
    return static_cast<quint32>(value);
}

bool DProgramUpdate::run() {
    DSettingsKey root = m_settings.openKey(QString());
    // A default of zero makes the very first run due.
    const qint64 nextUpdate = root.readQword(kNextUpdate, 0);
    const QString checkinUrl = root.readString(kCheckinUrl, defaultCheckinUrl());
    const quint32 betweenCheckins = root.readDword(kBetweenCheckins, kDefaultInterval);

    // The program file an earlier update moved aside.
    if (!m_env.programFile.isEmpty())
        QFile::remove(m_env.programFile + u'_');

    // Without a clock function the system time is used.
    const qint64 now = m_env.now ? m_env.now() : QDateTime::currentSecsSinceEpoch();
    if (now < nextUpdate) {
        m_outcome = Outcome::NotDue;
        return false;
    }
    const std::array<int, 4> running = parseVersion(m_env.version);
    // The fourth version field, the build number, fills the template's %d.
    const QString address = checkinAddress(checkinUrl, running[3]);

    CXMLReader reader;
    bool received = false;
    if (const auto target = DHttpClient::split(address)) {
        if (const auto body = DHttpClient::get(target->url(), kMaxAnswerBytes, m_env.timeoutMs)) {
            // An answer counts only when it parses and its root element is named info, in any
            // case.
            received = reader.parse(CXMLReader::fromUtf8(*body)) &&
                       reader.root()->name.compare(u"info"_s, Qt::CaseInsensitive) == 0;
        }
    }
    quint32 interval = betweenCheckins;
    // A received answer sets the interval from timer/between_checkins even when that element is
    // missing; that gives 0, and the next run is due at once.
    if (received)
        interval = digitsOf(textOf(reader.root(), u"timer"_s, u"between_checkins"_s));
    // The next due time is stored before any failure return, so an unreachable service is asked
    // again only after the stored interval.
    root.writeQword(kNextUpdate, now + interval);
    if (!received) {
        m_outcome = Outcome::NoAnswer;
        return false;
    }
    // The answer's values replace the stored ones as they are, even when empty.
    root.writeString(kCheckinUrl, textOf(reader.root(), u"config"_s, u"checkin_url"_s));
    root.writeDword(kBetweenCheckins, interval);

    const QString id = textOf(reader.root(), u"versions"_s, u"id"_s);
    if (!(versionText(running) < versionText(parseVersion(id)))) {
        m_outcome = Outcome::Current;
        return false;
    }
    // Without a question function the update counts as declined.
    if (!m_env.ask || !m_env.ask(id)) {
        m_outcome = Outcome::Declined;
        return false;
    }
    // The package address comes from versions/version of the same answer.
    m_outcome = installFrom(textOf(reader.root(), u"versions"_s, u"version"_s));
    if (m_outcome != Outcome::Installed)
        return false;
    // When the start function is missing or fails, run returns false and the outcome stays
    // Installed.
    if (m_env.start && m_env.start(m_env.programFile, m_env.arguments)) {
        m_outcome = Outcome::Restarted;
        return true;
    }
    return false;
}

DProgramUpdate::Outcome DProgramUpdate::installFrom(const QString& packageUrl) {
    const auto target = DHttpClient::split(packageUrl);
    // A file name of . or .. would name the private folder or its parent instead of a file inside
    // it.
    if (!target || target->fileName == u"."_s || target->fileName == u".."_s)
        return Outcome::Failed;
    // A folder of our own, so nobody else's file in the shared temporary folder is written.
    QTemporaryDir privateDir(m_env.tempDir + u"/orvandel-update-XXXXXX"_s);
    // QTemporaryDir removes the folder and everything in it when this function returns, so install
    // must copy out everything it keeps before then.
    if (!privateDir.isValid())
        return Outcome::Failed;
    const QString packageFile = privateDir.filePath(target->fileName);
    if (!DHttpClient::download(target->url(), packageFile, kMaxPackageBytes, m_env.timeoutMs))
        return Outcome::Failed;
    // The signature comes from the package address plus .minisig and may be at most 4096 bytes.
    const auto signature = DHttpClient::get(target->url() + u".minisig"_s, 4096, m_env.timeoutMs);
    if (!signature || !DMinisign::verifyFile(packageFile, *signature, m_env.publicKey)) {
        QFile::remove(packageFile);
        return Outcome::Failed;
    }
    return install(packageFile, privateDir.path());
}

DProgramUpdate::Outcome DProgramUpdate::install(const QString& packageFile,
                                                const QString& privateDir) {
    // A bare Windows program is of no use here.
    if (packageFile.endsWith(u".exe"_s, Qt::CaseInsensitive))
        return Outcome::Failed;
    // encodeName gives the path in the file system's 8-bit encoding, which the minizip open call
    // takes.
    std::unique_ptr<void, UnzipCloser> zip(unzOpen64(QFile::encodeName(packageFile).constData()));
    if (!zip)
        return Outcome::Failed;

    // Every entry is unpacked and checked before anything is placed, so a bad archive places
    // nothing.
    struct Entry {
        QString name;
        QString unpacked;
    };
    QList<Entry> entries;
    qint64 total = 0;
    const QString unpackDir = privateDir + u"/unpacked"_s;
    if (!QDir().mkpath(unpackDir))
        return Outcome::Failed;
    QByteArray buffer;
    for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(zip.get())) {
        // The entry limit counts only kept entries, because skipped folders are never appended.
        if (status != UNZ_OK || entries.size() >= kMaxEntries)
            return Outcome::Failed;
        unz_file_info64 info{};
        char name[256] = {};
        // One byte less than the buffer is offered, so the zero-filled name stays terminated; a
        // longer name comes back cut short.
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            return Outcome::Failed;
        // Entries are read whole into a buffer of fixed size; a larger one is refused rather
        // than written cut short.
        if (info.uncompressed_size > static_cast<quint64>(kEntryBufferBytes))
            return Outcome::Failed;
        // Folders and names ending in . or .. are skipped without being unpacked.
        const QString fileName = entryFileName(QByteArray(name));
        if (fileName.isEmpty())
            continue;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return Outcome::Failed;
        // One byte more than the limit, so an entry that yields more data than its header declared
        // is caught when read exceeds kEntryBufferBytes.
        buffer.resize(kEntryBufferBytes + 1);
        qint64 read = 0;
        for (;;) {
            // Reads until minizip returns 0 at the entry's end; a negative value is a
            // decompression error.
            const int n = unzReadCurrentFile(zip.get(), buffer.data() + read,
                                             static_cast<unsigned>(buffer.size() - read));
            if (n < 0) {
                unzCloseCurrentFile(zip.get());
                return Outcome::Failed;
            }
            if (n == 0)
                break;
            read += n;
            if (read > kEntryBufferBytes) {
                unzCloseCurrentFile(zip.get());
                return Outcome::Failed;
            }
        }
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK)  // a CRC error among others
            return Outcome::Failed;
        total += read;
        if (total > kMaxUnpackedBytes)
            return Outcome::Failed;
        // Unpacked files are named by entry index, so two entries with the same name get separate
        // files.
        const QString unpacked = unpackDir + u'/' + QString::number(entries.size());
        QFile out(unpacked);
        if (!out.open(QIODevice::WriteOnly) || out.write(buffer.constData(), read) != read)
            return Outcome::Failed;
        entries.append({fileName, unpacked});
    }

    const QFileInfo program(m_env.programFile);
    const QString updateFolder = DUpdateManager::updateFolder(m_env.dataDir);
    bool placed = false;
    bool kept = false;
    for (const Entry& entry : entries) {
        // An entry is the program when its last path component equals the executable's file name
        // exactly.
        if (!m_env.programFile.isEmpty() && entry.name == program.fileName()) {
            if (QFileInfo(program.absolutePath()).isWritable()) {
                const QString aside = m_env.programFile + u'_';
                QFile::remove(aside);
                // The running executable is renamed to programFile_ rather than overwritten; the
                // next run deletes that copy.
                if (QFile::exists(m_env.programFile) && !QFile::rename(m_env.programFile, aside))
                    return Outcome::Failed;
                if (!QFile::copy(entry.unpacked, m_env.programFile)) {
                    // A failed copy puts the old executable back under its own name.
                    QFile::rename(aside, m_env.programFile);
                    return Outcome::Failed;
                }
                // The new file gets the old one's permissions plus owner read and execute.
                QFile::setPermissions(m_env.programFile, QFile::permissions(aside) |
                                                             QFile::ExeOwner | QFile::ReadOwner);
                placed = true;
            } else {
                // An installed program is replaced by the system's package manager, not by us:
                // the verified package waits in the data folder.
                const QString keptFile = m_env.dataDir + u'/' + QFileInfo(packageFile).fileName();
                QDir().mkpath(m_env.dataDir);
                QFile::remove(keptFile);
                // An earlier kept package of the same name is replaced.
                if (!QFile::copy(packageFile, keptFile))
                    return Outcome::Failed;
                kept = true;
                if (m_env.tell)
                    m_env.tell(keptFile);
            }
            continue;
        }
        // Every other entry goes into the update folder; a file already there with the same name
        // is left as it is.
        if (!QDir().mkpath(updateFolder))
            return Outcome::Failed;
        const QString target = updateFolder + u'/' + entry.name;
        if (!QFile::exists(target))
            QFile::copy(entry.unpacked, target);
    }
    // Installed needs the program file placed, and Kept means only the package was kept; anything
    // else, even an archive with no usable entries, is DataInstalled.
    if (placed)
        return Outcome::Installed;
    return kept ? Outcome::Kept : Outcome::DataInstalled;
}
