// Adds N fresh candidates to the task item table the way a generation run does: the existence
// test, then the insert, inside bounded transactions. The per-row cost must stay flat as the
// table grows.
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Seconds per row for n inserts into a fresh database; negative when a row was refused.
double runOnce(int n) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    if (!db.isOpen())
        return -1;
    DActiveTaskTable table(db);
    DInsertBatch batch(db);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        TaskItem item;
        // Scattered names, so the index is not filled in order.
        const quint32 key = static_cast<quint32>(i) * 2654435761u;
        item.domain_name =
            "cand" + QByteArray::number(key, 36) + '-' + QByteArray::number(i) + ".com";
        item.query_name = item.domain_name;
        item.gui_name = QString::fromLatin1(item.domain_name);
        item.display_name = item.gui_name;
        item.whois_server_src = "whois.verisign-grs.com";
        batch.beforeRow();
        const bool added = !table.Exists(&item) && table.Insert(&item);
        batch.afterRow();
        if (!added)
            return -1;
    }
    batch.commit();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9 / n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sizes[] = {10000, 100000, 1000000};
    double base = 0;
    int status = 0;
    for (int n : sizes) {
        const double perRow = runOnce(n);
        if (perRow <= 0) {
            std::printf("insert %d candidates: FAILED\n", n);
            status = 1;
            continue;
        }
        if (base == 0)
            base = perRow;
        const double ratio = perRow / base;
        std::printf(
            "insert %7d candidates: %9.0f rows/s, %6.2f us/row, per-row cost %.2fx that "
            "at %d (goal <= 1.30)%s\n",
            n, 1.0 / perRow, perRow * 1e6, ratio, sizes[0],
            n == sizes[0] ? "" : (ratio <= 1.3 ? " ok" : " OVER"));
        std::fflush(stdout);
    }
    return status;
}
