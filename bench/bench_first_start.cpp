// Applies the update files that ship with the program to a fresh database, as the first start
// does, and prints the time against the 30-second limit, the records per second, and the wall
// time of applying the same files a second time (which must change nothing).
#include "base/DSettingsStore.h"
#include "generation/DDictionaries.h"
#include "online/DFirstStart.h"
#include "online/DUpdateManager.h"
#include "online/DUpdateProgress.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/ZoneTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Processor time of the whole process across all threads, which can exceed wall time when work
// runs in parallel.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// records sums each file report's record count; rowsAdded sums row growth over all the tables the
// reports list.
struct Run {
    double wall = 0;
    double cpu = 0;
    qint64 records = 0;
    qint64 rowsAdded = 0;
};

// Stages the shipped files into the data folder and applies them.
Run apply(const QString& dataDir, const QString& shipped, bool fresh) {
    // The fresh run stages files as the first start does; the repeat copies each shipped file into
    // the update folder so the same files are applied again to the database the first run filled.
    if (fresh)
        DFirstStart(dataDir, shipped).stage();
    else
        for (const QString& name : DFirstStart(dataDir, shipped).shippedFiles())
            QFile::copy(shipped + u'/' + name, DUpdateManager::updateFolder(dataDir) + u'/' + name);
    DDatabase db(dataDir + u"/Orvandel.db"_s);
    DSettingsStore settings;
    DDictionaries dictionaries(db);
    ZoneTable zones(db, WhoisServerDefaults{});
    ProxyList proxies(db);
    DUpdateManager manager(db, dictionaries, zones, proxies, settings,
                           DUpdateManager::updateFolder(dataDir));
    DSilentUpdateProgress progress;
    Run run;
    QElapsedTimer clock;
    clock.start();
    // Timing begins after the database, dictionaries, zones and manager are built, so opening and
    // loading them is not counted.
    const double cpu0 = cpuSeconds();
    // Proxies first, then the list files with their reports, then a zone reload; only these three
    // steps are timed.
    manager.applyProxyFile();
    const QList<DUpdateFileReport> reports = manager.applyListFiles(progress);
    manager.reloadZones();
    run.wall = clock.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds() - cpu0;
    for (const DUpdateFileReport& r : reports) {
        run.records += r.records;
        for (qsizetype i = 0; i < r.tables.size(); ++i)
            run.rowsAdded += r.rowsAfter.value(i) - r.rowsBefore.value(i);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString shipped = DFirstStart::shippedFolder();
    // An empty folder path means no shipped files were found, and the benchmark exits with 1.
    if (shipped.isEmpty()) {
        std::fprintf(stderr, "no first-start update files beside the benchmark\n");
        return 1;
    }
    QTemporaryDir dir;
    const Run first = apply(dir.path(), shipped, true);
    // Zero records means the first apply did nothing worth timing, so the benchmark stops with 1
    // rather than dividing by a zero count.
    if (first.records == 0) {
        std::fprintf(stderr, "nothing was applied\n");
        return 1;
    }
    // The same folder as the first run, so this apply meets rows that already exist and should add
    // none.
    const Run second = apply(dir.path(), shipped, false);
    std::printf(
        "first-start apply: %.2f s wall (%.2f s processor) for %lld records; %.3f of the "
        "30 s limit\n",
        first.wall, first.cpu, static_cast<long long>(first.records), first.wall / 30.0);
    std::printf("first-start records per second: %.0f wall, %.0f processor\n",
                first.records / first.wall, first.records / first.cpu);
    std::printf(
        "second apply of the same files: %.2f s wall, %lld rows added (must be 0); "
        "%.2f of the first\n",
        second.wall, static_cast<long long>(second.rowsAdded), second.wall / first.wall);
    // Succeeds only when the repeat added no rows and the first apply took under 30 s of wall
    // time.
    return second.rowsAdded == 0 && first.wall < 30.0 ? 0 : 1;
}
