// Big lists: how long the list takes to come up (rows read by name into the manager, as the
// desktop program does at start) at 10,000, 200,000 and 2,000,000 rows, as a ratio of the
// per-row time at 10,000; then orvandel-cli export (CSV, HTML) and list (TSV, JSON) over the
// 2,000,000 rows, their speed and peak memory against the goals (>= 200,000 rows/s, < 100 MB).
// The rows are numbered as a generation numbers them (each zone's names in turn), so reading
// them by name gives the ids in strides.
#include "BigListFill.h"
#include "base/DSettingsStore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

bool fillHere(const QString& dataDir, int rows) {
    return fillBigList(dataDir, rows, "whois.example.net");
}

// Fills the list in a child process, so that this one stays small: a program it starts counts
// the memory of its parent at the start as its own.
bool fill(const QString& dataDir, int rows) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fillHere(dataDir, rows) ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Seconds to read the rows by name into a manager.
double startSeconds(const QString& dataDir, int* loaded) {
    DDatabase db(dataDir + u"/Orvandel.db"_s);
    DSettingsStore settings;
    const WhoisServerDefaults defaults = WhoisServerDefaults::fromSettings(settings);
    QElapsedTimer timer;
    timer.start();
    DManagerActiveTaskList manager(db, settings, defaults);
    manager.Initialise();
    int n = 0;
    for (auto& item : manager.table().LoadAll(kGuiNamePosition, true)) {
        manager.LoadItem(std::move(item));
        ++n;
    }
    *loaded = n;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double cpuSeconds = 0;
};

// Runs orvandel-cli with the arguments, standard output to outPath; its wall time and peak RSS.
ChildRun runCli(const QStringList& args, const QString& outPath) {
    const QByteArray program =
        (QCoreApplication::applicationDirPath() + u"/orvandel-cli"_s).toLocal8Bit();
    std::vector<QByteArray> storage{program};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = outPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
            run.cpuSeconds =
                static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes = {10000, 200000, 2000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }
    int status = 0;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    QList<int> filled;
    for (int n : sizes) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        if (!fill(dirs.back()->path(), n)) {
            std::printf("list of %d rows: FAILED to fill\n", n);
            dirs.pop_back();
            status = 1;
            continue;
        }
        filled << n / 3 * 3;
    }
    if (dirs.empty())
        return 1;
    const QString largest = dirs.back()->path();
    const int largestRows = filled.back();

    // While this process is small: a started program counts its parent's memory as its own.
    QTemporaryDir config;
    const QStringList common = {u"--config-dir"_s, config.path(), u"--data-dir"_s, largest};
    struct Command {
        const char* title;
        QStringList args;
    };
    const QString exportFile = largest + u"/report"_s;
    const Command commands[] = {
        {"export --format csv", {u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, exportFile}},
        {"export --format html",
         {u"export"_s, u"--format"_s, u"html"_s, u"--output"_s, exportFile}},
        {"list (tsv)", {u"list"_s}},
        {"list --format json", {u"list"_s, u"--format"_s, u"json"_s}},
    };
    for (const Command& c : commands) {
        const ChildRun run = runCli(common + c.args, largest + u"/stdout"_s);
        if (!run.ok) {
            std::printf("orvandel-cli %s: FAILED\n", c.title);
            status = 1;
            continue;
        }
        const double rate = largestRows / run.seconds;
        const double cpuRate = largestRows / std::max(run.cpuSeconds, 1e-6);
        const double peakMB = run.peakMiB * 1.048576;
        std::printf(
            "orvandel-cli %-20s %d rows: %6.2f s, %8.0f rows/s (%.2fx the goal of "
            "200,000; per processor second %8.0f, %.2fx), peak %6.1f MB (%.2fx the limit "
            "of 100)%s\n",
            c.title, largestRows, run.seconds, rate, rate / 200000.0, cpuRate, cpuRate / 200000.0,
            peakMB, peakMB / 100.0, rate >= 200000.0 && peakMB < 100.0 ? " ok" : " OVER");
        std::fflush(stdout);
    }
    QFile::remove(exportFile);
    QFile::remove(largest + u"/stdout"_s);

    double basePerRow = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        int loaded = 0;
        const double seconds = startSeconds(dirs[i]->path(), &loaded);
        const double perRow = seconds / std::max(loaded, 1);
        if (basePerRow <= 0)
            basePerRow = perRow;
        std::printf(
            "list start, %7d rows read by name into the manager: %6.2f s, %5.2f us/row; "
            "per-row time %.2fx that at %d\n",
            loaded, seconds, perRow * 1e6, perRow / basePerRow, filled.first());
        std::fflush(stdout);
    }
    return status;
}
