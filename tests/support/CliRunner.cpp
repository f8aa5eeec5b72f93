/*
 * Starts the real command-line program as a child process, always pointing it at this runner's own
 * config and data folders, and collects its exit code and both output streams. The constructor
 * writes the settings file before anything else, so every later run reads it. runUnprivileged also
 * drops to another user when the tests themselves run as root.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

using namespace Qt::StringLiterals;

CliRunner::CliRunner() {
    // No run of the program may ask the machine's resolver or an outside service: DNS and the
    // RDAP bootstrap refresh go to a closed local port unless a test names its own server. The
    // local servers are not paced, unless a test gives them a rate.
    QDir().mkpath(configDir());
    // If the file cannot be opened, the write is skipped without any report.
    QFile file(settingsFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"Software\\Orvandel\\Options": {"DnsServers": {"string": "127.0.0.1:9"},)"
                   R"( "WhoisRatePerMinute": {"dword": 0}, "RdapRatePerMinute": {"dword": 0}},)"
                   R"( "Software\\Orvandel\\Services":)"
                   R"( {"RdapBootstrapUrl": {"string": "http://127.0.0.1:9/dns.json"}}})");
}

// Built from the ORVANDEL_BIN_DIR macro and independent of the temporary folders, which is why it
// can be static.
QString CliRunner::binary() {
    return QStringLiteral(ORVANDEL_BIN_DIR) + u"/orvandel-cli"_s;
}

// All four paths derive from m_dir, so each runner has folders of its own, and they go away with
// the QTemporaryDir.
QString CliRunner::configDir() const {
    return m_dir.filePath(u"config"_s);
}

QString CliRunner::dataDir() const {
    return m_dir.filePath(u"data"_s);
}

QString CliRunner::databaseFile() const {
    return dataDir() + u"/Orvandel.db"_s;
}

QString CliRunner::settingsFile() const {
    return configDir() + u"/settings.json"_s;
}

// The folder options always come before the test's own arguments.
CliResult CliRunner::run(const QStringList& arguments, const QByteArray& input) const {
    return start(
        binary(),
        QStringList{u"--config-dir"_s, configDir(), u"--data-dir"_s, dataDir()} + arguments, input);
}

CliResult CliRunner::runUnprivileged(const QStringList& arguments) const {
    const QStringList cli =
        QStringList{binary(), u"--config-dir"_s, configDir(), u"--data-dir"_s, dataDir()} +
        arguments;
    // Without root there is already no privilege to shed, so the program is started directly, with
    // no input.
    if (geteuid() != 0)
        return start(cli.first(), cli.mid(1), {});
    // QTemporaryDir creates its folder for the owner only. Opening the folders to everyone lets
    // the other user reach and write the settings and the database.
    for (const QString& dir : {m_dir.path(), configDir(), dataDir()}) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                       QFileDevice::WriteOther | QFileDevice::ExeOther);
    }
    // setpriv switches the user and group ids and clears the supplementary groups, then runs the
    // same command line.
    return start(u"setpriv"_s,
                 QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + cli,
                 {});
}

CliResult CliRunner::start(const QString& program, const QStringList& arguments,
                           const QByteArray& input) const {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    CliResult result;
    // If the program does not start within 30 s, the default result is returned: exit code -1 and
    // no output.
    if (!process.waitForStarted(30000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input even when there is no input lets a program that reads it see end of
    // file instead of waiting.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crashed program has no exit code, so one is made from the error that is far below any real
    // one. QProcess::Crashed (1) gives -101.
    result.exitCode =
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.error() - 100;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
