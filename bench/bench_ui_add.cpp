// The desktop list under load: 100,000 candidates generated through "Add to list" into the
// results list, against the same generation run with no window; then how long the user
// interface thread is kept from its events while another thread updates rows the way a
// lookup does.
#include "app/DAppState.h"
#include "base/DSettingsStore.h"
#include "generation/DGenerationProgress.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "tasks/DManagerActiveTaskList.h"
#include "ui/CDlgSearchList.h"
#include "ui/COrvandelView.h"
#include "ui/CTabModePage.h"
#include "ui/DColorListView.h"
#include "ui/DDesktop.h"
#include "ui/DResultsModel.h"
#include "ui/DVendorPages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCandidates = 100000;  // names typed on the Direct page times two zones

// Builds kCandidates / 2 names, one per line, as the Direct page's text. The multiplication wraps
// modulo 2^32 and scatters the base-36 prefix across consecutive indexes, and the "-i" suffix
// keeps each name distinct. For example, i = 0 gives "cand0-0".
QString directNames() {
    QStringList names;
    names.reserve(kCandidates / 2);
    for (int i = 0; i < kCandidates / 2; ++i) {
        const quint32 key = static_cast<quint32>(i) * 2654435761u;
        names << u"cand"_s + QString::number(key, 36) + u'-' + QString::number(i);
    }
    return names.join(u'\n');
}

// Members are built in declaration order and destroyed in reverse. The temporary directory
// therefore exists before the database opens in it and outlives it. The state, which holds
// references into the manager and database, goes first.
struct Program {
    QTemporaryDir dir;
    DSettingsStore settings;
    std::unique_ptr<DDatabase> db;
    std::unique_ptr<DManagerActiveTaskList> manager;
    std::unique_ptr<DAppState> state;

    // Both runs hand their candidates over through the manager's hand-over, as both programs do.
    Program() {
        db = std::make_unique<DDatabase>(dir.filePath(u"Orvandel.db"_s));
        const WhoisServerDefaults defaults = WhoisServerDefaults::fromSettings(settings);
        manager = std::make_unique<DManagerActiveTaskList>(*db, settings, defaults);
        // The manager is initialised before the app state is built, because the state takes the
        // manager's zones (dereferenced here) and its candidate receiver.
        manager->Initialise();
        state = std::make_unique<DAppState>(*db, settings, *manager->zones(),
                                            manager->candidateReceiver());
        TaskBuilderSettings& s = state->taskBuilderSettings();
        s.DomainsList = directNames();
        s.AllResults = 1;
    }
};

// Times the generation run alone, from thread creation until the worker finishes. *accepted is
// written on the worker and read by the caller only after wait().
double headlessSeconds(quint32* accepted) {
    Program program;
    DSilentProgress progress;
    QElapsedTimer timer;
    timer.start();
    // Generation runs on a worker thread in both cases.
    QThread* worker = QThread::create([&] {
        *accepted = program.state->nameGenerator().Run(
            MODE_DIRECT, program.state->taskBuilderSettings(), progress);
    });
    // This thread stores the candidates while the worker makes them.
    QEventLoop loop;
    // Connected before start(), so the finished signal cannot be missed and leave the loop running
    // forever.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The loop can quit as soon as finished is delivered. wait() makes sure the thread has fully
    // ended before it is deleted.
    worker->wait();
    delete worker;
    return timer.nsecsElapsed() / 1e9;
}

// Runs the same generation through the real view. The typed text and first show are processed
// before the timer starts, so only addToList and the queued work it leaves are counted.
double windowSeconds(quint32* accepted, int* rows) {
    Program program;
    DDesktop desktop;
    const DVendorPages vendor(program.settings);
    COrvandelView view(*program.state, *program.manager, desktop, vendor);
    view.resize(1200, 800);
    view.show();
    view.findChild<QPlainTextEdit*>(u"domainsList"_s)->setPlainText(directNames());
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    *accepted = view.addToList(MODE_DIRECT);
    QApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *rows = view.resultsPane()->model()->rowCount();
    return seconds;
}

