#include "lookup/DRdapBootstrap.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/CliRunner.h"
#include "support/DnsFixtureServer.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

TEST(LookupCommandTest, ChecksTheListAndPrintsIt) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("taken"))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
        if (name.startsWith("limited"))
            return Reply{Reply::Mode::Answer, "LIMIT EXCEEDED\n", 0};
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    // WHOIS unless a flag says otherwise; free answers are not checked against DNS.
    cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\ConfirmFree"_s, u"dword"_s, u"0"_s});
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com", "limited.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    // No automatic re-check of the doubtful answer: the run ends at once.
    cli.run({u"config"_s, u"set"_s, u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s});
    cli.run({u"config"_s, u"set"_s, u"Options\\CheckGoogleRank"_s, u"dword"_s, u"1"_s});
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << result.out.toStdString();
    const QStringList expected{u"free.com\tfree.com\tNot Registered"_s,
                               u"limited.com\tlimited.com\tCheck again"_s,
                               u"taken.com\ttaken.com\tRegistered\tR"_s};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines.at(i + 1).startsWith(expected.at(i))) << lines.at(i + 1).toStdString();
    EXPECT_EQ(whois.requests().size(), 3);
}

TEST(LookupCommandTest, AFailedRankQueryLeavesTheVerdict) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("taken"))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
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
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(u"free.com\tfree.com\tNot Registered\t"_s));
    EXPECT_TRUE(lines.at(2).startsWith(u"taken.com\ttaken.com\tRegistered\tR"_s));
    for (const char* name : {"taken.com", "free.com"}) {
        EXPECT_TRUE(result.err.contains(
            u"%1: Google rank: Error while connecting to server"_s.arg(QLatin1StringView(name))))
            << result.err.toStdString();
    }
    // The rank checks are off by default, and the flags of a run are not stored.
    const CliResult stored = cli.run({u"config"_s, u"get"_s, u"Options\\CheckGoogleRank"_s});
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
        QDir().mkpath(cli.dataDir());
        QFile copy(QDir(cli.dataDir()).filePath(DRdapBootstrap::fileName()));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(RdapFixtureServer::bootstrap({u"com"_s}, rdap.baseUrl()));
    }
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com", "busy.com", "other.net"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    // The throttled name is left as "Check again" instead of being asked again after a while.
    ASSERT_EQ(cli.run({u"config"_s, u"set"_s, u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s})
                  .exitCode,
              0);
    const CliResult result = cli.run(
        {u"lookup"_s, u"--type"_s, u"rdap"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << result.out.toStdString();
    const QStringList expected{u"busy.com\tbusy.com\tCheck again"_s,
                               u"free.com\tfree.com\tNot Registered"_s,
                               u"other.net\tother.net\tRegistered\tW"_s,
                               u"taken.com\ttaken.com\tRegistered\tMarkMonitor Inc.\thttp://"_s};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines.at(i + 1).startsWith(expected.at(i))) << lines.at(i + 1).toStdString();
    EXPECT_EQ(whois.requests(), QList<QByteArray>{"other.net\r\n"});
    EXPECT_EQ(rdap.paths().size(), 3);
}

TEST(LookupCommandTest, RefusesBadFlags) {
    CliRunner cli;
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
    DnsFixtureServer dns([](const DnsFixtureServer::Question& q) {
        return q.name.startsWith("ns.") ? DnsFixtureServer::Answer::Record
                                        : DnsFixtureServer::Answer::NxDomain;
    });
    ASSERT_TRUE(dns.ok());
    WhoisFixtureServer whois([](const QByteArray&) {
        return Reply{Reply::Mode::Answer, "No match\n", 0};
    });
    CliRunner cli;
    for (const QStringList& set : {QStringList{u"Options\\LookUpType"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\RecheckDoubtful"_s, u"dword"_s, u"0"_s},
                                   QStringList{u"Options\\DnsServers"_s, u"string"_s,
                                               QString::fromLatin1(dns.hostAndPort())}})
        ASSERT_EQ(cli.run(QStringList{u"config"_s, u"set"_s} + set).exitCode, 0);
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"nx.com", "ns.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
    const CliResult result =
        cli.run({u"lookup"_s, u"--ranks"_s, u"none"_s, u"--timeout"_s, u"5"_s});
    EXPECT_TRUE(result.err.contains(
        u"2 checked: 0 registered, 1 free (1 confirmed by DNS), 1 to check again"_s))
        << result.err.toStdString();
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"ns.com\tns.com\tCheck again\t"_s));
    EXPECT_TRUE(lines[1].contains(u"\tthe server says free, but the name has name servers\t"_s));
    EXPECT_TRUE(lines[2].startsWith(u"nx.com\tnx.com\tNot Registered\t"_s));
    EXPECT_TRUE(lines[2].contains(u"\tconfirmed by DNS\t"_s));
}

// "zones test" asks the zone's server as a lookup would: its WHOIS server, then, once the zone
// has an RDAP service, that service; each answer is shown with how it was read.
TEST(LookupCommandTest, ZonesTestShowsHowTheZonesServerIsRead) {
    ensureTestApp();
    WhoisFixtureServer whois([](const QByteArray& request) {
        const QByteArray name = request.trimmed();
        if (name.startsWith("nic."))
            return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: Zone Inc\n",
                         0};
        return Reply{Reply::Mode::Answer, "No match for \"" + name + "\".\n", 0};
    });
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
    CliResult r = cli.run({u"zones"_s, u"test"_s, u"zz"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const QString server = QString::fromLatin1(whois.hostAndPort());
    EXPECT_TRUE(QRegularExpression(u"^[a-z][a-z0-9]{23}\\.zz: free \\(WHOIS "_s +
                                   QRegularExpression::escape(server) + u"\\): No match for"_s)
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1],
              u"nic.zz: registered (WHOIS %1): a record (registrar Zone Inc)"_s.arg(server));
    EXPECT_EQ(whois.requests().size(), 2);

    ASSERT_EQ(cli.run({u"zones"_s, u"change"_s, u".zz"_s, u"--rdap"_s,
                       QString::fromLatin1(rdap.baseUrl())})
                  .exitCode,
              0);
    r = cli.run({u"zones"_s, u"test"_s, u".zz"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains(u".zz: free (RDAP http://127.0.0.1:"_s))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u"): HTTP 404, no such domain"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"nic.zz: registered (RDAP %1domain/nic.zz): HTTP 200"_s.arg(
        QString::fromLatin1(rdap.baseUrl()))))
        << lines[1].toStdString();
    EXPECT_EQ(whois.requests().size(), 2) << "the WHOIS server is not asked once RDAP is set";

    // A zone that is not listed.
    EXPECT_EQ(cli.run({u"zones"_s, u"test"_s, u".nothere"_s}).exitCode, 1);
}
