/*
 * Runs the CLI commands "lookup", "details" and "zones test" against local WHOIS, RDAP and DNS
 * fixture servers. Each test first sets options with "config set" and points zones at a fixture
 * with "zones change" or "zones add". It then inserts rows straight into the database through
 * DActiveTaskTable and reads the results back from stdout, stderr, later "list" runs and the rows
 * stored in the database. The exit codes checked are 0 when every name got a verdict, 1 on
 * failure, 2 for bad usage and 3 when some name is left to check again. The tests cover DNS before
 * and after a registry answer, a referral through a fallback directory, registrar details, rank
 * failures, throttling and failed queries.
 */
#include "lookup/DRdapBootstrap.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/CliRunner.h"
#include "support/DnsFixtureServer.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/ThrottlingWindow.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

#include <atomic>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// Names of the zone are asked at the fixture: the zone table decides where a query goes.
void pointZoneAt(CliRunner& cli, const QString& zone, const WhoisFixtureServer& server) {
    // "zones change" stores the fixture's host:port as the zone's WHOIS server. The run must exit
    // 0, otherwise later queries would go elsewhere.
    ASSERT_EQ(cli.run({u"zones"_s, u"change"_s, zone, u"--server"_s,
                       QString::fromLatin1(server.hostAndPort())})
                  .exitCode,
              0);
}

// Inserts one row per name, with gui_name equal to the name and whois_server_src set to the given
// server. Each insert must succeed. The database is closed on return, before the caller runs the
// CLI.
void insertNames(CliRunner& cli, const QList<QByteArray>& names, const QByteArray& server) {
    DDatabase db(cli.databaseFile());
    DActiveTaskTable table(db);
    for (const QByteArray& name : names) {
        TaskItem item;
        item.domain_name = name;
        item.gui_name = QString::fromLatin1(name);
        item.whois_server_src = server;
        ASSERT_TRUE(table.Insert(&item));
    }
}

// Listens on a free loopback port, then returns its number once the server has been destroyed at
// the end of the function, so this process no longer listens there. Returns 0 if listening failed,
// which callers check.
quint16 closedPort() {
    QTcpServer gone;
    return gone.listen(QHostAddress::LocalHost, 0) ? gone.serverPort() : 0;
}

}  // namespace

TEST(LookupCommandTest, ChecksTheListAndPrintsIt) {
    ensureTestApp();
    // The fixture answers by prefix: "taken" names get a record with registrar R, "unclear" names
    // get a reply that reads as neither registered nor free, and every other name gets "No match".
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("taken"))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
        if (name.startsWith("unclear"))
            return Reply{Reply::Mode::Answer, "% Unexpected reply\n", 0};
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com", "unclear.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    pointZoneAt(cli, u".com"_s, whois);
    // No automatic re-check of the doubtful answer: the run ends at once.
    cli.run({u"config"_s, u"set"_s, u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s});
    // The stored rank option is turned on, but the run's --ranks none overrides it.
    cli.run({u"config"_s, u"set"_s, u"Options\\CheckGoogleRank"_s, u"dword"_s, u"1"_s});
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    // A name left to check again ends the run with 3.
    ASSERT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith(u"3 checked: 1 registered, 1 free, 1 to check again\n"_s))
        << result.err.toStdString();
    QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line plus one line per name. The rows are sorted by name, so free, taken,
    // unclear.
    ASSERT_EQ(lines.size(), 4) << result.out.toStdString();
    const QStringList expected{u"free.com\tfree.com\tNot Registered"_s,
                               u"taken.com\ttaken.com\tRegistered\tR"_s,
                               u"unclear.com\tunclear.com\tCheck again"_s};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines.at(i + 1).startsWith(expected.at(i))) << lines.at(i + 1).toStdString();
    // Exactly one WHOIS query per name: the doubtful answer is not asked again.
    EXPECT_EQ(whois.requests().size(), 3);

    // The doubtful verdict is stored: a new process lists and exports it as it was shown.
    const CliResult listed = cli.run({u"list"_s});
    ASSERT_EQ(listed.exitCode, 0);
    // A separate "list" run prints exactly the lookup's stdout, so every verdict, "Check again"
    // included, was stored.
    EXPECT_EQ(listed.out, result.out);
    const QString csv = cli.dataDir() + u"/out.csv"_s;
    ASSERT_EQ(cli.run({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, csv}).exitCode, 0);
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray text = exported.readAll();
    // The CSV export quotes its fields and separates them with semicolons. The doubtful and the
    // free verdicts are written with the same words that are shown.
    EXPECT_TRUE(text.contains("\"unclear.com\";\"Check again\";")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"free.com\";\"Not Registered\";")) << text.toStdString();
}

