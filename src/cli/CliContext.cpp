#include "CliContext.h"

#include "CliCommand.h"

#include <QDir>

using namespace Qt::StringLiterals;

CliContext::CliContext(const DPaths& paths, QTextStream& out, QTextStream& err)
    : m_paths(paths),
      m_out(out),
      m_err(err),
      m_settings(std::make_unique<DSettingsStore>(paths.settingsFile())) {
    if (!m_settings->load())
        warn(m_settings->loadWarning());
}

CliContext::~CliContext() {
    if (!m_finished)
        finish(kExitOk);
}

int CliContext::finish(int status) {
    m_finished = true;
    if (m_core && status == kExitOk) {
        const QString error = m_core->database().writeError();
        if (!error.isEmpty())
            status = fail(u"cannot write the database %1: %2"_s.arg(
                QDir::toNativeSeparators(m_core->database().path()), error));
    }
    // The core and its database close before the settings are written, as the desktop program
    // does.
    m_core.reset();
    if (!saveSettings() && status == kExitOk)
        status = kExitFailure;
    m_listLock.reset();
    return status;
}

bool CliContext::lockList(bool wait) {
    if (!m_listLock)
        m_listLock = std::make_unique<DDataFolderLock>(m_paths.dataDir);
    QString error;
    if (m_listLock->acquire(wait, &error))
        return true;
    fail(error);
    return false;
}

QString CliContext::programName() {
    return u"orvandel-cli"_s;
}

DDatabase* CliContext::database() {
    DAppCore* opened = core();
    return opened ? &opened->database() : nullptr;
}

DAppCore* CliContext::core() {
    if (!m_databaseTried) {
        m_databaseTried = true;
        auto core = std::make_unique<DAppCore>(m_paths, *m_settings);
        if (core->database().isOpen())
            m_core = std::move(core);
        else
            fail(core->database().openError());
    }
    return m_core.get();
}

int CliContext::fail(const QString& message) {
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
    if (m_settingsFailed)
        return false;
    QString error;
    if (m_settings->save(&error))
        return true;
    m_settingsFailed = true;
    fail(error);
    return false;
}
