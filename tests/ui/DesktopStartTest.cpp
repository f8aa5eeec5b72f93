#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// A database that is not one and settings that cannot be read: the desktop program tells both
// (naming the file and the reason) and keeps running.
TEST(DesktopStartTest, BadFilesAreToldAndTheProgramRunsOn) {
    QTemporaryDir dir;
    const QString dataDir = dir.filePath(u"data"_s);
    const QString configDir = dir.filePath(u"config"_s);
    QDir().mkpath(dataDir);
    QDir().mkpath(configDir);
    const QString database = dataDir + u"/Orvandel.db"_s;
    const QString settings = configDir + u"/settings.json"_s;
    for (const auto& [path, bytes] : {std::pair{database, QByteArray(2048, 'x')},
                                      std::pair{settings, QByteArray("{ broken")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ORVANDEL_BIN_DIR) + u"/orvandel"_s,
                  {u"--config-dir"_s, configDir, u"--data-dir"_s, dataDir});
    ASSERT_TRUE(program.waitForStarted(30000));
    EXPECT_FALSE(program.waitForFinished(2500)) << "the program ended";
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(10000);

    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(database) && err.contains(u"not a database"_s)) << err.toStdString();
    EXPECT_TRUE(err.contains(settings)) << err.toStdString();
    QFile kept(database);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(2048, 'x'));
    EXPECT_EQ(QDir(configDir).entryList({u"settings.json.unreadable-*"_s}, QDir::Files).size(), 1);
}
