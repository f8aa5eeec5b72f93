// A lookup of a list most of whose names are taken, on local servers: a DNS server that answers
// after 30 ms and has name servers for 90% of the names, and a WHOIS server that answers after
// 100 ms and, like a registry with a published limit, answers a client that sends more than 5
// queries a second with a throttle text. Prints, for DNS first and for the registry alone, the
// time until every name has its verdict, the queries the registry got, the throttle answers it
// gave, and the free verdicts given to names with name servers (must be 0), then the speed-up
// and each run against its bound (the DNS stage, then the names the registry gets at 5 a second).
//
// Two settings of the server's rate: its published limit (300 a minute), and four times that,
// where the lane has to learn the limit from the throttle answers; a second list then shows
// what the lane learned.
#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "storage/WhoisServerDefaults.h"
#include "support/DnsFixtureServer.h"
#include "support/FailureObserver.h"
#include "support/TestApp.h"
#include "support/ThrottlingWindow.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"
#include "tasks/DTaskListObserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

constexpr int kDnsMs = 30;
constexpr int kWhoisMs = 100;
constexpr int kAllowedPerSecond = 5;

// Every tenth name is free; the others are taken and delegated.
bool isFree(const QByteArray& name) {
    return name.startsWith("free");
}

QByteArray nameOf(int list, int i) {
    return (i % 10 == 0 ? "free" : "taken") + QByteArray::number(list) + "-" +
           QByteArray::number(i) + ".com";
}

struct Run {
    double seconds = 0;
    int registryQueries = 0;
    int throttles = 0;
    int falseFree = 0;
    int unanswered = 0;
    int names = 0;
    int registryNames = 0;  // the names the registry had to answer

    // DNS at 100 questions in flight, then the registry's names at its allowed rate.
    double bound(bool dnsFirst) const {
        const double dns = dnsFirst ? names / 100.0 * kDnsMs / 1000.0 : 0;
        return dns + static_cast<double>(registryNames) / kAllowedPerSecond;
    }
};

// The servers and a manager over them, kept across lists so that a lane keeps what it learned.
class World {
public:
    World(bool dnsFirst, int ratePerMinute)
        : m_dns(
              [](const DnsFixtureServer::Question& q) {
                  return isFree(q.name) || q.name.size() > 30 ? DnsFixtureServer::Answer::NxDomain
                                                              : DnsFixtureServer::Answer::Record;
              },
              kDnsMs),
          m_whois([this](const QByteArray& request) {
              if (request.isEmpty())
                  return Reply{};
              QByteArray name = request.trimmed();
              if (name.startsWith('='))
                  name.remove(0, 1);
              if (!m_window.admit())
                  return Reply{Reply::Mode::Answer, ThrottlingWindow::whoisText(), kWhoisMs};
              if (isFree(name))
                  return Reply{Reply::Mode::Answer, "No match for \"" + name.toUpper() + "\".\n",
                               kWhoisMs};
              return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n",
                           kWhoisMs};
          }) {
        DSettingsKey options = m_settings.openKey(u"Options"_s);
        options.writeDword(u"LookUpType"_s, 0);
        options.writeDword(u"DnsFirst"_s, dnsFirst ? 1 : 0);
        options.writeDword(u"RecheckDoubtful"_s, 0);
        options.writeDword(u"WhoisRatePerMinute"_s, static_cast<quint32>(ratePerMinute));
        options.writeString(u"DnsServers"_s, QString::fromLatin1(m_dns.hostAndPort()));
        WhoisServerDefaults defaults;
        defaults.com = QString::fromLatin1(m_whois.hostAndPort());
        defaults.fallback = defaults.com;
        m_db = std::make_unique<DDatabase>(m_dir.filePath(u"Orvandel.db"_s));
        m_manager = std::make_unique<DManagerActiveTaskList>(*m_db, m_settings, defaults);
        m_manager->Initialise();
        m_manager->setRdapBootstrap(std::make_shared<DRdapBootstrap>());
        m_manager->setObserver(&m_quiet);
        m_dnsFirst = dnsFirst;
    }

    ~World() {
        m_manager->StopAllWorkAndGetOut();
        m_manager->setObserver(nullptr);
    }

    Run lookup(int list, int names) {
        m_manager->ClearList();
        for (int i = 0; i < names; ++i) {
            const QByteArray name = nameOf(list, i);
            m_manager->AddCandidate(name, QString::fromLatin1(name));
        }
        m_manager->EndCandidates();
        const int queriesBefore = m_window.arrivals();
        const int throttlesBefore = m_window.throttled();
        Run run;
        run.names = names;
        run.registryNames = m_dnsFirst ? (names + 9) / 10 : names;
        QElapsedTimer clock;
        clock.start();
        m_manager->StartLookup();
        if (!waitUntil([&] { return m_manager->IsIdle(); }, 3600000))
            std::fprintf(stderr, "the lookup did not end\n");
        run.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        run.registryQueries = m_window.arrivals() - queriesBefore;
        run.throttles = m_window.throttled() - throttlesBefore;
        for (const auto& item : m_manager->items()) {
            const ItemVerdict verdict = ItemVerdict::of(*item);
            run.falseFree += verdict.isFree() && !isFree(item->query_name()) ? 1 : 0;
            run.unanswered +=
                verdict.checked() && verdict.kind != ItemVerdict::Kind::CheckAgain ? 0 : 1;
        }
        return run;
    }

    double laneRate() const {
        return m_manager->pool().laneRate(QUERY_WHOIS, m_whois.hostAndPort());
    }

