// A lookup of a list most of whose names are taken, on local servers: a DNS server that answers
// after 30 ms and has name servers for 90% of the names, and a WHOIS server that answers after
// 100 ms. Prints, for DNS first and for the registry alone, the time until every name has its
// verdict, the queries the registry got, and the free verdicts given to names with name servers
// (must be 0), then the speed-up.
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/WhoisServerDefaults.h"
#include "support/DnsFixtureServer.h"
#include "support/FailureObserver.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// Every tenth name is free; the others are taken and delegated.
bool isFree(const QByteArray& name) {
    return name.startsWith("free");
}

QByteArray nameOf(int i) {
    return (i % 10 == 0 ? "free" : "taken") + QByteArray::number(i) + ".com";
}

struct Run {
    double seconds = 0;
    qsizetype registryQueries = 0;
    int falseFree = 0;
    int unanswered = 0;
};

Run lookup(bool dnsFirst, int names, int perServer) {
    constexpr int kDnsMs = 30;
    constexpr int kWhoisMs = 100;
    DnsFixtureServer dns(
        [](const DnsFixtureServer::Question& q) {
            return isFree(q.name) || q.name.size() > 30 ? DnsFixtureServer::Answer::NxDomain
                                                        : DnsFixtureServer::Answer::Record;
        },
        kDnsMs);
    WhoisFixtureServer whois([](const QByteArray& request) {
        QByteArray name = request.trimmed();
        if (name.startsWith('='))
            name.remove(0, 1);
        if (isFree(name))
            return Reply{Reply::Mode::Answer, "No match for \"" + name.toUpper() + "\".\n",
                         kWhoisMs};
        return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", kWhoisMs};
    });
    QTemporaryDir dir;
    DSettingsStore settings;
    DSettingsKey options = settings.openKey(u"Options"_s);
    options.writeDword(u"LookUpType"_s, 0);
    options.writeDword(u"DnsFirst"_s, dnsFirst ? 1 : 0);
    options.writeDword(u"WhoisPerServer"_s, static_cast<quint32>(perServer));
    options.writeDword(u"RecheckDoubtful"_s, 0);
    options.writeString(u"DnsServers"_s, QString::fromLatin1(dns.hostAndPort()));
    WhoisServerDefaults defaults;
    defaults.com = QString::fromLatin1(whois.hostAndPort());
    defaults.fallback = defaults.com;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DManagerActiveTaskList manager(db, settings, defaults);
    manager.Initialise();
    manager.setRdapBootstrap(std::make_shared<DRdapBootstrap>());
    FailureObserver quiet;
    manager.setObserver(&quiet);
    for (int i = 0; i < names; ++i) {
        const QByteArray name = nameOf(i);
        manager.AddCandidate(name, QString::fromLatin1(name));
    }
    manager.EndCandidates();

    Run run;
    QElapsedTimer clock;
    clock.start();
    manager.StartLookup();
    if (!waitUntil([&] { return manager.IsIdle(); }, 600000))
        std::fprintf(stderr, "the lookup did not end\n");
    run.seconds = clock.elapsed() / 1000.0;
    run.registryQueries = whois.requests().size();
    for (const auto& item : manager.items()) {
        const ItemVerdict verdict = ItemVerdict::of(*item);
        run.falseFree += verdict.isFree() && !isFree(item->query_name()) ? 1 : 0;
        run.unanswered += verdict.checked() ? 0 : 1;
    }
    manager.StopAllWorkAndGetOut();
    manager.setObserver(nullptr);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    int names = 2000;
    int perServer = 10;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--names"_s)
            names = args.at(i + 1).toInt();
        else if (args.at(i) == u"--per-server"_s)
            perServer = args.at(i + 1).toInt();
    }
    const Run first = lookup(true, names, perServer);
    const Run registry = lookup(false, names, perServer);
    for (const auto& [label, run] :
         {std::pair{"dns first", first}, std::pair{"registry", registry}})
        std::printf(
            "%-10s %d names: %.2f s, %lld registry queries, %d false free, %d without "
            "verdict\n",
            label, names, run.seconds, static_cast<long long>(run.registryQueries), run.falseFree,
            run.unanswered);
    // The bound of DNS first: the DNS stage (100 questions in flight) and then the names the
    // registry still gets at its rate (perServer queries of 100 ms in flight). The stages
    // overlap, so a run may beat it.
    const double bound = names / 100.0 * 0.030 + names / 10.0 / (perServer / 0.100);
    std::printf(
        "speed-up %.1fx (at most 10x with 10%% of the names free); dns first against "
        "its bound %.2f s: %.2fx (goal <= 1.3x)\n",
        registry.seconds / first.seconds, bound, first.seconds / bound);
    return 0;
}