TEST(LookupCommandTest, AFailedRankQueryLeavesTheVerdict) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("taken"))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    // The server is closed when the block ends, so the rank host configured below points at a port
    // that is no longer listened on.
    quint16 closed = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed = gone.serverPort();
    }
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    pointZoneAt(cli, u".com"_s, whois);
    cli.run({u"config"_s, u"set"_s, u"Services\\GoogleRankHost"_s, u"string"_s,
             u"127.0.0.1:%1"_s.arg(closed)});
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"google"_s, u"--timeout"_s, u"5"_s});
    // A rank that cannot be fetched does not make the exit code 3. Every name still has a WHOIS
    // verdict, so the run exits 0.
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(u"free.com\tfree.com\tNot Registered\t"_s));
    EXPECT_TRUE(lines.at(2).startsWith(u"taken.com\ttaken.com\tRegistered\tR"_s));
    for (const char* name : {"taken.com", "free.com"}) {
        // One error line per name on stderr, naming the name and the rank service. The verdict
        // lines above are unaffected.
        EXPECT_TRUE(result.err.contains(
            u"%1: Google rank: Error while connecting to server"_s.arg(QLatin1StringView(name))))
            << result.err.toStdString();
    }
    // The rank checks are off by default, and the flags of a run are not stored.
    const CliResult stored = cli.run({u"config"_s, u"get"_s, u"Options\\CheckGoogleRank"_s});
    // --ranks google on the command line must not have stored the option, so the stored value is
    // anything but 1.
    EXPECT_NE(stored.out.trimmed(), u"1"_s);
}

TEST(LookupCommandTest, TypeRdapAsksTheRdapServiceAndWhoisWhereThereIsNone) {
    ensureTestApp();
    RdapFixtureServer rdap;
    WhoisFixtureServer whois([](const QByteArray& request) {
        return Reply{Reply::Mode::Answer, "Domain Name: " + request.trimmed() + "\nRegistrar: W\n",
                     0};
    });
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    {
        // The bootstrap file is written into the data directory under the name DRdapBootstrap
        // reads. It maps only "com" to the RDAP fixture, so .net names have no RDAP service.
        QDir().mkpath(cli.dataDir());
        QFile copy(QDir(cli.dataDir()).filePath(DRdapBootstrap::fileName()));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(RdapFixtureServer::bootstrap({u"com"_s}, rdap.baseUrl()));
    }
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        // Three .com names go to RDAP, and other.net falls back to WHOIS because its zone has no
        // RDAP entry.
        for (const char* name : {"taken.com", "free.com", "down.com", "other.net"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    pointZoneAt(cli, u".com"_s, whois);
    pointZoneAt(cli, u".net"_s, whois);
    // The doubtful name is left as "Check again" instead of being asked again after a while.
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s})
                  .exitCode,
              0);
    const CliResult result = cli.run(
        {u"lookup"_s, u"--type"_s, u"rdap"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    // down.com is left to check again, hence exit 3.
    ASSERT_EQ(result.exitCode, 3) << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << result.out.toStdString();
    const QStringList expected{u"down.com\tdown.com\tCheck again"_s,
                               u"free.com\tfree.com\tNot Registered"_s,
                               u"other.net\tother.net\tRegistered\tW"_s,
                               u"taken.com\ttaken.com\tRegistered\tMarkMonitor Inc.\thttp://"_s};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines.at(i + 1).startsWith(expected.at(i))) << lines.at(i + 1).toStdString();
    // Only other.net reached WHOIS, sent as the name followed by CRLF. The three .com names went
    // to RDAP.
    EXPECT_EQ(whois.requests(), QList<QByteArray>{"other.net\r\n"});
    EXPECT_EQ(rdap.paths().size(), 3);
}