private:
    ThrottlingWindow m_window{kAllowedPerSecond};
    DnsFixtureServer m_dns;
    WhoisFixtureServer m_whois;
    QTemporaryDir m_dir;
    DSettingsStore m_settings;
    std::unique_ptr<DDatabase> m_db;
    std::unique_ptr<DManagerActiveTaskList> m_manager;
    FailureObserver m_quiet;
    bool m_dnsFirst = true;
};

void print(const char* label, const Run& run, bool dnsFirst) {
    std::printf(
        "%-28s %d names: %7.2f s, %5d registry queries, %4d throttle answers, %d false free, "
        "%d without verdict; against its bound %.1f s: %.2fx (goal <= 1.3x)\n",
        label, run.names, run.seconds, run.registryQueries, run.throttles, run.falseFree,
        run.unanswered, run.bound(dnsFirst), run.seconds / run.bound(dnsFirst));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QStringList args = app.arguments();
    int names = 1000;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == u"--names"_s)
            names = args.at(i + 1).toInt();
    }
    std::printf(
        "registry: %d queries a second allowed per client, answers after %d ms; DNS "
        "answers after %d ms\n",
        kAllowedPerSecond, kWhoisMs, kDnsMs);

    // The server's rate is its published limit: no throttle answer is ever provoked.
    Run first;
    {
        World world(true, kAllowedPerSecond * 60);
        first = world.lookup(1, names);
        print("published rate, dns first", first, true);
    }
    Run registry;
    {
        World world(false, kAllowedPerSecond * 60);
        registry = world.lookup(1, names);
        print("published rate, registry", registry, false);
    }
    std::printf("speed-up %.1fx (goal >= 10x; at most 10x with 10%% of the names free)\n",
                registry.seconds / first.seconds);

    // The server's rate is set four times too high: the lane learns the limit from the throttle
    // answers in the first list, and the second list provokes none.
    {
        World world(true, kAllowedPerSecond * 60 * 4);
        const Run learning = world.lookup(1, names);
        print("rate 4x too high, first list", learning, true);
        std::printf("  the lane now sends %.0f queries a minute\n", world.laneRate());
        const Run learned = world.lookup(2, names);
        print("rate 4x too high, next list", learned, true);
        std::printf("  throttle answers once the lane learned: %d (goal 0)\n", learned.throttles);
    }
    return 0;
}
