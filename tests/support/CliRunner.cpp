#include "CliRunner.h"

#include <QProcess>

using namespace Qt::StringLiterals;

CliRunner::CliRunner() = default;

QString CliRunner::binary() {
    return QStringLiteral(ORVANDEL_BIN_DIR) + u"/orvandel-cli"_s;
}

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

CliResult CliRunner::run(const QStringList& arguments, const QByteArray& input) const {
    QProcess process;
    process.setProgram(binary());
    process.setArguments(QStringList{u"--config-dir"_s, configDir(), u"--data-dir"_s, dataDir()} +
                         arguments);
    process.start();
    CliResult result;
    if (!process.waitForStarted(30000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    result.exitCode =
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.error() - 100;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
