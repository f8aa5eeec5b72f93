// Adds N fresh candidates to the task item table the way a generation run does (InsertNew,
// inside bounded transactions; into an empty list the name index is built at the end of the
// run). The per-row cost must
// stay flat as the table grows. Two name orders: the order a generation run produces (two-word
// stems from a sorted word list, each with .com and .net), and a scattered order, the worst case
// for the name index.
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

struct Cost {
    double wall = -1;  // seconds per row
    double cpu = -1;   // processor seconds per row
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

enum class Order { Generation, Scattered };

// Words of three syllables, in alphabetical order of their index.
QByteArray word(int index) {
    static const char* const syllables[] = {"ba", "de", "fi", "go", "ku",
                                            "la", "me", "no", "pi", "ru"};
    return QByteArray(syllables[index / 100 % 10]) + syllables[index / 10 % 10] +
           syllables[index % 10];
}

QByteArray candidateName(int i, Order order) {
    if (order == Order::Scattered) {
        const quint32 key = static_cast<quint32>(i) * 2654435761u;
        return "cand" + QByteArray::number(key, 36) + '-' + QByteArray::number(i) + ".com";
    }
    const int stem = i / 2;
    return word(stem / 1000 % 1000) + word(stem % 1000) + QByteArray::number(stem / 1000000) +
           (i % 2 == 0 ? ".com" : ".net");
}

// One run of n inserts, names from index `first` on; false when a row was refused.
bool insertRun(DDatabase& db, DActiveTaskTable& table, int first, int n, Order order) {
    DInsertBatch batch(db);
    for (int i = first; i < first + n; ++i) {
        TaskItem item;
        item.domain_name = candidateName(i, order);
        item.gui_name = QString::fromLatin1(item.domain_name);
        item.whois_server_src = "whois.verisign-grs.com";
        batch.beforeRow();
        if (i == first)
            table.BeginRun();
        const bool added = table.InsertNew(&item);
        batch.afterRow();
        if (!added)
            return false;
    }
    batch.finish();
    return table.EndRun();
}

// The cost per row of n inserts into a database that holds `held` rows already (added before
// the clock starts, in generation order); negative when a row was refused.
Cost runOnce(int n, Order order, int held = 0) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    if (!db.isOpen())
        return {};
    DActiveTaskTable table(db);
    if (held > 0 && !insertRun(db, table, n, held, Order::Generation))
        return {};
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    if (!insertRun(db, table, 0, n, order))
        return {};
    const Cost cost{static_cast<double>(timer.nsecsElapsed()) / 1e9 / n,
                    (cpuSeconds() - cpuStart) / n};
    table.ReleaseStatements();
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes = {10000, 100000, 1000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }
    int status = 0;
    for (Order order : {Order::Generation, Order::Scattered}) {
        const char* orderName = order == Order::Generation ? "generation order" : "scattered order";
        Cost base;
        for (int n : sizes) {
            // The best of a few runs, so that a burst of other work on the machine does not count.
            Cost cost = runOnce(n, order);
            for (int run = 1; run < std::clamp(300000 / n, 1, 5) && cost.wall > 0; ++run) {
                const Cost again = runOnce(n, order);
                cost.wall = std::min(cost.wall, again.wall > 0 ? again.wall : cost.wall);
                cost.cpu = std::min(cost.cpu, again.cpu > 0 ? again.cpu : cost.cpu);
            }
            if (cost.wall <= 0) {
                std::printf("insert %d candidates, %s: FAILED\n", n, orderName);
                status = 1;
                continue;
            }
            if (base.wall <= 0)
                base = cost;
            const double ratio = cost.wall / base.wall;
            std::printf(
                "insert %7d candidates, %s: %7.0f rows/s, %5.1f us/row (cpu %5.1f); "
                "per-row cost %.2fx that at %d (cpu %.2fx), goal <= 1.30%s\n",
                n, orderName, 1.0 / cost.wall, cost.wall * 1e6, cost.cpu * 1e6, ratio,
                sizes.first(), cost.cpu / base.cpu,
                n == sizes.first() ? "" : (ratio <= 1.3 ? " ok" : " OVER"));
            std::fflush(stdout);
        }
    }
    // Names added to a list that already holds many: the name index is kept up row by row, so
    // this cost grows with the list (no goal; shown for comparison).
    constexpr int kHeld = 1000000;
    constexpr int kAdded = 100000;
    const Cost empty = runOnce(kAdded, Order::Scattered);
    const Cost filled = runOnce(kAdded, Order::Scattered, kHeld);
    if (empty.wall > 0 && filled.wall > 0)
        std::printf(
            "insert %7d candidates, scattered order, into a list of %d: %7.0f rows/s, "
            "%5.1f us/row; %.2fx the cost into an empty list (the name index kept up)\n",
            kAdded, kHeld, 1.0 / filled.wall, filled.wall * 1e6, filled.wall / empty.wall);
    return status;
}
