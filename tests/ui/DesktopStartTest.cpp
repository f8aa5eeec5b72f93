#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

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

    // posix_spawn rather than QProcess: its child runs no code of ours before exec, which keeps
    // the thread checker's view of this process intact for the tests that follow.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray program = QByteArray(ORVANDEL_BIN_DIR) + "/orvandel";
    const QByteArray errPath = QFile::encodeName(dir.filePath(u"stderr.txt"_s));
    std::vector<QByteArray> args{program, "--config-dir", QFile::encodeName(configDir),
                                 "--data-dir", QFile::encodeName(dataDir)};
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0);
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