TEST(LookupCommandTest, RefusesBadFlags) {
    CliRunner cli;
    // Each set must be refused as usage (exit 2) with one stderr line: an unknown type, --dns
    // together with --type rdap, an unknown rank in a comma list, a timeout of 0, and an extra
    // argument.
    for (const QStringList& args :
         {QStringList{u"lookup"_s, u"--type"_s, u"finger"_s},
          QStringList{u"lookup"_s, u"--dns"_s, u"--type"_s, u"rdap"_s},
          QStringList{u"lookup"_s, u"--ranks"_s, u"google,bogus"_s},
          QStringList{u"lookup"_s, u"--timeout"_s, u"0"_s}, QStringList{u"lookup"_s, u"extra"_s}}) {
        const CliResult result = cli.run(args);
        EXPECT_EQ(result.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_EQ(result.err.count(u'\n'), 1) << result.err.toStdString();
    }
}

// A free answer is checked against DNS unless turned off, and the summary says how many free
// names DNS confirmed.
TEST(LookupCommandTest, FreeAnswersAreCheckedAgainstDnsAndCounted) {
    ensureTestApp();
    // Names starting "ns." get a record and all others get NXDOMAIN. The WHOIS fixture calls every
    // name free, so DNS alone decides between the two outcomes.
    DnsFixtureServer dns([](const DnsFixtureServer::Question& q) {
        return q.name.startsWith("ns.") ? DnsFixtureServer::Answer::Record
                                        : DnsFixtureServer::Answer::NxDomain;
    });
    ASSERT_TRUE(dns.ok());
    WhoisFixtureServer whois([](const QByteArray&) {
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    // ConfirmFree is left at its default here, so free answers are checked against DNS. Each set
    // must succeed.
    for (const QStringList& set : {QStringList{u"Options\\LookUpType"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\DnsServers"_s, u"string"_s,
                                               QString::fromLatin1(dns.hostAndPort())}})
        ASSERT_EQ(cli.run(QStringList{u"config"_s, u"set"_s} + set).exitCode, 0);
    pointZoneAt(cli, u".com"_s, whois);
    insertNames(cli, {"nx.com", "ns.com"}, whois.hostAndPort());
    // The registry is asked first: what follows its free answer is under test.
    const CliResult result = cli.run(
        {u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s, u"--no-dns-first"_s});
    EXPECT_TRUE(result.err.contains(
        u"2 checked: 0 registered, 1 free (1 confirmed by DNS), 1 to check again"_s))
        << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    // ns.com: WHOIS says free but DNS finds records, so the row becomes "Check again" and its
    // reason says why.
    EXPECT_TRUE(lines[1].startsWith(u"ns.com\tns.com\tCheck again\t"_s));
    EXPECT_TRUE(lines[1].contains(u"\tthe server says free, but the name has name servers\t"_s));
    EXPECT_TRUE(lines[2].startsWith(u"nx.com\tnx.com\tNot Registered\t"_s));
    // nx.com: WHOIS says free and DNS has no such name, so the row is counted in the "confirmed by
    // DNS" part of the summary.
    EXPECT_TRUE(lines[2].contains(u"\tconfirmed by DNS\t"_s));
}

// DNS first: names with name servers are Registered without a registry query. A second lookup
// asks only what has no verdict; --all asks every name, --no-dns-first all of them at the registry.
TEST(LookupCommandTest, AsksDnsFirstAndOnlyWhatNeedsAsking) {
    ensureTestApp();
    // The prefix "ns" matches ns1.com and ns2.com but not nx.com.
    DnsFixtureServer dns([](const DnsFixtureServer::Question& q) {
        return q.name.startsWith("ns") ? DnsFixtureServer::Answer::Record
                                       : DnsFixtureServer::Answer::NxDomain;
    });
    ASSERT_TRUE(dns.ok());
    WhoisFixtureServer whois([](const QByteArray& request) {
        QByteArray name = request.trimmed();
        // A query may come with a leading '=' before the name. The fixture strips it, so both
        // forms get the same answer.
        if (name.startsWith('='))
            name.remove(0, 1);
        if (name.startsWith("ns"))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    for (const QStringList& set : {QStringList{u"Options\\LookUpType"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\DnsServers"_s, u"string"_s,
                                               QString::fromLatin1(dns.hostAndPort())}})
        ASSERT_EQ(cli.run(QStringList{u"config"_s, u"set"_s} + set).exitCode, 0);
    pointZoneAt(cli, u".com"_s, whois);
    insertNames(cli, {"ns1.com", "ns2.com", "nx.com"}, whois.hostAndPort());
    const QStringList lookup{u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s};

    const CliResult first = cli.run(lookup);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // DNS found records for ns1.com and ns2.com, so only nx.com was sent to WHOIS: 1 query.
    EXPECT_EQ(whois.requests().size(), 1);
    const QStringList lines = first.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << first.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"ns1.com\tns1.com\tRegistered\t"_s));
    // lines[2] (ns2.com) is not checked here. The DNS verdict is marked "by DNS" on the row, and
    // the registrar field is not filled from WHOIS.
    EXPECT_TRUE(lines[1].contains(u"\tby DNS\t"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].startsWith(u"nx.com\tnx.com\tNot Registered\t"_s));
    EXPECT_TRUE(lines[3].contains(u"\tconfirmed by DNS\t"_s)) << lines[3].toStdString();
    EXPECT_TRUE(
        first.err.endsWith(u"3 checked: 2 registered, 1 free (1 confirmed by DNS), 0 to "
                           u"check again\n"_s))
        << first.err.toStdString();

    // Every name has its verdict: nothing is asked.
    const qsizetype dnsAsked = dns.questions().size();
    const CliResult second = cli.run(lookup);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(whois.requests().size(), 1);
    // A second run with no --all asks neither WHOIS nor DNS, because every row already has a
    // verdict, and it prints the same output.
    EXPECT_EQ(dns.questions().size(), dnsAsked);
    EXPECT_EQ(second.out, first.out);

    // A name found by DNS gets the registry's record on demand.
    const CliResult details = cli.run({u"details"_s, u"ns2.com"_s});
    ASSERT_EQ(details.exitCode, 0) << details.err.toStdString();
    EXPECT_TRUE(details.out.contains(u"Registrar: R"_s)) << details.out.toStdString();
    // "details" fetches the registry record for a DNS-found name: the second WHOIS query.
    EXPECT_EQ(whois.requests().size(), 2);

    // Every name, at the registry.
    const CliResult all = cli.run(lookup + QStringList{u"--all"_s, u"--no-dns-first"_s});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    // --all with --no-dns-first sends all three names to WHOIS: 2 + 3 = 5 queries.
    EXPECT_EQ(whois.requests().size(), 5);
    // Only nx.com's free answer goes to DNS for confirmation, hence exactly one new question.
    EXPECT_EQ(dns.questions().size(), dnsAsked + 1) << "only nx.com's free answer is checked";
    // ns1.com now carries registrar R from WHOIS instead of the DNS marking.
    EXPECT_TRUE(all.out.contains(u"ns1.com\tns1.com\tRegistered\tR\t"_s)) << all.out.toStdString();
}

// "zones test" asks the zone's server as a lookup would: its WHOIS server, then, once the zone
// has an RDAP service, that service; each answer is shown with how it was read.
TEST(LookupCommandTest, ZonesTestShowsHowTheZonesServerIsRead) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        // "nic." names get a record with a registrar and all others get "No match", so the test
        // sees one registered answer and one free answer.
        if (name.startsWith("nic."))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: Zone Inc\n",
                         0};
        return Reply{Reply::Mode::Answer, "No match for \"" + name + "\".\n", 0};
    });
    // RDAP answers 200 with a registry record for nic.zz, 404 for any other domain path and 500
    // for anything else.
    RdapFixtureServer rdap([](const QByteArray& path, const QByteArray&) {
        if (path == "/rdap/domain/nic.zz")
            return RdapFixtureServer::Response{
                200, RdapFixtureServer::registryRecord("http://127.0.0.1:1/x"), {}, false};
        if (path.startsWith("/rdap/domain/"))
            return RdapFixtureServer::Response{404, {}, {}, false};
        return RdapFixtureServer::Response{500, {}, {}, false};
    });
    CliRunner cli;
    ASSERT_EQ(cli.run({u"zones"_s, u"add"_s, u".zz"_s, u"--server"_s,
                       QString::fromLatin1(whois.hostAndPort())})
                  .exitCode,
              0);
    // The zone is given without its dot, "zz", and is still found.
    CliResult r = cli.run({u"zones"_s, u"test"_s, u"zz"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const QString server = QString::fromLatin1(whois.hostAndPort());
    // The first line is for a made-up name: a lowercase letter plus 23 lowercase letters or
    // digits, in .zz, read as free from the WHOIS server's "No match" answer.
    EXPECT_TRUE(QRegularExpression(u"^[a-z][a-z0-9]{23}\\.zz: free \\(WHOIS "_s +
                                   QRegularExpression::escape(server) + u"\\): No match for"_s)
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1],
              u"nic.zz: registered (WHOIS %1): a record (registrar Zone Inc)"_s.arg(server));
    // One WHOIS query for each of the two lines.
    EXPECT_EQ(whois.requests().size(), 2);

    ASSERT_EQ(cli.run({u"zones"_s, u"change"_s, u".zz"_s, u"--rdap"_s,
                       QString::fromLatin1(rdap.baseUrl())})
                  .exitCode,
              0);
    // Once the zone has an RDAP base URL, "zones test" asks RDAP. The request path is the base URL
    // followed by domain/<name>.
    r = cli.run({u"zones"_s, u"test"_s, u".zz"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains(u".zz: free (RDAP http://127.0.0.1:"_s))
        << lines[0].toStdString();
    // The 404 answer is shown as free, with the reason the status code gives.
    EXPECT_TRUE(lines[0].endsWith(u"): HTTP 404, no such domain"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"nic.zz: registered (RDAP %1domain/nic.zz): HTTP 200"_s.arg(
        QString::fromLatin1(rdap.baseUrl()))))
        << lines[1].toStdString();
    EXPECT_EQ(whois.requests().size(), 2) << "the WHOIS server is not asked once RDAP is set";

    // A zone that is not listed.
    EXPECT_EQ(cli.run({u"zones"_s, u"test"_s, u".nothere"_s}).exitCode, 1);
}

// A query that gets no answer leaves its name to check again, saying what went wrong, even
// where an earlier lookup had a verdict; the zone table, not the server a row was listed with,
// says where each query goes.
TEST(LookupCommandTest, AFailedQueryIsCheckAgainAndTheZoneTableNamesTheServer) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        return Reply{Reply::Mode::Answer, "No match for \"" + request.trimmed() + "\".\n", 0};
    });
    const quint16 closed = closedPort();
    ASSERT_NE(closed, 0);
    // dead is a host:port on which nothing in this test listens. Queries sent there fail to
    // connect.
    const QString dead = u"127.0.0.1:%1"_s.arg(closed);
    CliRunner cli;
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    // .net goes to the dead server and .com to the fixture, so one name is expected to fail and
    // the other to succeed.
    ASSERT_EQ(cli.run({u"zones"_s, u"change"_s, u".net"_s, u"--server"_s, dead}).exitCode, 0);
    pointZoneAt(cli, u".com"_s, whois);
    // Listed while .com still had another server.
    insertNames(cli, {"moved.com", "gone.net"}, dead.toLatin1());
    {
        // An earlier verdict of the name whose server now fails.
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        TaskItem item;
        // Scans the rows until gone.net is found. The loop stops with that row in item.
        for (bool more = table.SelectAll(1, true, &item); more; more = table.Next(&item)) {
            if (item.domain_name == "gone.net")
                break;
        }
        table.Close();
        // A registered verdict with an old check time and registrar is stored for gone.net, so the
        // test can show that a failed query replaces it.
        item.is_registered = 1;
        item.last_checked = 1000;
        item.mutableResults().registrar = "Old Registrar";
        ASSERT_TRUE(table.Update(&item));
    }
    // Every name, the one with a verdict too.
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s, u"--all"_s});
    // gone.net's query fails, so exit 3, even though the row had a verdict before.
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    // moved.com was inserted with the dead server as its source, yet its query reached the
    // fixture: the zone table chooses the server. gone.net's query never reached the fixture.
    EXPECT_EQ(whois.requests(), QList<QByteArray>{"moved.com\r\n"});
    EXPECT_TRUE(result.err.contains(u"2 checked: 0 registered, 1 free, 1 to check again"_s))
        << result.err.toStdString();
    // Both the lookup's own output and a later "list" must show the same stored result.
    for (const QString& out : {result.out, cli.run({u"list"_s}).out}) {
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << out.toStdString();
        EXPECT_TRUE(lines.at(1).startsWith(u"gone.net\tgone.net\tCheck again\t"_s))
            << lines.at(1).toStdString();
        EXPECT_TRUE(lines.at(2).startsWith(u"moved.com\tmoved.com\tNot Registered\t"_s))
            << lines.at(2).toStdString();
    }
    DDatabase db(cli.databaseFile());
    const QString reason = db.ExecQuery(
                                 u"SELECT outcome_reason FROM active_task_iems WHERE "
                                 u"domain_name='gone.net';"_s)
                               .GetStringField(0);
    EXPECT_TRUE(reason.startsWith(dead + u": "_s)) << reason.toStdString();
}

