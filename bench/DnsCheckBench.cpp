// DNS-only checks of 10,000 names against a local dnsmasq: names per second with ten sockets,
// and against the same checks made one after another (a pool of one socket).
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Seconds for checking every name with a pool of the given size; negative on failure.
double run(int sockets, const QByteArray& servers, int names, int* registered) {
    QuerySettings settings;
    settings.dnsServers = servers;
    RecordingPool pool(sockets, settings);
    pool.SetKindForNewSockets(QUERY_DNS);
    pool.setKeepProgress(false);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < names; ++i) {
        const QByteArray zone = i % 2 ? ".taken.test" : ".free.test";
        pool.AddTask(nullptr, "n" + QByteArray::number(i) + zone, {}, nullptr, false, QUERY_DNS);
    }
    if (!waitUntil([&] { return pool.finalCount() == names; }, 600000))
        return -1;
    const double elapsed = clock.elapsed() / 1000.0;
    *registered = 0;
    for (const auto& r : pool.finals())
        *registered += r.response == "DNS Lookup - Registered";
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    int names = 10000;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--names"_s)
            names = args.at(i + 1).toInt();
    }
    auto dns = TestPeer::dnsmasq({u"taken.test"_s});
    if (!dns->ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(dns->error()));
        return 1;
    }
    const QByteArray servers = "127.0.0.1:" + QByteArray::number(dns->port());
    int registered = 0;
    const double pooled = run(10, servers, names, &registered);
    int registeredOne = 0;
    const double sequential = run(1, servers, names, &registeredOne);
    if (pooled <= 0 || sequential <= 0) {
        std::fprintf(stderr, "the checks did not finish\n");
        return 1;
    }
    std::printf("dns: %d names (%d registered), 10 sockets: %.2f s, %.0f names/s (goal >= 5000)\n",
                names, registered, pooled, names / pooled);
    std::printf("dns, one after another: %.2f s, %.0f names/s; speed-up %.2f\n", sequential,
                names / sequential, sequential / pooled);
    return registered == names / 2 && registeredOne == registered ? 0 : 1;
}
