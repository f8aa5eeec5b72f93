/*
 * Runs a lookup over every row of the active task table with this run's options, shows progress on
 * standard error and then prints the resulting list as tsv. A core is locked and its manager loads
 * the rows. A nested event loop then runs until the manager reports idle through ProgressObserver
 * or Ctrl+C arrives. Ctrl+C reaches the loop through a pipe: the signal handler only writes a
 * byte, and a socket notifier on the read end stops the manager. After the loop the observer is
 * detached, and learned servers, throttled lanes, wildcard zones and verdict counts are reported
 * on standard error.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "base/AnsiText.h"
#include "storage/DActiveTaskTable.h"
#include "storage/ItemVerdict.h"
#include "storage/ZoneTable.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGuiNamePosition = 12;

// Ctrl+C writes a byte here, which the event loop of the lookup reads.
int g_interruptPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only writes one byte. The write end is non-blocking, so a
// full pipe drops the byte instead of blocking, and the result is ignored.
extern "C" void onInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_interruptPipe[1], &byte, 1);
}

// Shows the lookup's progress on standard error: one line that keeps changing on a terminal,
// otherwise a plain line per finished or failed query.
class ProgressObserver : public DTaskListObserver {
public:
    // Whether standard error is a terminal is fixed here and picks between the rewritten progress
    // line and a plain line per query.
    ProgressObserver(QTextStream& err, const DManagerActiveTaskList& manager)
        : m_err(err), m_manager(manager), m_terminal(isatty(STDERR_FILENO) != 0) {}

    void onTaskProgress(const QueryTask&) override {}
    void onTaskFailure(const QueryTask& task) override {
        ++m_failed;
        if (!m_terminal) {
            // A failed rank query is named as such: the name's verdict stands.
            const QString stage = DManagerActiveTaskList::pendingRankStage(task.check_flags);
            m_err << Ansi::toWide(task.name) << u": "_s
                  << (stage.isEmpty() ? QString() : stage + u": "_s)
                  << Ansi::toWide(task.message).simplified() << u'\n';
        }
        show();
    }
    void onTaskFinished(const QueryTask& task) override {
        ++m_finished;
        if (!m_terminal)
            m_err << Ansi::toWide(task.name) << u": done"_s << u'\n';
        show();
    }
    void onItemAdded(TaskItem*) override {}
    void onListCleared() override {}
    void onColumnsChanged(quint32) override {}
    void collectItems(QList<TaskItem*>&) override {}
    // The manager's idle report marks the end of the lookup; the callback given to setOnIdle quits
    // the event loop.
    void onLookupIdle() override {
        if (m_onIdle)
            m_onIdle();
    }

    void setOnIdle(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }
    // Ends the rewritten progress line with a newline so later output starts on a fresh line.
    void done() {
        if (m_terminal)
            m_err << u'\n';
        m_err.flush();
    }

private:
    void show() {
        if (m_terminal) {
            // The line is written over; blanks at its end wipe what a longer one left.
            const DManagerActiveTaskList::LookupProgress progress = m_manager.lookupProgress();
            const QString line =
                u"Lookup of %1 names: %2 (%3 queries finished, %4 failed)"_s.arg(progress.total)
                    .arg(progress.text())
                    .arg(m_finished)
                    .arg(m_failed);
            // Example: after a 60-character line, a 55-character one is followed by 5 blanks; a
            // longer line gets none, as max clamps the count at 0.
            m_err << u'\r' << line << QString(std::max<qsizetype>(0, m_width - line.size()), u' ');
            m_width = line.size();
        }
        // Flushing on both paths makes each line appear as soon as its query ends.
        m_err.flush();
    }

    QTextStream& m_err;
    const DManagerActiveTaskList& m_manager;
    // Length of the last progress line written, used to pad the next one.
    qsizetype m_width = 0;
    bool m_terminal;
    int m_finished = 0;
    int m_failed = 0;
    std::function<void()> m_onIdle;
};

}  // namespace

int runLookupCommand(CliContext& context, CliArgs& args) {
    const bool dns = args.takeFlag(u"--dns"_s);
    const std::optional<QString> type = args.takeOption(u"--type"_s);
    const std::optional<QString> ranks = args.takeOption(u"--ranks"_s);
    const std::optional<QString> timeout = args.takeOption(u"--timeout"_s);
    const bool wait = args.takeFlag(u"--wait"_s);
    const bool all = args.takeFlag(u"--all"_s);
    const bool noDnsFirst = args.takeFlag(u"--no-dns-first"_s);
    if (!args.finish())
        return context.usage(args.error());

    // --dns is the short form of --type dns.
    std::optional<quint32> lookUpType;
    if (dns)
        lookUpType = 1;
    if (type) {
        static const QStringList kTypes = {u"whois"_s, u"dns"_s, u"rdap"_s};
        // The index is the lookup type stored in the options: whois 0, dns 1, rdap 2. This is why
        // --dns sets 1 and clashes with any other --type.
        const qsizetype index = kTypes.indexOf(type->trimmed().toLower());
        if (index < 0)
            return context.usage(u"--type takes whois, dns or rdap"_s);
        if (dns && index != 1)
            return context.usage(u"--dns and --type %1 ask for different lookups"_s.arg(*type));
        lookUpType = static_cast<quint32>(index);
    }

    // Stays 0 when --timeout is absent, and that 0 is what setQueryTimeoutOverride receives.
    int timeoutSeconds = 0;
    if (timeout) {
        bool ok = false;
        timeoutSeconds = timeout->toInt(&ok);
        if (!ok || timeoutSeconds < 1 || timeoutSeconds > 3600)
            return context.usage(u"--timeout takes a number of seconds from 1 to 3600"_s);
    }
    quint32 google = 0, alexa = 0, altavista = 0, alltheweb = 0;
    // --ranks none leaves all four at 0, and they are still written below because --ranks was
    // given; without --ranks the stored rank options stand. Empty parts, as in google,,alexa, are
    // skipped.
    if (ranks && *ranks != u"none"_s) {
        for (const QString& rank : ranks->split(u',', Qt::SkipEmptyParts)) {
            const QString r = rank.trimmed().toLower();
            if (r == u"google"_s)
                google = 1;
            else if (r == u"alexa"_s)
                alexa = 1;
            else if (r == u"altavista"_s)
                altavista = 1;
            else if (r == u"alltheweb"_s)
                alltheweb = 1;
            else
                return context.usage(
                    u"unknown rank \"%1\" (google, alexa, altavista, alltheweb or none)"_s.arg(
                        rank));
        }
    }

    // A null core ends the command with a failure before any option is changed.
    DAppCore* core = context.lockedCore(wait);
    if (!core)
        return kExitFailure;
    DDatabase* db = &core->database();
    DManagerActiveTaskList& manager = core->manager();
    // The flags change this run only: the options are never saved here.
    if (lookUpType)
        manager.options().LookUpType = *lookUpType;
    if (ranks) {
        manager.options().CheckGoogleRank = google;
        manager.options().CheckAlexaRank = alexa;
        manager.options().CheckAltavistaRank = altavista;
        manager.options().CheckAlltheWebRank = alltheweb;
    }
    manager.setQueryTimeoutOverride(timeoutSeconds);
    manager.setDnsFirstOff(noDnsFirst);

    // Each row of the table is moved into the manager before the lookup starts.
    for (auto& row : DActiveTaskTable(*db).LoadAll(kGuiNamePosition, true))
        manager.LoadItem(std::move(row));

    ProgressObserver progress(context.err(), manager);
    manager.setObserver(&progress);
    QEventLoop loop;
    progress.setOnIdle([&loop] { loop.quit(); });
    bool interrupted = false;
    // The pipe is made before the handler is installed, so the handler never writes to fd -1
    // during the lookup.
    if (pipe2(g_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return context.fail(u"cannot watch for Ctrl+C"_s);
    QSocketNotifier interrupt(g_interruptPipe[0], QSocketNotifier::Read);
    // Ctrl+C stops the manager and leaves the loop. The partial list is still printed, but the run
    // then exits with a failure.
    QObject::connect(&interrupt, &QSocketNotifier::activated, &loop, [&] {
        interrupted = true;
        manager.Stop();
        loop.quit();
    });
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The previous SIGINT action is saved so it can be restored right after the loop.
    sigaction(SIGINT, &action, &previous);

    manager.StartLookup(all ? DManagerActiveTaskList::LookupScope::All
                            : DManagerActiveTaskList::LookupScope::Unanswered);
    loop.exec();
    // The old handler is restored before the pipe is closed, so a late Ctrl+C never writes to a
    // closed descriptor.
    sigaction(SIGINT, &previous, nullptr);
    interrupt.setEnabled(false);
    for (int& fd : g_interruptPipe) {
        close(fd);
        fd = -1;
    }
    progress.done();
    // Nothing more may reach the observer once the list is printed.
    manager.StopAllWorkAndGetOut();
    manager.setObserver(nullptr);
    manager.saveStatistics();

    TaskListPrinter printer(context.out(), TaskListPrinter::Format::Tsv);
    printer.setTerminal(isatty(fileno(stdout)) != 0);
    printer.begin();
    int registered = 0, free = 0, confirmed = 0, again = 0;
    for (const auto& item : manager.items()) {
        printer.write(*item);
        const ItemVerdict verdict = ItemVerdict::of(*item);
        if (verdict.isRegistered())
            ++registered;
        else if (verdict.isFree())
            ++free;
        else
            ++again;  // a doubtful answer, a failed query, or no answer before the end
        // Confirmed answers are counted apart from the three groups and are not added to the
        // total.
        if (verdict.outcome == TaskOutcome::NotRegisteredConfirmed)
            ++confirmed;
    }
    printer.end();

    // A server a directory named for a zone is offered to be kept as the zone's own.
    for (const LearnedServer& learned : manager.learnedServers()) {
        const QString zone = Ansi::toWide(learned.zone);
        const QString server = Ansi::toWide(learned.server);
        // With no zone table every learned zone counts as unknown, so the suggestion is add with
        // --selected 0. A case-insensitive match on a zone name suggests change instead.
        const bool known =
            manager.zones() &&
            std::any_of(manager.zones()->zones().cbegin(), manager.zones()->zones().cend(),
                        [&zone](const Zone& z) {
                            return z.name_zone.compare(zone, Qt::CaseInsensitive) == 0;
                        });
        context.err() << u"Learned WHOIS server %1 for %2 from %3; to keep it: %4 zones %5 %2 "
                         u"--server %1%6"_s.arg(server, zone, Ansi::toWide(learned.referrer),
                                                CliContext::programName(),
                                                known ? u"change"_s : u"add"_s,
                                                known ? QString() : u" --selected 0"_s)
                      << u'\n';
    }
    // A server that throttled: how fast its lane goes now, and how to keep that rate.
    for (const DSocketsPool::ThrottledLane& lane : manager.pool().throttledLanes()) {
        const QString host = Ansi::toWide(lane.host);
        const QString through =
            lane.exit.isEmpty() ? QString() : u" (through %1)"_s.arg(Ansi::toWide(lane.exit));
        // The rate is cast to int and raised to at least 1, so a rate below 1 is suggested as 1
        // per minute.
        const int perMinute = std::max(1, static_cast<int>(lane.rate));
        const QString now = lane.refused ? u"it refuses this client for now"_s
                                         : u"it is now asked %1 times a minute"_s.arg(perMinute);
        // The --rdap word is added to the suggested command only for RDAP lanes.
        context.err() << host << through << u" answered "_s << lane.throttles
                      << u" times with a throttle; "_s << now << u"; to keep that rate: "_s
                      << CliContext::programName() << u" servers rate "_s
                      << (lane.kind == QUERY_RDAP ? u"--rdap "_s : QString()) << host << u' '
                      << perMinute << u'\n';
    }
    for (const QByteArray& zone : manager.wildcardZones())
        context.err() << u"DNS first was off for %1: the zone has name servers for any name"_s.arg(
                             Ansi::toWide(zone))
                      << u'\n';
    // The counts on standard error, so that the list on standard output stays a plain table.
    const QString confirmedText =
        confirmed > 0 ? u" (%1 confirmed by DNS)"_s.arg(confirmed) : QString();
    context.err() << u"%1 checked: %2 registered, %3 free%4, %5 to check again"_s
                         .arg(registered + free + again)
                         .arg(registered)
                         .arg(free)
                         .arg(confirmedText)
                         .arg(again)
                  << u'\n';
    context.err().flush();

    // Failure after Ctrl+C even if every name was answered. Otherwise the check-again status when
    // any name is left in doubt, else success.
    if (interrupted)
        return kExitFailure;
    return again > 0 ? kExitCheckAgain : kExitOk;
}