// A directory's answer about the zone is followed once to the server it names; the command says
// which server was learned and how to keep it.
TEST(LookupCommandTest, FollowsAReferralOnceAndOffersToKeepTheServer) {
    ensureTestApp();
    WhoisFixtureServer registry([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("taken"))
            return Reply{Reply::Mode::Answer,
                         "Domain Name: " + name + "\nRegistrar: R\nCreation Date: 2001\n", 0};
        return Reply{Reply::Mode::Answer, "No match for \"" + name + "\".\n", 0};
    });
    const QByteArray registryHost = registry.hostAndPort();
    // The directory answers every query with a "refer:" line that names the registry fixture, in
    // the layout of a zone directory reply.
    WhoisFixtureServer directory([registryHost](const QByteArray&) {
        return Reply{Reply::Mode::Answer,
                     "% IANA WHOIS server\n\nrefer:        " + registryHost +
                         "\n\ndomain:       ZZ\n\norganisation: ZZ Registry\n"
                         "created:      1988-08-05\n",
                     0};
    });
    CliRunner cli;
    // The fallback server is asked when a zone has no server of its own, and .zz has none in the
    // table.
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"Options\\FallbackWhoisServer"_s, u"string"_s,
                       QString::fromLatin1(directory.hostAndPort())})
                  .exitCode,
              0);
    // The rows name a source server that is not used. Queries go to the fallback directory and
    // then follow its referral.
    insertNames(cli, {"qzx7surelyunregistered.zz", "taken.zz"}, "whois.old.test");
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(
        u"qzx7surelyunregistered.zz\tqzx7surelyunregistered.zz\tNot Registered\t"_s));
    EXPECT_TRUE(lines.at(2).startsWith(u"taken.zz\ttaken.zz\tRegistered\tR\t"_s));
    EXPECT_EQ(directory.requests().size(), 2);
    // Two queries each: every name goes to the directory once and to the registry once, and the
    // referral is followed one time per name.
    EXPECT_EQ(registry.requests().size(), 2);
    // stderr names the learned server and the directory it came from, followed by a "zones add .zz
    // --server" command that stores it.
    EXPECT_TRUE(result.err.contains(u"Learned WHOIS server %1 for .zz from %2; to keep it: "_s.arg(
        QString::fromLatin1(registryHost), QString::fromLatin1(directory.hostAndPort()))))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(u" zones add .zz --server "_s)) << result.err.toStdString();
}