// Another thread changes rows through blocking calls into the user interface thread, as the
// lookup's notifications do, while a 10 ms timer on that thread notes how late it runs.
void responsiveness() {
    DResultsModel model;
    DColorListView view;
    view.setResultsModel(&model);
    view.resize(1200, 600);
    view.show();
    std::vector<TaskItem> items(kCandidates);
    for (int i = 0; i < kCandidates; ++i) {
        items[i].id = i + 1;
        items[i].gui_name = u"name%1.com"_s.arg(i);
        model.appendItem(items[i], QColor(0xC0, 0xFF, 0xC0));
    }
    // Pending appends are flushed here so that they do not fall into the update timing below.
    model.flushPending();

    constexpr int kUpdates = 20000;
    std::vector<qint64> lateness;
    QElapsedTimer clock;
    clock.start();
    // Each tick measures lateness against the previous tick's time plus 10 ms, and early ticks
    // count as 0. For example, a first tick at 12 ms gives 2 ms late and expects the next at 22
    // ms.
    qint64 expected = 10;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        lateness.push_back(std::max<qint64>(0, clock.elapsed() - expected));
        expected = clock.elapsed() + 10;
    });
    tick.start();

    QElapsedTimer updates;
    updates.start();
    // The blocking connection makes the worker wait until the UI thread has run each update.
    // Updates therefore run one at a time, and the timer can only fire between them. The items are
    // touched only on the UI thread.
    QThread* worker = QThread::create([&] {
        for (int i = 0; i < kUpdates; ++i) {
            // The row index stays in int: at most 19,999 * 7919 = 158,370,081. For example, i = 13
            // gives 102,947 % 100,000 = 2,947.
            const int row = (i * 7919) % kCandidates;
            QMetaObject::invokeMethod(
                &model,
                [&, row, i] {
                    TaskItem& item = items[row];
                    item.last_checked = 1204708020 + i;
                    item.is_registered = i % 2;
                    item.check_flags = CHECK_WHOIS | DONE_WHOIS;
                    item.mutableResults().registrar = "Registrar " + QByteArray::number(i);
                    model.setStatus(row, u"Done"_s);
                    model.refreshRow(row, item);
                },
                Qt::BlockingQueuedConnection);
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Read before wait(), so the thread's teardown is not counted in the update rate.
    const double seconds = updates.nsecsElapsed() / 1e9;
    worker->wait();
    delete worker;
    tick.stop();

    std::sort(lateness.begin(), lateness.end());
    const qint64 worst = lateness.empty() ? 0 : lateness.back();
    // Index size * 99 / 100: with 500 samples that is sorted entry 495.
    const qint64 p99 = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    std::printf(
        "row updates during a lookup: %.0f per second; timer lateness p99 %lld ms, "
        "worst %lld ms (goal: under 100 ms, ratio %.2f)\n",
        kUpdates / seconds, static_cast<long long>(p99), static_cast<long long>(worst),
        worst / 100.0);

    QElapsedTimer paint;
    paint.start();
    for (int i = 0; i < 50; ++i) {
        view.scrollTo(model.index((i * 1999) % kCandidates, 0));
        view.viewport()->repaint();
    }
    std::printf("list repaint at a random place among %d rows: %.2f ms\n", kCandidates,
                paint.nsecsElapsed() / 1e6 / 50);
}

// A million rows appended to the list and a repaint far down in it.
void millionRows() {
    // Appends a million rows with one reused item. Only id and gui_name change per row.
    constexpr int kRows = 1000000;
    DResultsModel model;
    DColorListView view;
    view.setResultsModel(&model);
    view.resize(1200, 600);
    view.show();
    TaskItem item;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRows; ++i) {
        item.id = i + 1;
        item.gui_name = u"name%1.com"_s.arg(i);
        model.appendItem(item, QColor(0xC0, 0xFF, 0xC0));
    }
    // The flush and event pass are inside the timing, so the append figure includes the deferred
    // work.
    model.flushPending();
    QApplication::processEvents();
    const double append = timer.nsecsElapsed() / 1e9;
    timer.restart();
    int found = 0;
    // Probes every 97th id. Ids were appended as i + 1, so rowOfId(i + 1) should be i.
    for (int i = 0; i < kRows; i += 97) {
        found += model.rowOfId(i + 1) == i ? 1 : 0;
    }
    // (kRows + 96) / 97 is the probe count rounded up: for 1,000,000 rows, 10,310 probes.
    const double lookup = timer.nsecsElapsed() / 1e9 / ((kRows + 96) / 97);
    timer.restart();
    for (int i = 0; i < 50; ++i) {
        view.scrollTo(model.index((i * 19997) % kRows, 0));
        view.viewport()->repaint();
    }
    std::printf(
        "%d rows appended in %.2f s (%.1f us per row); row of an id %.2f us (%d found); "
        "repaint far down %.2f ms\n",
        kRows, append, append * 1e6 / kRows, lookup * 1e6, found, timer.nsecsElapsed() / 1e6 / 50);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is constructed, so the platform plugin is chosen without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    quint32 headlessAccepted = 0;
    const double headless = headlessSeconds(&headlessAccepted);
    quint32 windowAccepted = 0;
    int rows = 0;
    const double window = windowSeconds(&windowAccepted, &rows);
    std::printf("generation without window: %u candidates in %.2f s (%.0f per second)\n",
                headlessAccepted, headless, headlessAccepted / headless);
    std::printf(
        "Add to list into the results list: %u candidates, %d rows in %.2f s "
        "(%.0f per second); ratio to headless %.2f (goal at most 2)\n",
        windowAccepted, rows, window, windowAccepted / window, window / headless);
    responsiveness();
    millionRows();
    // Fails when the results list does not hold exactly one row per accepted candidate.
    return rows == static_cast<int>(windowAccepted) ? 0 : 1;
}
