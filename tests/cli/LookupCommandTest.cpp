#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "support/CliRunner.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>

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
    // The flags of the run are not stored.
    const CliResult stored = cli.run({u"config"_s, u"get"_s, u"Options\\CheckGoogleRank"_s});
    EXPECT_EQ(stored.out.trimmed(), u"1"_s);
}

TEST(LookupCommandTest, RefusesBadFlags) {
    CliRunner cli;
    for (const QStringList& args :
         {QStringList{u"lookup"_s, u"--ranks"_s, u"google,bogus"_s},
          QStringList{u"lookup"_s, u"--timeout"_s, u"0"_s}, QStringList{u"lookup"_s, u"extra"_s}}) {
        const CliResult result = cli.run(args);
        EXPECT_EQ(result.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_EQ(result.err.count(u'\n'), 1) << result.err.toStdString();
    }
}