// A directory that refers again is not followed a second time: the name is left to check again.
TEST(LookupCommandTest, ASecondReferralIsCheckAgain) {
    ensureTestApp();
    // The directory refers to itself, so its handler needs its own port, which is known only after
    // the server exists. The handler reads the port through an atomic at request time.
    std::atomic<quint16> selfPort{0};
    WhoisFixtureServer directory([&selfPort](const QByteArray&) {
        return Reply{Reply::Mode::Answer,
                     "refer:        127.0.0.1:" + QByteArray::number(selfPort.load()) +
                         "\n\ndomain:       ZZ\n",
                     0};
    });
    selfPort = directory.port();
    CliRunner cli;
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"Options\\FallbackWhoisServer"_s, u"string"_s,
                       QString::fromLatin1(directory.hostAndPort())})
                  .exitCode,
              0);
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s})
                  .exitCode,
              0);
    insertNames(cli, {"loop.zz"}, "whois.old.test");
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    // The second referral is not followed, so loop.zz stays "Check again" and the run exits 3.
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(u"loop.zz\tloop.zz\tCheck again"_s))
        << result.out.toStdString();
    // Two queries: the first one and the single referral followed.
    EXPECT_EQ(directory.requests().size(), 2);
}

// "details": the registrar's record adds its fields; a registrar that knows no such name leaves
// the registry's verdict as it was, and says so.
TEST(LookupCommandTest, DetailsAddFieldsAndNeverOverturnTheVerdict) {
    ensureTestApp();
    // The registrar fixture gives "full" names a full record with a registrar expiry date and
    // answers "No match" for every other name.
    WhoisFixtureServer registrar([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("full"))
            return Reply{Reply::Mode::Answer,
                         "Domain Name: " + name +
                             "\nRegistrar: Full Record Inc\n"
                             "Registrar Registration Expiration Date: 2030-02-02\n",
                         0};
        return Reply{Reply::Mode::Answer, "No match for \"" + name + "\".\n", 0};
    });
    const QByteArray registrarHost = registrar.hostAndPort();
    const QByteArray deadHost = "127.0.0.1:" + QByteArray::number(closedPort());
    // The registry returns a thin record for every name, with registrar Thin and a registry expiry
    // date. Its "Whois Server" line names the registrar fixture, or the dead host for names
    // starting "dead".
    WhoisFixtureServer registry([registrarHost, deadHost](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        return Reply{Reply::Mode::Answer,
                     "Domain Name: " + name + "\nRegistrar: Thin\nWhois Server: " +
                         (name.startsWith("dead") ? deadHost : registrarHost) +
                         "\nRegistry Expiry Date: 2030-01-01\n",
                     0};
    });
    CliRunner cli;
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    pointZoneAt(cli, u".com"_s, registry);
    insertNames(cli, {"full.com", "lost.com", "dead.com"}, "whois.old.test");
    // Every name is registered at the registry, so the lookup exits 0 and each row starts as
    // Registered with registrar Thin.
    ASSERT_EQ(cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s}).exitCode, 0);

    const CliResult full = cli.run({u"details"_s, u"full.com"_s});
    EXPECT_EQ(full.exitCode, 0) << full.err.toStdString();
    // The registrar's record replaces the registrar field with Full Record Inc, and its 2030-02-02
    // expiry appears in the list below.
    EXPECT_TRUE(full.out.contains(u"Registrar: Full Record Inc"_s)) << full.out.toStdString();

    const CliResult lost = cli.run({u"details"_s, u"lost.com"_s});
    // The registrar does not know lost.com, so details exits 1 and passes on its "No match" text.
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_TRUE(lost.err.contains(u"No match for"_s)) << lost.err.toStdString();

    const CliResult dead = cli.run({u"details"_s, u"dead.com"_s});
    EXPECT_EQ(dead.exitCode, 1);
    // The registrar for dead.com cannot be reached. The error names its host:port.
    EXPECT_TRUE(dead.err.contains(QString::fromLatin1(deadHost))) << dead.err.toStdString();

    const QStringList lines = cli.run({u"list"_s}).out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(1).startsWith(u"dead.com\tdead.com\tRegistered\tThin\t"_s))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(u"full.com\tfull.com\tRegistered\tFull Record Inc\t"_s))
        << lines.at(2).toStdString();
    EXPECT_TRUE(lines.at(2).contains(u"\t2030-02-02\t"_s)) << lines.at(2).toStdString();
    // lost.com keeps the registry's Registered verdict, registrar Thin and registry expiry
    // 2030-01-01, even though the registrar found no such name.
    EXPECT_TRUE(lines.at(3).startsWith(u"lost.com\tlost.com\tRegistered\tThin\t"_s))
        << lines.at(3).toStdString();
    EXPECT_TRUE(lines.at(3).contains(u"\t2030-01-01\t"_s)) << lines.at(3).toStdString();

    EXPECT_EQ(cli.run({u"details"_s, u"absent.com"_s}).exitCode, 1);
    // A name that is not in the list gives 1, and no name at all is a usage error, 2.
    EXPECT_EQ(cli.run({u"details"_s}).exitCode, 2);
}

