// The desktop window over big lists: the real main window over a stored list of 10,000 and of
// 2,000,000 names, headless. For each size: the time until the window shows with its first rows
// and until the whole list is in (a long list fills after the window shows), a
// sort by a column (as a header click), Select all, Delete of 10,000 selected rows (as the
// Delete command), and the start of a lookup (Start Lookup until the event loop runs again),
// each with the longest time the event loop was kept from a 10 ms timer; then the memory held
// against the items' own size, and each time at 2,000,000 against that at 10,000. Then the
// 2,000,000 names once more as a lookup that asked DNS first leaves them, each with its verdict.
// Goals: window <= 3 s, sort <= 2 s, delete <= 1 s, never blocked > 0.5 s, memory <= 1.5x.
#include "BigListFill.h"
#include "app/DAppCore.h"
#include "base/DPaths.h"
#include "base/DSettingsStore.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"
#include "ui/CDlgSearchList.h"
#include "ui/CMainFrame.h"
#include "ui/COrvandelView.h"
#include "ui/DColorListView.h"
#include "ui/DDesktop.h"
#include "ui/DResultsModel.h"
#include "ui/DVendorPages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

constexpr int kDeleted = 10000;

// The list as a generation stores it, or as its lookup leaves it.
bool fill(const QString& dataDir, int rows, bool checked) {
    return fillBigList(dataDir, rows, "127.0.0.1:9", checked);
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
double statusMiB(const char* key) {
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The highest peak of the actions printed so far, in MiB.
double g_peak = 0;

// Starts a new peak: VmHWM falls back to the present size (Linux 4.0 and later), so that the
// peak of each action shows on its own.
void resetPeak() {
    QFile file(u"/proc/self/clear_refs"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// Answers yes to every question, as a user confirming the delete.
class YesDesktop : public DDesktop {
public:
    bool ask(QWidget*, const QString&, const QString&) override { return true; }
    void showError(QWidget*, const QString& title, const QString& text) override {
        std::printf("error shown: %s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
    }
    void openAddress(const QString&) override {}
};

// Notes the longest gap between the runs of a 10 ms timer on this thread.
class StallWatch {
public:
    StallWatch() {
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_tick.start();
    }
    // The longest gap so far, the current one included.
    qint64 stop() {
        m_tick.stop();
        return std::max(m_longest, m_clock.elapsed() - m_last);
    }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Figures {
    std::map<std::string, double> values;
    void set(const std::string& key, double value) { values[key] = value; }
};

// Runs the action from the event loop, as a command the user gives, and lets the loop run on
// for a moment after it, so that what it left for the loop counts too. Its own seconds and the
// longest stall, in seconds.
// An action whose work goes on in later turns of the event loop counts until done() says so.
std::pair<double, double> act(const std::function<void()>& action,
                              const std::function<bool()>& done = {}) {
    StallWatch watch;
    double seconds = 0;
    QEventLoop loop;
    QTimer poll;
    watch.start();
    QElapsedTimer timer;
    QTimer::singleShot(20, [&] {
        timer.start();
        action();
        seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!done || done()) {
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            return;
        }
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!done())
                return;
            poll.stop();
            seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        });
        poll.start();
    });
    loop.exec();
    return {seconds, static_cast<double>(watch.stop()) / 1000.0};
}

// Prints the action's figures and its own peak of memory; then starts the next action's.
void print(const char* what, int rows, std::pair<double, double> r, double goal) {
    std::printf(
        "  %-34s %8.3f s  (goal %.1f s: %5.2fx)   longest stall %6.3f s (%5.2fx of 0.5 s)   "
        "peak %.0f MiB\n",
        what, r.first, goal, r.first / goal, r.second, r.second / 0.5, statusMiB("VmHWM:"));
    (void)rows;
    g_peak = std::max(g_peak, statusMiB("VmHWM:"));
    resetPeak();
}

// One list size in this process: the figures go to the file as "key value" lines.
int runOne(int rows, const QString& dataDir, const QString& out) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_ui_big_list";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Figures f;
    const double rssBefore = statusMiB("VmRSS:");

    QTemporaryDir config;
    DSettingsStore settings;
    // Nothing leaves this machine: DNS, the RDAP bootstrap and every WHOIS server are a closed
    // local port.
    settings.openKey(u"Options"_s).writeString(u"DnsServers"_s, u"127.0.0.1:9"_s);
    settings.openKey(u"Services"_s)
        .writeString(u"RdapBootstrapUrl"_s, u"http://127.0.0.1:9/dns.json"_s);
    settings.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 0);
    for (const char16_t* key : {u"WhoisServerCom", u"WhoisServerNet", u"WhoisServerOrg",
                                u"WhoisServerBiz", u"FallbackWhoisServer"})
        settings.openKey(u"Options"_s).writeString(QString::fromUtf16(key), u"127.0.0.1:9"_s);
    YesDesktop desktop;

    StallWatch startWatch;
    startWatch.start();
    QElapsedTimer timer;
    timer.start();
    auto core = std::make_unique<DAppCore>(DPaths{config.path(), dataDir}, settings);
    if (ZoneTable* zones = core->manager().zones()) {
        for (Zone zone : zones->zones()) {
            zone.whois_server = u"127.0.0.1:9"_s;
            zones->changeZone(zone);
        }
        core->manager().reloadZones();
    }
    const DVendorPages vendor(settings);
    auto* view = new COrvandelView(core->state(), core->manager(), desktop, vendor);
    CMainFrame frame(settings, desktop, vendor, view, view->resultsPane());
    frame.resize(1200, 800);
    frame.show();
    CDlgSearchList* pane = view->resultsPane();
    DColorListView* list = pane->view();
    // Until the window has painted with its first rows, then until the whole list is in.
    while (pane->model()->rowCount() == 0 && timer.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    const double window = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    while (view->readingList() && timer.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    const double whole = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double windowStall = static_cast<double>(startWatch.stop()) / 1000.0;
    const int shown = pane->model()->rowCount();
    std::printf("%d rows (%d shown):\n", rows, shown);
    print("window with rows", rows, {window, windowStall}, 3.0);
    std::printf("  %-34s %8.3f s  (the window answers meanwhile: longest stall above)\n",
                "whole list in", whole);
    f.set("window", window);
    f.set("whole_list", whole);
    f.set("window_stall", windowStall);
    const double rssWindow = statusMiB("VmRSS:");
    // The items' own: the item and its two names as the manager holds them, and a checked
    // item's results with their texts.
    double own = 0;
    for (const auto& item : core->manager().items()) {
        own += static_cast<double>(sizeof(TaskItem)) + item->domain_name.capacity() +
               2.0 * item->gui_name.capacity() + 64;  // the two strings' heap headers
        if (item->hasResults()) {
            const TaskItemResults& r = item->results();
            own += sizeof(TaskItemResults) + 16;  // and its heap header
            for (const QByteArray* text :
                 {&r.registrar, &r.whois_server, &r.referal_url, &r.status, &r.date_update,
                  &r.date_create, &r.date_expire, &r.rank_google, &r.rank_alexa, &r.rank_altavista,
                  &r.rank_alltheweb, &r.raw_data, &r.outcome_reason})
                own += text->capacity() > 0 ? text->capacity() + 32.0 : 0.0;
        }
    }
    const double ownMiB = own / 1048576.0;
    const int items = static_cast<int>(core->manager().items().size());

    const auto sorted = [&] { return !pane->sorting(); };
    const auto sort = act([&] { pane->clickHeader(DResultsModel::ColDomain); }, sorted);
    print("sort by Domain", rows, sort, 2.0);
    f.set("sort", sort.first);
    f.set("sort_stall", sort.second);
    const auto sortScore = act([&] { pane->clickHeader(DResultsModel::ColScore); }, sorted);
    print("sort by Score", rows, sortScore, 2.0);
    f.set("sort_score", sortScore.first);
    f.set("sort_score_stall", sortScore.second);

    const auto all = act([&] { list->selectAll(); });
    print("Select all", rows, all, 0.5);
    f.set("select_all", all.first);
    f.set("select_all_stall", all.second);

    // 10,000 rows from the middle of the list (half of a smaller list), selected as a
    // shift-click would; the rest are left for the lookup.
    const int deleted = std::min(kDeleted, shown / 2);
    const int first = shown / 2 - deleted / 2;
    const int last = first + deleted - 1;
    list->selectionModel()->select(
        QItemSelection(list->model()->index(first, 0),
                       list->model()->index(last, DResultsModel::ColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    QAction* remove = pane->command(u"actionDeleteRows"_s);
    // Until the rows have left the file too (a long selection leaves it on another thread).
    const auto del = act([&] { remove->trigger(); }, [&] { return !pane->deleting(); });
    const QByteArray deleteTitle = "Delete " + QByteArray::number(deleted) + " selected rows";
    print(deleteTitle.constData(), rows, del, 1.0);
    f.set("delete", del.first);
    f.set("delete_stall", del.second);
    const int left = pane->model()->rowCount();
    if (left != shown - (last - first + 1))
        std::printf("  DELETE left %d rows of %d\n", left, shown);

    const auto start = act([&] { view->startAction()->trigger(); });
    print("Start Lookup", rows, start, 0.5);
    f.set("start", start.first);
    f.set("start_stall", start.second);
    // Stop Lookup right after the start, while names are still being queued.
    const auto stop = act([&] { view->stopAction()->trigger(); });
    print("Stop Lookup", rows, stop, 0.5);
    f.set("stop", stop.first);
    f.set("stop_stall", stop.second);

    const double rss = statusMiB("VmRSS:");
    const double hwm = std::max(g_peak, statusMiB("VmHWM:"));
    std::printf(
        "  memory: at start %.0f MiB, window with rows %.0f MiB, now %.0f MiB, peak %.0f MiB; "
        "items' own %.0f MiB (%d items): window's growth %.2fx, peak growth %.2fx (goal 1.5x)\n",
        rssBefore, rssWindow, rss, hwm, ownMiB, items, (rssWindow - rssBefore) / ownMiB,
        (hwm - rssBefore) / ownMiB);
    f.set("rss_growth", (rssWindow - rssBefore) / ownMiB);
    f.set("peak_growth", (hwm - rssBefore) / ownMiB);

    QFile file(out);
    if (file.open(QIODevice::WriteOnly)) {
        for (const auto& [key, value] : f.values)
            file.write(QByteArray(key.c_str()) + ' ' + QByteArray::number(value, 'g', 9) + '\n');
    }
    file.close();
    std::fflush(stdout);
    // Without the teardown of millions of items: the figures are written.
    _exit(0);
}

std::map<std::string, double> readFigures(const QString& path) {
    std::map<std::string, double> f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            f[parts[0].toStdString()] = parts[1].toDouble();
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // bench_ui_big_list --one ROWS DATADIR OUT: one size in a process of its own, so that its
    // memory is its own.
    if (argc == 5 && qstrcmp(argv[1], "--one") == 0)
        return runOne(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]),
                      QString::fromLocal8Bit(argv[4]));
    // bench_ui_big_list [ROWS...]: the sizes (10,000 and 2,000,000 unless given); the last size
    // then runs again with every name checked.
    QList<int> sizes = {10000, 2000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }
    std::vector<std::map<std::string, double>> results;
    for (int run = 0; run <= sizes.size(); ++run) {
        const bool checked = run == sizes.size();
        const int rows = sizes.value(checked ? sizes.size() - 1 : run);
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        if (!fill(dir.path(), rows, checked)) {
            std::printf("list of %d rows: FAILED to fill\n", rows);
            return 1;
        }
        std::printf("list of %d %s stored in %.1f s\n", rows / 3 * 3,
                    checked ? "rows, each checked (registered by DNS)," : "rows",
                    static_cast<double>(timer.nsecsElapsed()) / 1e9);
        const QString out = dir.filePath(u"figures"_s);
        const QByteArray self = QFile::encodeName(QFile::decodeName(argv[0]));
        const QByteArray n = QByteArray::number(rows / 3 * 3);
        const QByteArray dataDir = QFile::encodeName(dir.path());
        const QByteArray outPath = QFile::encodeName(out);
        const QByteArray one = "--one";
        char* childArgv[] = {
            const_cast<char*>(self.constData()),    const_cast<char*>(one.data()),
            const_cast<char*>(n.constData()),       const_cast<char*>(dataDir.constData()),
            const_cast<char*>(outPath.constData()), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, self.constData(), nullptr, nullptr, childArgv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("list of %d rows: the window's run FAILED\n", rows);
            return 1;
        }
        // The checked run's figures stand on their own: the ratios compare the sizes.
        if (!checked)
            results.push_back(readFigures(out));
    }
    if (results.size() >= 2) {
        std::printf("ratios, %d rows against %d:\n", sizes.back(), sizes.front());
        for (const auto& [key, value] : results.back()) {
            const double base = results.front().count(key) ? results.front().at(key) : 0;
            std::printf("  %-18s %9.3f against %9.3f: %8.1fx\n", key.c_str(), value, base,
                        base > 0 ? value / base : 0.0);
        }
    }
    return 0;
}
