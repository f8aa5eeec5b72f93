#include "lookup/DRdapBootstrap.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/CliRunner.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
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
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com", "limited.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.query_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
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
    cli.run({u"config"_s, u"set"_s, u"Services\\GoogleRankHost"_s, u"string"_s,
             u"127.0.0.1:%1"_s.arg(closed)});
    {
        DDatabase db(cli.databaseFile());
        DActiveTaskTable table(db);
        for (const char* name : {"taken.com", "free.com"}) {
            TaskItem item;
            item.domain_name = name;
            item.query_name = name;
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
            item.query_name = name;
            item.gui_name = QString::fromLatin1(name);
            item.whois_server_src = whois.hostAndPort();
            ASSERT_TRUE(table.Insert(&item));
        }
    }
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
