// DNS-only checks against a local DNS server that answers every question after 30 ms (or
// --latency MS), as a resolver on the network would: names per second with the default DNS
// concurrency, against the same checks made one after another.
#include "support/DnsFixtureServer.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The pooled run's names-per-second rate is divided by this in the last line of output; it only
// yields a printed ratio, and nothing fails on it.
constexpr double kGoal = 3000;

// The result of one run; seconds stays at -1 when the checks did not all finish in time, and
// report treats any value at or below 0 as a run that did not finish.
struct Run {
    double seconds = -1;
    int registered = 0;
    int failed = 0;
};

// Checks names n0.taken.test, n1.free.test, ... with the given DNS concurrency.
Run run(int concurrency, const QByteArray& servers, int names) {
    QuerySettings settings;
    settings.dnsServers = servers;
    settings.dnsConcurrency = concurrency;
    RecordingPool pool(10, settings);
    pool.SetKindForNewSockets(QUERY_DNS);
    pool.setKeepProgress(false);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < names; ++i) {
        // Odd indices get .taken.test and even ones .free.test, so with 5 names only n1 and n3 are
        // taken; report therefore expects names / 2 (here 2) registered.
        const QByteArray zone = i % 2 ? ".taken.test" : ".free.test";
        pool.AddTask(nullptr, "n" + QByteArray::number(i) + zone, {}, nullptr, false, QUERY_DNS);
    }
    Run r;
    // Waits at most 600,000 ms (ten minutes) for every name to reach a final result; on timeout
    // the default Run, with seconds -1, is returned.
    if (!waitUntil([&] { return pool.finalCount() == names; }, 600000))
        return r;
    // The clock started before the tasks were added, so adding them counts in the time.
    r.seconds = clock.elapsed() / 1000.0;
    for (const auto& f : pool.finals()) {
        // Only this exact response text counts as registered; any final status other than
        // TASK_DONE counts as failed.
        r.registered += f.response == "DNS Lookup - Registered";
        r.failed += f.status != TASK_DONE;
    }
    return r;
}

bool report(const QByteArray& what, const Run& r, int names) {
    if (r.seconds <= 0) {
        std::fprintf(stderr, "dns, %s: the checks did not finish\n", what.constData());
        return false;
    }
    std::printf("dns, %s: %d names in %.2f s, %.0f names/s (%d registered, %d failed)\n",
                what.constData(), names, r.seconds, names / r.seconds, r.registered, r.failed);
    // A run passes only with no failures and exactly half the names (rounded down) registered,
    // matching the odd/even split in run.
    return r.failed == 0 && r.registered == names / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    int names = 10000;
    int latencyMs = 30;
    // Stops one before the end, so a trailing flag without a value is ignored; a value that is not
    // a number becomes 0 through toInt.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--names"_s)
            names = args.at(i + 1).toInt();
        else if (args.at(i) == u"--latency"_s)
            latencyMs = args.at(i + 1).toInt();
    }
    // The pooled run uses whatever DNS concurrency a default QuerySettings carries, so the
    // benchmark follows that default.
    const int concurrency = QuerySettings().dnsConcurrency;
    bool ok = true;

    DnsFixtureServer slow(
        [](const DnsFixtureServer::Question& q) {
            // The fixture decides only by suffix: names ending in .taken.test get a record and all
            // others get NXDOMAIN.
            return q.name.endsWith(".taken.test") ? DnsFixtureServer::Answer::Record
                                                  : DnsFixtureServer::Answer::NxDomain;
        },
        latencyMs);
    if (!slow.ok()) {
        std::fprintf(stderr, "the DNS fixture server did not start\n");
        return 1;
    }
    const Run pooled = run(concurrency, slow.hostAndPort(), names);
    // One at a time takes the server's delay per name: a hundred names give the rate.
    const int sequentialNames = std::max(2, std::min(names, 100));
    const Run sequential = run(1, slow.hostAndPort(), sequentialNames);
    const QByteArray server = QByteArray::number(latencyMs) + " ms server";
    ok &= report(server + ", DnsConcurrency " + QByteArray::number(concurrency), pooled, names);
    ok &= report(server + ", one at a time", sequential, sequentialNames);
    // The comparison is printed only when both runs finished; otherwise a division would use a
    // seconds value of -1.
    if (pooled.seconds > 0 && sequential.seconds > 0) {
        const double rate = names / pooled.seconds;
        std::printf(
            "dns, %s: %.0f names/s, %.2f of the goal of %.0f; %.1f times one at a time "
            "(bound %d)\n",
            server.constData(), rate, rate / kGoal, kGoal,
            rate / (sequentialNames / sequential.seconds), concurrency);
    }
    // The exit code is 1 if either report failed or the fixture did not start.
    return ok ? 0 : 1;
}
