#include "support/QtPrinters.h"
#include "support/Spawn.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>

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
    for (const auto& [path, bytes] :
         {std::pair{database, QByteArray(2048, 'x')}, std::pair{settings, QByteArray("{ broken")}})
        writeFile(path, bytes);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray errPath = QFile::encodeName(dir.filePath(u"stderr.txt"_s));
    const pid_t pid =
        spawnQuietly({QByteArray(ORVANDEL_BIN_DIR) + "/orvandel", "--config-dir",
                      QFile::encodeName(configDir), "--data-dir", QFile::encodeName(dataDir)},
                     errPath);
    ASSERT_NE(pid, 0);
    QThread::msleep(2500);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);

    QFile errFile(QFile::decodeName(errPath));
    ASSERT_TRUE(errFile.open(QIODevice::ReadOnly));
    const QString err = QString::fromUtf8(errFile.readAll());
    EXPECT_TRUE(err.contains(database) && err.contains(u"not a database"_s)) << err.toStdString();
    EXPECT_TRUE(err.contains(settings)) << err.toStdString();
    QFile kept(database);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(2048, 'x'));
    EXPECT_EQ(QDir(configDir).entryList({u"settings.json.unreadable-*"_s}, QDir::Files).size(), 1);
}
