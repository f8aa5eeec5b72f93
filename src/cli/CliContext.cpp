/*
 * Holds what one command needs during a run and closes it in a fixed order. The settings are
 * loaded when the object is built. The core and its database are opened lazily by the first core()
 * or database() call. The data-folder lock is taken only through lockList(). finish() checks for a
 * failed database write, destroys the core, saves the settings and only then drops the lock. If a
 * command never calls finish(), the destructor does it with kExitOk, so the settings are still
 * written.
 */
#include "CliContext.h"

#include "CliCommand.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

CliContext::CliContext(const DPaths& paths, QTextStream& out, QTextStream& err)
    : m_paths(paths),
      m_out(out),
      m_err(err),
      m_settings(std::make_unique<DSettingsStore>(paths.settingsFile())) {
    // A settings file that cannot be loaded is only a warning; the run goes on.
    if (!m_settings->load())
        warn(m_settings->loadWarning());
}

CliContext::~CliContext() {
    // The m_finished check keeps a second save from following an explicit finish().
    if (!m_finished)
        finish(kExitOk);
}

int CliContext::finish(int status) {
    m_finished = true;
    // The write error is checked only on success and only when the core was opened, so an earlier
    // failure keeps its own status and message.
    if (m_core && status == kExitOk) {
        const QString error = m_core->database().writeError();
        if (!error.isEmpty())
            status = fail(u"cannot write the database %1: %2"_s.arg(
                QDir::toNativeSeparators(m_core->database().path()), error));
    }
    // The core and its database close before the settings are written, as the desktop program
    // does.
    m_core.reset();
    // A failed save turns success into kExitFailure but leaves any other nonzero status as it was.
    if (!saveSettings() && status == kExitOk)
        status = kExitFailure;
    // The lock goes last, so it is held until the database is closed and the settings are written.
    m_listLock.reset();
    return status;
}

bool CliContext::lockList(bool wait) {
    // The lock object is made once and reused by later calls.
    if (!m_listLock)
        m_listLock = std::make_unique<DDataFolderLock>(m_paths.dataDir);
    QString error;
    if (m_listLock->acquire(wait, &error, m_takeOver))
        return true;
    // The hint is added only when foreignAndOld() reports the lock as foreign and old, which is
    // the case --take-over handles.
    if (m_listLock->foreignAndOld())
        error += u"; if that host no longer uses this folder, run again with --take-over"_s;
    fail(error);
    return false;
}

QString CliContext::programName() {
    return u"orvandel-cli"_s;
}

DDatabase* CliContext::database(bool readOnly) {
    DAppCore* opened = core(readOnly);
    return opened ? &opened->database() : nullptr;
}

DAppCore* CliContext::core(bool readOnly) {
    // The open is tried once per run: a failure writes its line once, and later calls return null
    // without retrying.
    if (!m_databaseTried) {
        m_databaseTried = true;
        auto core = std::make_unique<DAppCore>(m_paths, *m_settings);
        DDatabase& db = core->database();
        // The error from the writable open is kept, so that is the message shown if the read-only
        // fallback also fails.
        const QString error = db.openError();
        // A command that only reads still works where the file can be read but not written (a
        // data folder on a read-only mount).
        if (!db.isOpen() && readOnly && QFileInfo(m_paths.databaseFile()).isReadable())
            db.openReadOnly(m_paths.databaseFile());
        if (db.isOpen())
            m_core = std::move(core);
        else
            fail(error);
    }
    return m_core.get();
}

int CliContext::fail(const QString& message) {
    // Standard output is flushed first, so output already produced appears before the error line
    // when both go to one terminal.
    m_out.flush();
    m_err << programName() << u": "_s << message << u'\n';
    m_err.flush();
    return kExitFailure;
}

int CliContext::usage(const QString& message) {
    m_out.flush();
    m_err << programName() << u": "_s << message << u" (see \""_s << programName()
          << u" help\")\n"_s;
    m_err.flush();
    return kExitUsage;
}

void CliContext::warn(const QString& message) {
    m_err << programName() << u": warning: "_s << message << u'\n';
    m_err.flush();
}

bool CliContext::saveSettings() {
    // After one failed save, this returns false at once, so finish() neither retries nor writes
    // the error a second time.
    if (m_settingsFailed)
        return false;
    QString error;
    if (m_settings->save(&error))
        return true;
    m_settingsFailed = true;
    fail(error);
    return false;
}
