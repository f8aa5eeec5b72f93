// Generation throughput (through the real hand-over into the database, and through a hand-over
// that stores nothing) and the memory one held task item costs.
#include "base/DSettingsStore.h"
#include "generation/DCandidateReceiver.h"
#include "generation/DDictionaries.h"
#include "generation/DGenerationProgress.h"
#include "generation/DNameGenerator.h"
#include "generation/TaskBuilderSettings.h"
#include "storage/DDatabase.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Parts (a) and (c) print their results as ratios of these; neither goal changes the exit code.
constexpr double kCandidatesGoal = 300000.0;
constexpr double kBytesPerItemGoal = 300.0;

// Counts the names it is handed and their combined length (bytes of the name plus UTF-16 units of
// the display text) but keeps nothing, so part (b) times the generator without any storing.
class DiscardingReceiver : public DCandidateReceiver {
public:
    void AddCandidate(const QByteArray& name, const QString& display) override {
        count += 1;
        bytes += name.size() + display.size();
    }
    quint64 count = 0;
    quint64 bytes = 0;
};

// Twenty fixed words joined by spaces, at most 4 per name, and no hyphens; parts (a) and (b) share
// these settings, so their rates compare like for like.
TaskBuilderSettings benchSettings() {
    static const char16_t* words[] = {u"best",  u"hotel", u"cheap", u"travel", u"deals",
                                      u"city",  u"home",  u"shop",  u"online", u"world",
                                      u"green", u"smart", u"quick", u"cloud",  u"data",
                                      u"blue",  u"star",  u"fresh", u"media",  u"light"};
    TaskBuilderSettings s;
    QStringList list;
    for (const char16_t* w : words)
        list.append(QString::fromUtf16(w));
    s.WordsList = list.join(u' ');
    s.MaxWords = 4;
    s.UseAllWords = 0;
    s.Hyphens = HYPHENS_NEVER;
    s.AllResults = 1;
    return s;
}

// Selects .com and .net and clears the selection of every other zone, so the zones chosen do not
// depend on the defaults.
void selectComAndNet(ZoneTable& zones) {
    for (Zone& zone : zones.zones())
        zone.is_selected = zone.name_zone == u".com"_s || zone.name_zone == u".net"_s;
}

// Process-wide processor time, so in part (a) it includes the worker thread that generates the
// names.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The second field of /proc/self/statm is resident pages; for example, 25,000 pages of 4096 bytes
// give 102,400,000. It returns 0 if the file cannot be read or has fewer than two fields.
qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TaskBuilderSettings settings = benchSettings();
    // An argument (a, b or c) runs only that part, for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // No argument runs every part; "b" alone runs only part (b), whose database share then prints
    // 0 because storedRate is set only by part (a).
    auto wanted = [&only](const char16_t* part) {
        return only.isEmpty() || only == QStringView(part);
    };

    // (a) the whole road: generation, conversion, hand-over, database rows committed.
    double storedRate = 0;
    if (wanted(u"a")) {
        QTemporaryDir dir;
        DSettingsStore store;
        DDatabase db(dir.filePath(u"Orvandel.db"_s));
        DManagerActiveTaskList manager(db, store, WhoisServerDefaults());
        manager.Initialise();
        DDictionaries dictionaries(db);
        ZoneTable zones(db, WhoisServerDefaults());
        selectComAndNet(zones);
        DNameGenerator generator(dictionaries, zones, manager.candidateReceiver());
        DSilentProgress progress;

        QElapsedTimer timer;
        const double cpuStart = cpuSeconds();
        timer.start();
        // As both programs run it: a worker makes the names, this thread stores them.
        quint32 accepted = 0;
        // The generator runs on a worker while this thread's event loop runs until the worker's
        // finished signal quits it; the signal is connected before start so it cannot be missed,
        // and wait() makes sure the thread is fully done before it is deleted.
        QThread* worker = QThread::create(
            [&] { accepted = generator.Run(MODE_SIMPLE_WORDS, settings, progress); });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        // The row count is read from the table after the run; the rate below uses the accepted
        // count instead.
        const int rows = db.ExecScalar(u"SELECT COUNT(*) FROM active_task_iems;"_s);
        storedRate = accepted / seconds;
        std::printf(
            "generate+store: %u candidates, %d rows, %.3f s, %.0f candidates/s, "
            "%.2f x the goal of %.0f/s (processor time %.3f s over all threads: %.0f/s)\n",
            accepted, rows, seconds, storedRate, storedRate / kCandidatesGoal, kCandidatesGoal, cpu,
            accepted / cpu);
    }

    // (b) the same run with a hand-over that stores nothing.
    if (wanted(u"b")) {
        QTemporaryDir dir;
        DDatabase db(dir.filePath(u"Orvandel.db"_s));
        DDictionaries dictionaries(db);
        ZoneTable zones(db, WhoisServerDefaults());
        selectComAndNet(zones);
        DiscardingReceiver receiver;
        DNameGenerator generator(dictionaries, zones, receiver);
        DSilentProgress progress;

        QElapsedTimer timer;
        const double cpuStart = cpuSeconds();
        timer.start();
        // Runs on this thread directly, with no worker and no event loop, since nothing here is
        // stored.
        const quint32 accepted = generator.Run(MODE_SIMPLE_WORDS, settings, progress);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double rate = accepted / seconds;
        std::printf("generate only CPU time: %.3f s\n", cpuSeconds() - cpuStart);
        std::printf(
            "generate only: %u candidates, %.3f s, %.0f candidates/s; the database "
            "takes %.0f%% of the stored run\n",
            accepted, seconds, rate, storedRate > 0 ? 100.0 * (1.0 - storedRate / rate) : 0.0);
    }

    // (c) resident memory of one million held items, handed over as generation does.
    if (wanted(u"c")) {
        QTemporaryDir dir;
        DSettingsStore store;
        DDatabase db(dir.filePath(u"Orvandel.db"_s));
        DManagerActiveTaskList manager(db, store, WhoisServerDefaults());
        manager.Initialise();
        constexpr int kItems = 1000000;
        // Hands free heap memory back to the system first, so the baseline is not inflated by
        // memory the earlier setup already freed.
        malloc_trim(0);
        const qint64 before = residentBytes();
        for (int i = 0; i < kItems; ++i) {
            const QByteArray number = QByteArray::number(i);
            manager.AddCandidate("bestcheaphotel" + number + ".com",
                                 u"Best Cheap Hotel "_s + QString::fromLatin1(number) + u".com"_s);
        }
        manager.EndCandidates();
        const qint64 after = residentBytes();
        // For example, 280,000,000 resident bytes over a million items give 280 bytes each, 0.93
        // of the limit.
        const double perItem = double(after - before) / kItems;
        std::printf(
            "memory: %lld bytes resident for %d items, %.0f bytes per item, "
            "%.2f x the limit of %.0f\n",
            static_cast<long long>(after - before), kItems, perItem, perItem / kBytesPerItemGoal,
            kBytesPerItemGoal);
    }
    // Always 0; every part only prints its numbers against its goal.
    return 0;
}
