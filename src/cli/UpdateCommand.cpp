/*
 * Runs the "update" command, which applies the proxy file and the list files of an update folder
 * to the data folder, reports each file and shows progress on standard error. Before anything
 * changes it takes the list lock and a QLockFile for the data folder. It then stages any
 * first-start files, applies the proxy file, applies the list files under an UpdateBar that turns
 * Ctrl+C into cancellation, and reloads the zones. First start is marked as applied only when no
 * present file failed or was cancelled and the default folder was used.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "base/AnsiText.h"
#include "online/DFirstStart.h"
#include "online/DUpdateManager.h"
#include "online/DUpdateProgress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>

#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Set from the SIGINT handler and read by isCancelled(). It is atomic so the handler and the
// update code can share it, and each new UpdateBar clears it.
std::atomic<bool> g_cancelled{false};

void onInterrupt(int) {
    g_cancelled.store(true);
}

// The update's progress on standard error: on a terminal one line with the file's caption and
// a bar, redrawn at most ten times a second; nothing otherwise. Ctrl+C cancels.
class UpdateBar : public DUpdateProgress {
public:
    // Installs the Ctrl+C handler and keeps the previous one, so an interrupt sets the flag
    // instead of ending the process. The destructor restores that previous handler.
    explicit UpdateBar(bool terminal) : m_terminal(terminal) {
        g_cancelled.store(false);
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
        m_clock.start();
    }
    // Clears the bar's line and restores the previous SIGINT handler. The bar's scope in
    // runUpdateCommand therefore limits the handler to applyListFiles.
    ~UpdateBar() override {
        finish();
        sigaction(SIGINT, &m_previous, nullptr);
    }
    UpdateBar(const UpdateBar&) = delete;
    UpdateBar& operator=(const UpdateBar&) = delete;

    void Show() override {}
    // A new file resets the position and always redraws, so its caption appears at once.
    void SetRange(quint32 max, const QString& caption) override {
        m_max = max;
        m_caption = caption;
        m_position = 0;
        draw(true);
    }
    void SetStep(const QString&, quint32 position) override {
        m_position = position;
        draw(false);
    }
    bool isCancelled() const override { return g_cancelled.load(); }

    void finish() {
        // A carriage return plus erase-line wipes the bar, so later output starts on a clean line.
        if (m_drawn)
            std::fputs("\r\033[K", stderr);
        m_drawn = false;
    }

private:
    void draw(bool force) {
        if (!m_terminal)
            return;
        const qint64 now = m_clock.elapsed();
        // Step redraws are limited to one per 100 ms. Because m_lastDraw starts at -1000, the
        // first draw is never held back.
        if (!force && now - m_lastDraw < 100)
            return;
        m_lastDraw = now;
        constexpr int kWidth = 30;
        // For example, position 50 of 200 gives 0.25, so 7 of 30 cells are filled and "25%" is
        // shown. A maximum of 0 gives an empty bar.
        const double part = m_max ? qBound(0.0, double(m_position) / m_max, 1.0) : 0.0;
        const int filled = static_cast<int>(part * kWidth);
        const QString line = u"\r\033[K%1 [%2%3] %4%"_s.arg(m_caption)
                                 .arg(QString(filled, u'#'))
                                 .arg(QString(kWidth - filled, u' '))
                                 .arg(static_cast<int>(part * 100));
        std::fputs(Ansi::fromWide(line).constData(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_terminal;
    struct sigaction m_previous = {};
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1000;
    bool m_drawn = false;
    quint32 m_max = 0;
    quint32 m_position = 0;
    QString m_caption;
};

QString describe(const DUpdateFileReport& r) {
    QString line = u"%1: %2 records (%3 added, %4 removed, %5 changed, %6 ignored)"_s.arg(r.file)
                       .arg(r.records)
                       .arg(r.added)
                       .arg(r.removed)
                       .arg(r.changed)
                       .arg(r.ignored);
    QStringList rows;
    for (qsizetype i = 0; i < r.tables.size(); ++i) {
        // value() gives 0 for an index a list lacks, so missing counts read as zero.
        const qint64 delta = r.rowsAfter.value(i) - r.rowsBefore.value(i);
        // A table that grew from 10 to 13 rows is shown as "+3", and one that shrank as "-2".
        rows.append(u"%1 %2%3"_s.arg(r.tables.at(i), delta >= 0 ? u"+"_s : QString()).arg(delta));
    }
    if (!rows.isEmpty())
        line += u"; rows: "_s + rows.join(u", "_s);
    if (r.failed)
        line += u"; not stored, kept for the next run"_s;
    else if (r.cancelled)
        line += u"; cancelled, kept for the next run"_s;
    return line;
}

}  // namespace

int runUpdateCommand(CliContext& context, CliArgs& args) {
    const std::optional<QString> folderOption = args.takeOption(u"--folder"_s);
    const bool wait = args.takeFlag(u"--wait"_s);
    if (!args.finish())
        return context.usage(args.error());
    const QString dataDir = context.paths().dataDir;
    if (!QDir().mkpath(dataDir))
        return context.fail(u"cannot create the data folder %1"_s.arg(dataDir));
    // The update files change the zones, dictionaries and proxies a generation or lookup uses.
    if (!context.lockList(wait))
        return kExitFailure;
    // One update at a time per data folder, desktop or command line.
    QLockFile lock(dataDir + u"/Orvandel_UpdateManager.lock"_s);
    // Fails at once without waiting, naming the process that holds the lock.
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock.getLockInfo(&pid, &host, &app);
        return context.fail(u"another update is running (process %1)"_s.arg(pid));
    }
    DAppCore* core = context.core();
    if (!core)
        return kExitFailure;

    DFirstStart firstStart(dataDir);
    const QStringList staged = firstStart.stage();
    if (!staged.isEmpty())
        context.out() << u"First start: applying "_s << staged.join(u", "_s) << u'\n';

    const QString folder =
        folderOption ? QDir(*folderOption).absolutePath() : DUpdateManager::updateFolder(dataDir);
    const std::unique_ptr<DUpdateManager> made = core->makeUpdateManager(folder);
    DUpdateManager& manager = *made;

    QList<DUpdateFileReport> reports;
    reports.append(manager.applyProxyFile());
    {
        // The bar draws only when standard error is a terminal.
        UpdateBar bar(isatty(fileno(stderr)) != 0);
        reports.append(manager.applyListFiles(bar));
    }
    // Zones are reloaded after the files are applied, so the new zone data takes effect.
    manager.reloadZones();
    int applied = 0;
    bool complete = true;
    for (const DUpdateFileReport& r : reports) {
        if (!r.present)
            continue;
        ++applied;
        context.out() << describe(r) << u'\n';
        if (r.failed || r.cancelled)
            complete = false;
    }
    if (applied == 0)
        context.out() << u"No update files in "_s << QDir::toNativeSeparators(folder) << u'\n';
    // Every report is printed before this check; the first failed file decides the exit code.
    for (const DUpdateFileReport& r : reports) {
        if (r.failed) {
            context.fail(u"%1 not applied: %2; it is kept for the next run"_s.arg(r.file, r.error));
            return kExitFailure;
        }
    }
    if (complete && !folderOption)
        firstStart.markApplied();
    return kExitOk;
}