// A server asked faster than it allows: its lane slows, every name still gets its verdict, and
// the command tells the rate the server is now asked at and how to keep it.
TEST(LookupCommandTest, AThrottlingServerIsAskedSlowerAndTheRateIsTold) {
    ensureTestApp();
    // Queries that admit() refuses get ThrottlingWindow's throttle text instead of an answer, and
    // window.throttled() counts them.
    ThrottlingWindow window(3);
    WhoisFixtureServer whois([&window](const QByteArray& request) {
        // An empty request gets a default Reply, and it is not counted against the window.
        if (request.isEmpty())
            return Reply{};
        if (!window.admit())
            return Reply{Reply::Mode::Answer, ThrottlingWindow::whoisText(), 0};
        return Reply{Reply::Mode::Answer, "No match for \"" + request.trimmed() + "\".\n", 0};
    });
    CliRunner cli;
    // With DnsFirst and ConfirmFree off, every name goes to WHOIS alone. The starting rate is 1200
    // queries a minute, fast enough for the window to throttle.
    for (const auto& [key, value] :
         {std::pair{u"LookUpType"_s, u"0"_s}, std::pair{u"ConfirmFree"_s, u"0"_s},
          std::pair{u"DnsFirst"_s, u"0"_s}, std::pair{u"WhoisRatePerMinute"_s, u"1200"_s}})
        cli.run({u"config"_s, u"set"_s, u"Options\\"_s + key, u"dword"_s, value});
    QList<QByteArray> names;
    for (int i = 0; i < 10; ++i)
        names << "free" + QByteArray::number(i) + ".com";
    insertNames(cli, names, whois.hostAndPort());
    pointZoneAt(cli, u".com"_s, whois);
    const CliResult result = cli.run({u"lookup"_s, u"--timeout"_s, u"5"_s});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // At least one query was throttled, yet all 10 names end free: throttled names are asked again
    // and not left to check again.
    EXPECT_GT(window.throttled(), 0);
    EXPECT_TRUE(result.err.contains(u"10 checked: 0 registered, 10 free"_s))
        << result.err.toStdString();
    // The \1 makes the suggested "servers rate" command repeat the same rate the message reports.
    // The captured rate must be below the starting 1200.
    const QRegularExpression told(
        u"%1 answered \\d+ times with a throttle; it is now asked (\\d+) times a minute; to keep "
        u"that rate: orvandel-cli servers rate %1 \\1\n"_s.arg(
            QRegularExpression::escape(QString::fromLatin1(whois.hostAndPort()))));
    const QRegularExpressionMatch match = told.match(result.err);
    ASSERT_TRUE(match.hasMatch()) << result.err.toStdString();
    EXPECT_LT(match.captured(1).toInt(), 1200);
}
