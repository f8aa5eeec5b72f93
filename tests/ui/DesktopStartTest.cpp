#include "UiHarness.h"

#include "base/DSettingsStore.h"
#include "support/QtPrinters.h"
#include "support/Spawn.h"
#include "support/TestFiles.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// Waits for the process to end; its wait status, or -1 when it still runs after the time.
int waitForExit(pid_t pid, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (clock.elapsed() < timeoutMs) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        QThread::msleep(50);
    }
    return -1;
}

}  // namespace

// The real program, run as the user runs it (as root here, without QTWEBENGINE_DISABLE_SANDBOX):
// a news feed with unread items opens the news dialog and its browser pane by itself, which must
// not end the program; SIGTERM then ends it cleanly, with the session's settings written (the
// window placement, the update check's NextUpdate, and the statistics, which only the end of a
// run writes); the next start reads them.
TEST(DesktopStartTest, NewsAsRootAndSigtermEndCleanlyWithTheSettingsSaved) {
    // The feed server's thread takes connections only once the application object exists.
    UiHarness::ensureApplication();
    const QByteArray feed =
        "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>News</title>"
        "<item><title>Unread</title><link>http://127.0.0.1:1/page.html</link></item>"
        "</channel></rss>";
    WhoisFixtureServer server(
        [&](const QByteArray&) {
            WhoisFixtureServer::Reply reply;
            reply.data = feed;
            return reply;
        },
        "\r\n\r\n");
    QTemporaryDir dir;
    const QString configDir = dir.filePath(u"config"_s);
    const QString dataDir = dir.filePath(u"data"_s);
    const QString settingsFile = configDir + u"/settings.json"_s;
    {
        DSettingsStore settings(settingsFile);
        const QString closed = u"http://127.0.0.1:1/"_s;
        settings.openKey(u"Services"_s)
            .writeString(u"NewsFeedUrl"_s, u"http://127.0.0.1:%1/feed.xml"_s.arg(server.port()));
        settings.openKey(QString()).writeString(u"CheckinURL"_s, closed + u"update.xml"_s);
        settings.openKey(u"BanerManager"_s).writeString(u"CheckinURL"_s, closed);
        ASSERT_TRUE(settings.save());
    }
    // The first-start files were applied before: this start has no long apply to wait for.
    writeFile(dataDir + u"/FirstStart"_s, "staged\n");

    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray errPath = QFile::encodeName(dir.filePath(u"stderr.txt"_s));
    const pid_t pid =
        spawnQuietly({QByteArray(ORVANDEL_BIN_DIR) + "/orvandel", "--config-dir",
                      QFile::encodeName(configDir), "--data-dir", QFile::encodeName(dataDir)},
                     errPath);
    if (!sandbox.isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    ASSERT_NE(pid, 0);
    // The start fetches the feed once; the news dialog, opening by itself, fetches it again.
    QElapsedTimer clock;
    clock.start();
    while (server.requests().size() < 2 && clock.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_GE(server.requests().size(), 2) << "the news dialog did not open";
    QThread::msleep(3000);  // the pane's browser starts
    EXPECT_EQ(waitForExit(pid, 0), -1) << "the program ended with the news dialog open";

    kill(pid, SIGTERM);
    const int status = waitForExit(pid, 20000);
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    const QString err = QString::fromUtf8(readFile(QFile::decodeName(errPath)));
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << "\n"
        << err.toStdString();

    if (geteuid() == 0) {
        EXPECT_EQ(err.count(u"without its sandbox"_s), 1) << err.toStdString();
    }
    DSettingsStore saved(settingsFile);
    ASSERT_TRUE(saved.load());
    EXPECT_EQ(saved.openKey(u"WndPosition"_s).readBinary(u"PosData"_s).size(), 44);
    EXPECT_GT(saved.openKey(QString()).readQword(u"NextUpdate"_s, 0), 0);
    // The statistics are written only by the end the program takes when it is closed.
    EXPECT_TRUE(saved.openKey(u"Statistis"_s).hasValue(u"TotalChecked"_s));

    // The next start runs on those settings and ends as cleanly.
    const pid_t again =
        spawnQuietly({QByteArray(ORVANDEL_BIN_DIR) + "/orvandel", "--config-dir",
                      QFile::encodeName(configDir), "--data-dir", QFile::encodeName(dataDir)});
    ASSERT_NE(again, 0);
    QThread::msleep(2000);
    kill(again, SIGTERM);
    const int second = waitForExit(again, 20000);
    if (second == -1) {
        kill(again, SIGKILL);
        waitpid(again, nullptr, 0);
    }
    EXPECT_TRUE(second != -1 && WIFEXITED(second) && WEXITSTATUS(second) == 0);
}
