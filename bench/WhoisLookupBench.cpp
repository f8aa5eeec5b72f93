// WHOIS lookups of 1,000 names against a local server that answers each after 100 ms: the
// elapsed time against the bound that ten concurrent queries set (10 s), and against the
// system's whois client run once per name, one after another.
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    int names = 1000;
    int clientNames = 1000;
    // Flags are read in pairs and the last argument is never taken as a flag; an unparsable value
    // becomes 0.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--names"_s)
            names = args.at(i + 1).toInt();
        else if (args.at(i) == u"--client-names"_s)
            clientNames = args.at(i + 1).toInt();
    }
    constexpr int kLatencyMs = 100;
    // An empty request gets a default-constructed Reply; any other request is answered after
    // kLatencyMs with the trimmed name echoed after "Domain Name: ".
    WhoisFixtureServer server([](const QByteArray& request) {
        if (request.isEmpty())
            return Reply{};
        return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\r\n", kLatencyMs};
    });

    RecordingPool pool;
    pool.setKeepProgress(false);
    QElapsedTimer clock;
    clock.start();
    // Every name is sent to the fixture's host and port as its WHOIS server; the final 0 is the
    // query kind passed to AddTask.
    for (int i = 0; i < names; ++i)
        pool.AddTask(nullptr, "name" + QByteArray::number(i) + ".com", server.hostAndPort(),
                     nullptr, false, 0);
    // Waits up to ten minutes for every name to reach a final result, and exits with 1 if they do
    // not.
    if (!waitUntil([&] { return pool.finalCount() == names; }, 600000)) {
        std::fprintf(stderr, "the lookups did not finish\n");
        return 1;
    }
    const double elapsed = clock.elapsed() / 1000.0;
    int failed = 0;
    // Any nonzero final status counts as a failure.
    for (const auto& r : pool.finals())
        failed += r.status != 0;
    // Ten queries at a time, each taking the latency: 1000 names make 100 rounds of 100 ms, or 10
    // s.
    const double bound = names / 10.0 * kLatencyMs / 1000.0;
    std::printf(
        "whois: %d names, %d ms latency, 10 sockets: %.2f s (%d failed); bound %.2f s; "
        "bound/elapsed %.3f (goal >= 0.9)\n",
        names, kLatencyMs, elapsed, failed, bound, bound / elapsed);

    const QString client = QStandardPaths::findExecutable(u"whois"_s);
    // With no whois on the PATH, or --client-names 0 or less, the client comparison is skipped and
    // the exit code is still 0.
    if (client.isEmpty() || clientNames <= 0) {
        std::printf("whois client: not run (%s)\n",
                    client.isEmpty() ? "not installed" : "--client-names 0");
        return 0;
    }
    clock.restart();
    for (int i = 0; i < clientNames; ++i) {
        // A fresh process per name with its output discarded; each is waited on for up to 30 s,
        // and one that fails to start or times out is not checked, so its time still counts.
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(client, {u"-h"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(server.port()),
                         u"name%1.com"_s.arg(i)});
        p.waitForFinished(30000);
    }
    const double clientElapsed = clock.elapsed() / 1000.0;
    // The client's time for all the names, from the names it was run for.
    const double clientTotal = clientElapsed * names / clientNames;
    std::printf(
        "whois client, one name after another: %d names in %.2f s (%.2f s for %d); "
        "speed-up %.2f (goal >= 9)\n",
        clientNames, clientElapsed, clientTotal, names, clientTotal / elapsed);
    // Returns 0 whatever the failure count or goals; the numbers are only printed.
    return 0;
}
