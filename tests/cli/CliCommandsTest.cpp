/*
 * Runs the command-line tool end to end through CliRunner, which gives each test its own config
 * and data directories and returns the exit code, standard output and standard error of each run.
 * Each test feeds argument lists in order to one runner, so later steps see what earlier ones
 * stored, and checks the printed tables, one-line messages and exit codes 0, 1 or 2 per step. Some
 * tests seed state directly, through DDatabase with DActiveTaskTable or ProxyList, or by writing a
 * broken file, before running the tool. The last test drives TaskListPrinter in-process and
 * compares its JSON rows with what QJsonDocument writes for the same object.
 */
#include "cli/TaskListPrinter.h"
#include "storage/DActiveTaskTable.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "storage/ServerLimits.h"
#include "support/CliRunner.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Stores task items straight into the CLI's database, as a lookup run would have left them.
void storeItems(const CliRunner& cli, QList<TaskItem> items) {
    // The runner's database must open before rows can go in; if it does not, the test fails
    // showing the open error.
    DDatabase db(cli.databaseFile());
    ASSERT_TRUE(db.isOpen()) << db.openError().toStdString();
    // The table works on the same open connection, so inserted rows land in the file the next CLI
    // run reads.
    DActiveTaskTable table(db);
    // items is a by-value copy, so the non-const references point into it and Insert gets the
    // address of each copy.
    for (TaskItem& item : items)
        ASSERT_TRUE(table.Insert(&item));
}

// Only name, display name, last-check time and registered flag are set. With the defaults of 0,
// the ListOnlyOneVerdict test shows such an item listed as not-checked; a nonzero time with flag 0
// is listed as free.
TaskItem item(const QByteArray& name, const QString& gui, qint64 lastChecked = 0,
              int registered = 0) {
    TaskItem t;
    t.domain_name = name;
    t.gui_name = gui;
    t.last_checked = lastChecked;
    t.is_registered = registered;
    return t;
}

}  // namespace

// Sets one key of each value type, reads it back by its lower-cased name and finds it in the
// listing. The shown column is the normalised form: dword 0xFFFFFFFF reads back as 4294967295, and
// binary 00FFa0 as lower-case hex 00ffa0.
TEST(CliCommandsTest, ConfigSetGetAndListEveryType) {
    CliRunner cli;
    struct Case {
        QString key;
        QString type;
        QString value;
        QString shown;
    };
    // The qword -8589934592 lies outside 32 bits, so it checks that the full 64-bit value
    // survives. The string holds a colon, a comma and an apostrophe, which must come back
    // verbatim.
    const Case cases[] = {
        {u"Options\\LookUpType"_s, u"dword"_s, u"1"_s, u"1"_s},
        {u"Options\\LV_Columns"_s, u"dword"_s, u"0xFFFFFFFF"_s, u"4294967295"_s},
        {u"NextUpdate"_s, u"qword"_s, u"-8589934592"_s, u"-8589934592"_s},
        {u"Options\\DnsServers"_s, u"string"_s, u"127.0.0.1:5353, it's"_s,
         u"127.0.0.1:5353, it's"_s},
        {u"BanerManager\\Blob"_s, u"binary"_s, u"00FFa0"_s, u"00ffa0"_s},
    };
    for (const Case& c : cases) {
        const CliResult set = cli.run({u"config"_s, u"set"_s, c.key, c.type, c.value});
        EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
        // The lower-cased key must still find the value, so lookup ignores case.
        const CliResult get = cli.run({u"config"_s, u"get"_s, c.key.toLower()});
        EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
        EXPECT_EQ(get.out, c.shown + u'\n');
    }
    const CliResult list = cli.run({u"config"_s, u"list"_s});
    EXPECT_EQ(list.exitCode, 0);
    // Listing rows go on after the value with more columns, so only the prefix up to and including
    // the tab after the value is matched. Keys appear in the case they were set in.
    for (const Case& c : cases)
        EXPECT_TRUE(list.out.contains(c.key + u'\t' + c.type + u'\t' + c.shown + u'\t'))
            << list.out.toStdString();
}

// A declared setting is listed with its default and range, stored or not, and keeps its type
// and range when set.
TEST(CliCommandsTest, ConfigKnowsTheDeclaredDefaultsAndRanges) {
    CliRunner cli;
    // The key is set in lower case; the listing below must still attach the declared default and
    // range to it.
    ASSERT_EQ(
        cli.run({u"config"_s, u"set"_s, u"options\\whoisperserver"_s, u"dword"_s, u"0"_s}).exitCode,
        0);
    const QStringList listed = lines(cli.run({u"config"_s, u"list"_s}).out);
    // Row layout is key, type, stored value, default, range. Unset declared keys have an empty
    // stored column but still show their default and range. DnsServers has a stored value and no
    // default or range. LV_Columns shows its default in hex.
    const QString expected[] = {
        u"Options\\whoisperserver\tdword\t0\t2\t0 to 1000, 0: no limit"_s,
        u"Options\\QueryTimeout\tdword\t\t30\t1 to 3600"_s,
        u"Options\\RecheckDoubtful\tdword\t\t2\t0 to 100"_s,
        u"Options\\DnsServers\tstring\t127.0.0.1:9\t\t"_s,
        u"Options\\LV_Columns\tdword\t\t0xFFFFFFFF\t"_s,
    };
    for (const QString& line : expected)
        EXPECT_TRUE(listed.contains(line)) << line.toStdString() << "\n"
                                           << listed.join(u'\n').toStdString();

    // Cases bracket each range: 0 and 3601 fall outside 1 to 3600, while 3600 is accepted. A wrong
    // type is refused with the declared type named. The same key name under another group is not
    // declared, so its 0 is accepted.
    const struct {
        QString key;
        QString type;
        QString value;
        QString message;  // in the error; empty: accepted
    } cases[] = {
        {u"Options\\QueryTimeout"_s, u"dword"_s, u"0"_s, u"from 1 to 3600"_s},
        {u"Options\\QueryTimeout"_s, u"dword"_s, u"3601"_s, u"from 1 to 3600"_s},
        {u"Options\\QueryTimeout"_s, u"dword"_s, u"3600"_s, {}},
        {u"Options\\RecheckDoubtful"_s, u"dword"_s, u"101"_s, u"from 0 to 100"_s},
        {u"Options\\WhoisPerServer"_s, u"dword"_s, u"1001"_s, u"0 to 1000, 0: no limit"_s},
        {u"Options\\LookUpType"_s, u"dword"_s, u"3"_s, u"from 0 to 2"_s},
        {u"Options\\QueryTimeout"_s, u"string"_s, u"30"_s, u"is a dword setting"_s},
        {u"Options\\DnsServers"_s, u"dword"_s, u"1"_s, u"is a string setting"_s},
        {u"Other\\QueryTimeout"_s, u"dword"_s, u"0"_s, {}},
    };
    for (const auto& c : cases) {
        const CliResult r = cli.run({u"config"_s, u"set"_s, c.key, c.type, c.value});
        const std::string what = (c.key + u' ' + c.value).toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(r.exitCode, 0) << what << r.err.toStdString();
            continue;
        }
        // A refused value exits with 2 and its message must carry the range or the declared type.
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_TRUE(r.err.contains(c.message)) << what << ": " << r.err.toStdString();
    }
    // Of the QueryTimeout values, only the accepted 3600 reached the settings. The refused 0, 3601
    // and string "30" left nothing behind.
    EXPECT_EQ(cli.run({u"config"_s, u"get"_s, u"Options\\QueryTimeout"_s}).out, u"3600\n"_s);
}

// Stats prints nine tab-separated counters in a fixed order. A counter stored as a dword is shown.
// One stored as a string, and any unset one, shows 0.
TEST(CliCommandsTest, StatsShowsTheNineCounters) {
    CliRunner cli;
    // Exit codes are not checked here; these runs only set up what stats reads. Whatever the
    // second one leaves, Registered must still show 0.
    cli.run({u"config"_s, u"set"_s, u"Statistis\\Whois"_s, u"dword"_s, u"12"_s});
    cli.run({u"config"_s, u"set"_s, u"Statistis\\Registered"_s, u"string"_s, u"bad type"_s});
    const CliResult r = cli.run({u"stats"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.out), (QStringList{u"TotalChecked\t0"_s, u"DNS\t0"_s, u"Whois\t12"_s,
                                         u"Google\t0"_s, u"Alexa\t0"_s, u"Altavista\t0"_s,
                                         u"AllTheWeb\t0"_s, u"Details\t0"_s, u"Registered\t0"_s}));
}

TEST(CliCommandsTest, ZonesListAddChangeSelectRemove) {
    CliRunner cli;
    // A fresh database already holds .com and .net, both selected, with the header row first.
    CliResult r = cli.run({u"zones"_s, u"list"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out),
              (QStringList{u"id\tzone\twhois_server\tmin_length\tcolour\tselected\trdap_url"_s,
                           u"1\t.com\twhois.verisign-grs.com\t1\t0x00FF00\t1\t"_s,
                           u"2\t.net\twhois.verisign-grs.com\t1\t0x00FF00\t1\t"_s}));

    struct Step {
        QStringList args;
        int exitCode;
    };
    // The steps show that a missing leading dot is added ("ok" becomes .ok) and that adding an
    // existing zone fails with 1. A non-numeric colour exits 2. Zones are matched ignoring case
    // (.NET). An RDAP URL needs an http or https scheme, so a bare host or ftp is refused with 2.
    // "select ZONE" keeps only that zone selected, while "--on" adds one. An unknown zone or no
    // argument to select exits 2.
    const Step steps[] = {
        {{u"zones"_s, u"add"_s, u"ok"_s, u"--server"_s, u"who'is.test:4343"_s, u"--colour"_s,
          u"0xFF"_s, u"--min-length"_s, u"3"_s},
         0},
        {{u"zones"_s, u"add"_s, u".ok"_s}, 1},
        {{u"zones"_s, u"add"_s, u".x"_s, u"--colour"_s, u"red"_s}, 2},
        {{u"zones"_s, u"change"_s, u".NET"_s, u"--server"_s, u"net.test"_s}, 0},
        {{u"zones"_s, u"change"_s, u".missing"_s}, 1},
        {{u"zones"_s, u"change"_s, u".com"_s, u"--rdap"_s, u"http://127.0.0.1:8080/rdap"_s}, 0},
        {{u"zones"_s, u"change"_s, u".net"_s, u"--rdap"_s, u"rdap.example"_s}, 2},
        {{u"zones"_s, u"add"_s, u".r"_s, u"--rdap"_s, u"ftp://rdap.example/"_s}, 2},
        {{u"zones"_s, u"select"_s, u".ok"_s}, 0},
        {{u"zones"_s, u"select"_s, u"--on"_s, u".net"_s}, 0},
        {{u"zones"_s, u"select"_s, u".unknown"_s}, 2},
        {{u"zones"_s, u"select"_s}, 2},
    };
    for (const Step& s : steps) {
        r = cli.run(s.args);
        EXPECT_EQ(r.exitCode, s.exitCode) << s.args.join(u' ').toStdString() << r.err.toStdString();
    }
    r = cli.run({u"zones"_s, u"list"_s});
    // mid(1) skips the header. The RDAP URL gains a trailing slash, and colour 0xFF is printed as
    // six hex digits, 0x0000FF. .com is unselected because "select .ok" dropped it and only .net
    // was turned back on.
    EXPECT_EQ(lines(r.out).mid(1),
              (QStringList{
                  u"1\t.com\twhois.verisign-grs.com\t1\t0x00FF00\t0\thttp://127.0.0.1:8080/rdap/"_s,
                  u"2\t.net\tnet.test\t1\t0x00FF00\t1\t"_s,
                  u"3\t.ok\twho'is.test:4343\t3\t0x0000FF\t1\t"_s}));

    EXPECT_EQ(cli.run({u"zones"_s, u"select"_s, u"--none"_s}).exitCode, 0);
    EXPECT_EQ(cli.run({u"zones"_s, u"remove"_s, u".ok"_s}).exitCode, 0);
    // The second removal finds no zone and fails with 1.
    EXPECT_EQ(cli.run({u"zones"_s, u"remove"_s, u".ok"_s}).exitCode, 1);
    // An empty URL takes the service away again.
    EXPECT_EQ(cli.run({u"zones"_s, u"change"_s, u".com"_s, u"--rdap"_s, u""_s}).exitCode, 0);
    r = cli.run({u"zones"_s, u"list"_s});
    // After removal, the remaining ids keep their numbers. Both zones are unselected by --none,
    // and the empty --rdap cleared .com's URL.
    EXPECT_EQ(lines(r.out).mid(1),
              (QStringList{u"1\t.com\twhois.verisign-grs.com\t1\t0x00FF00\t0\t"_s,
                           u"2\t.net\tnet.test\t1\t0x00FF00\t0\t"_s}));
}

TEST(CliCommandsTest, ServersListAndAdd) {
    CliRunner cli;
    cli.run({u"config"_s, u"set"_s, u"Options\\WhoisServerOrg"_s, u"string"_s, u"org.test"_s});
    // The query prefix may hold spaces and quotes; it is listed verbatim in the query_prefix
    // column.
    EXPECT_EQ(cli.run({u"servers"_s, u"add"_s, u"o'dd.test"_s, u"domain '"_s}).exitCode, 0);
    // A server differing only in case counts as already present and fails with 1.
    EXPECT_EQ(cli.run({u"servers"_s, u"add"_s, u"O'DD.test"_s}).exitCode, 1);
    // The runner's settings leave servers without a rate unpaced; here the shipped default.
    cli.run({u"config"_s, u"set"_s, u"Options\\WhoisRatePerMinute"_s, u"dword"_s, u"60"_s});
    const CliResult r = cli.run({u"servers"_s, u"list"_s});
    // The publisher texts are read from ServerLimits rather than written out, so the expected rows
    // follow that table.
    const QString nominet = ServerLimits::published().at(0).publishedBy;
    const QString centralNic = ServerLimits::published().at(1).publishedBy;
    // Stored servers carry ids. Entries that exist only as published limits show "-" as id and
    // name their source. Servers without their own rate take the 60 per minute set above, with
    // per_day 0 and source "default".
    EXPECT_EQ(
        lines(r.out),
        (QStringList{u"id\tserver\tquery_prefix\tper_minute\tper_day\tsource"_s,
                     u"1\twhois.verisign-grs.com\t=\t60\t0\tdefault"_s,
                     u"2\twhois.verisign-grs.com\t=\t60\t0\tdefault"_s,
                     u"3\torg.test\t\t60\t0\tdefault"_s, u"4\twhois.nic.biz\t\t60\t0\tdefault"_s,
                     u"5\to'dd.test\tdomain '\t60\t0\tdefault"_s,
                     u"-\twhois.nic.uk\t\t300\t1000\tpublished: "_s + nominet,
                     u"-\twhois.centralnic.com\t\t120\t0\tpublished: "_s + centralNic}));
}

// "servers rate" stores a server's or RDAP host's own rate over the published limit and the
// settings' default, "default" takes it away, and bad figures are refused before anything is
// stored.
TEST(CliCommandsTest, ServersRateStoresClearsAndRefuses) {
    CliRunner cli;
    // Servers with no stored rate and no published limit show this 30 in the listing below.
    cli.run({u"config"_s, u"set"_s, u"Options\\WhoisRatePerMinute"_s, u"dword"_s, u"30"_s});
    struct Step {
        QStringList args;
        int exitCode;
        QString err = {};
    };
    // A server takes per minute and an optional per day, and its port stays part of its name. An
    // RDAP URL is reduced to its lower-cased host. "DEFAULT" is matched ignoring case. 60000 per
    // minute is accepted and 60001 refused; 10000001 per day is refused. A figure after "default",
    // or none at all, gives the usage line. Port 0 and a URL with no host are refused with the
    // argument quoted.
    const Step steps[] = {
        {{u"whois.nic.uk"_s, u"100"_s}, 0},
        {{u"whois.nic.io:43"_s, u"0"_s, u"5000"_s}, 0},
        {{u"--rdap"_s, u"https://RDAP.example.test/v1/"_s, u"12"_s, u"0"_s}, 0},
        {{u"--rdap"_s, u"rdap.other.test"_s, u"60000"_s}, 0},
        {{u"--rdap"_s, u"rdap.other.test"_s, u"DEFAULT"_s}, 0},
        {{u"whois.nic.io"_s, u"60001"_s}, 2, u"PER_MINUTE \"60001\" must be"_s},
        {{u"whois.nic.io"_s, u"-1"_s}, 2, u"from 0 to 60000"_s},
        {{u"whois.nic.io"_s, u"fast"_s}, 2, u"PER_MINUTE \"fast\""_s},
        {{u"whois.nic.io"_s, u"1.5"_s}, 2, u"whole number"_s},
        {{u"whois.nic.io"_s, u"5"_s, u"10000001"_s}, 2, u"PER_DAY \"10000001\" must be"_s},
        {{u"whois.nic.io"_s, u"default"_s, u"5"_s}, 2, u"usage: servers rate"_s},
        {{u"whois.nic.io"_s}, 2, u"usage: servers rate"_s},
        {{u"host:0"_s, u"5"_s}, 2, u"host:0"_s},
        {{u"--rdap"_s, u"https:///"_s, u"5"_s}, 2, u"not an RDAP host"_s},
    };
    for (const Step& step : steps) {
        const CliResult r = cli.run(QStringList{u"servers"_s, u"rate"_s} + step.args);
        EXPECT_EQ(r.exitCode, step.exitCode) << step.args.join(u' ').toStdString();
        // An empty expected text is contained in any error output, so for successful steps only
        // the line count below matters. That count is none on success and exactly one on failure.
        EXPECT_TRUE(r.err.contains(step.err)) << r.err.toStdString();
        EXPECT_EQ(lines(r.err).size(), step.exitCode == 0 ? 0 : 1) << r.err.toStdString();
    }
    const QStringList out = lines(cli.run({u"servers"_s, u"list"_s}).out);
    const QString nominet = ServerLimits::published().at(0).publishedBy;
    // The published entry that was never given a rate stays as published.
    EXPECT_TRUE(out.contains(u"-\twhois.centralnic.com\t\t120\t0\tpublished: "_s +
                             ServerLimits::published().at(1).publishedBy));
    // The stored 100 per minute replaces the published 300, while the per-day 1000 still comes
    // from the published limit, hence the mixed source. New rows take ids 5 and 6 after the four
    // stored earlier.
    EXPECT_TRUE(
        out.contains(u"5\twhois.nic.uk\t\t100\t1000\tstored, the rest published: "_s + nominet));
    EXPECT_TRUE(out.contains(u"6\twhois.nic.io:43\t\t0\t5000\tstored"_s));
    EXPECT_TRUE(out.contains(u"4\twhois.nic.biz\t\t30\t0\tdefault"_s));
    const QString rdapHeader = u"rdap_host\tper_minute\tper_day\tsource"_s;
    // The RDAP table comes last. rdap.other.test was set and then returned to default, and that
    // removed its row, so only rdap.example.test is left.
    EXPECT_EQ(out.mid(out.indexOf(rdapHeader)),
              (QStringList{rdapHeader, u"rdap.example.test\t12\t0\tstored"_s}));

    // Back to the published limit: the row stays, without a rate of its own.
    EXPECT_EQ(cli.run({u"servers"_s, u"rate"_s, u"WHOIS.nic.uk"_s, u"default"_s}).exitCode, 0);
    EXPECT_TRUE(lines(cli.run({u"servers"_s, u"list"_s}).out)
                    .contains(u"5\twhois.nic.uk\t\t300\t1000\tpublished: "_s + nominet));
}

TEST(CliCommandsTest, ProxiesAddListRemove) {
    CliRunner cli;
    // Sets the key that password scrambling uses; the same text is passed to unscramble below.
    cli.run({u"config"_s, u"set"_s, u"Options\\ProxyPasswordKey"_s, u"string"_s,
             u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs"_s});
    struct Step {
        QStringList args;
        int exitCode;
        QByteArray input = {};
    };
    // The password "-" is read from standard input, and its trailing newline is not stored.
    // host:port is accepted in place of a separate port. Type is matched ignoring case, so the
    // HTTP line duplicates the http one and fails with 1. An unknown type and a port above 65535
    // exit 2. Removing an absent proxy fails with 1.
    const Step steps[] = {
        {{u"proxies"_s, u"add"_s, u"socks5"_s, u"h'o.test"_s, u"1080"_s, u"--user"_s, u"o'u"_s,
          u"--password"_s, u"-"_s},
         0,
         "s3cret'\n"},
        {{u"proxies"_s, u"add"_s, u"http"_s, u"127.0.0.1:8080"_s}, 0},
        {{u"proxies"_s, u"add"_s, u"HTTP"_s, u"127.0.0.1"_s, u"8080"_s}, 1},
        {{u"proxies"_s, u"add"_s, u"socks9"_s, u"h"_s, u"1"_s}, 2},
        {{u"proxies"_s, u"add"_s, u"socks4"_s, u"h"_s, u"70000"_s}, 2},
        {{u"proxies"_s, u"remove"_s, u"socks4"_s, u"h"_s, u"1"_s}, 1},
    };
    for (const Step& s : steps) {
        const CliResult r = cli.run(s.args, s.input);
        EXPECT_EQ(r.exitCode, s.exitCode) << s.args.join(u' ').toStdString() << r.err.toStdString();
    }
    CliResult r = cli.run({u"proxies"_s, u"list"_s});
    // The password column only says whether one is stored; the user name keeps its apostrophe.
    EXPECT_EQ(lines(r.out), (QStringList{u"id\ttype\thost\tport\tuser\tpassword\trating"_s,
                                         u"1\tsocks5\th'o.test\t1080\to'u\tyes\t0"_s,
                                         u"2\thttp\t127.0.0.1\t8080\t\t\t0"_s}));
    EXPECT_FALSE(r.out.contains(u"s3cret"_s));
    {
        // The password is stored in the form the connect step unscrambles.
        DDatabase db(cli.databaseFile());
        ProxyList list(db);
        ASSERT_EQ(list.count(), 2);
        // The first record is the socks5 proxy, which is the only one with a password.
        EXPECT_EQ(ProxyList::unscramble(list.records().first().password,
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs"),
                  "s3cret'");
    }
    EXPECT_EQ(cli.run({u"proxies"_s, u"remove"_s, u"socks5"_s, u"h'o.test"_s, u"1080"_s}).exitCode,
              0);
    r = cli.run({u"proxies"_s, u"list"_s});
    // Only the header and the http proxy remain.
    EXPECT_EQ(lines(r.out).size(), 2);
}

TEST(CliCommandsTest, ListInEveryFormatByGuiName) {
    CliRunner cli;
    // (1 << 32) + 1 = 4294967297, a time that needs more than 32 bits. It must print unchanged in
    // text and in JSON.
    TaskItem registered = item("zeta.com", u"Alpha, \"Zeta\""_s, (qint64(1) << 32) + 1, 1);
    registered.mutableResults().registrar = "O'Brien\tRegistrar";
    registered.mutableResults().rank_google = "3/10";
    storeItems(
        cli, {item("beta.net", u"Beta"_s, 1700000000), item("gamma.org", u"Gamma"_s), registered});

    CliResult r = cli.run({u"list"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Rows are ordered by display name, not by domain: "Alpha, ..." (zeta.com) before Beta before
    // Gamma.
    QStringList rows = lines(r.out);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0), TaskListPrinter::columnNames().join(u'\t'));
    // In TSV, the tab inside the registrar becomes a space so the column count stays fixed. Status
    // is Registered, Not Registered for a checked free name, and empty for a name never checked.
    EXPECT_EQ(rows.at(1),
              u"zeta.com\tAlpha, \"Zeta\"\tRegistered\tO'Brien Registrar\t\t\t\t\t\t\t"
              u"3/10\t\t\t\t4294967297"_s);
    EXPECT_EQ(rows.at(2), u"beta.net\tBeta\tNot Registered\t\t\t\t\t\t\t\t\t\t\t\t1700000000"_s);
    EXPECT_EQ(rows.at(3), u"gamma.org\tGamma\t\t\t\t\t\t\t\t\t\t\t\t\t0"_s);

    r = cli.run({u"list"_s, u"--format"_s, u"csv"_s});
    rows = lines(r.out);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0), TaskListPrinter::columnNames().join(u','));
    // In CSV, a field with a comma or quotes is wrapped in quotes, with its inner quotes doubled.
    EXPECT_TRUE(rows.at(1).startsWith(u"zeta.com,\"Alpha, \"\"Zeta\"\"\",Registered,"_s))
        << rows.at(1).toStdString();

    r = cli.run({u"list"_s, u"--format=json"_s});
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 3);
    const QJsonObject first = array.at(0).toObject();
    // JSON keeps the registrar's tab as it was stored.
    EXPECT_EQ(first.value(u"registrar"_s).toString(), u"O'Brien\tRegistrar"_s);
    EXPECT_EQ(first.value(u"last_checked"_s).toInteger(), (qint64(1) << 32) + 1);
    EXPECT_EQ(array.at(2).toObject().value(u"availability"_s).toString(), u""_s);

    // An unknown format is refused with 2.
    EXPECT_EQ(cli.run({u"list"_s, u"--format"_s, u"xml"_s}).exitCode, 2);
}

TEST(CliCommandsTest, EmptyListAndClear) {
    CliRunner cli;
    // With nothing stored, JSON output is still a valid, empty array.
    CliResult r = cli.run({u"list"_s, u"--format"_s, u"json"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 0);
    storeItems(cli, {item("a.com", u"A"_s), item("b.com", u"B"_s)});
    r = cli.run({u"clear"_s});
    EXPECT_EQ(r.exitCode, 0);
    // Clear reports how many names it removed; afterwards the list shows only its header.
    EXPECT_EQ(r.out, u"Cleared 2 names from the list\n"_s);
    r = cli.run({u"list"_s});
    EXPECT_EQ(lines(r.out).size(), 1);
}

// A list that cannot be written (here to a full disk) fails, in every format, and says so.
TEST(CliCommandsTest, AListThatCannotBeWrittenIsAFailure) {
    // The process is started directly so its standard output can go to /dev/full, where every
    // write fails for lack of space. Each format must then exit 1 and explain the failure on
    // standard error.
    CliRunner cli;
    storeItems(cli, {item("a.com", u"A"_s), item("b.com", u"B"_s)});
    for (const QString& format : {u"tsv"_s, u"csv"_s, u"json"_s}) {
        SCOPED_TRACE(format.toStdString());
        QProcess process;
        process.setStandardOutputFile(u"/dev/full"_s);
        process.start(CliRunner::binary(), {u"--config-dir"_s, cli.configDir(), u"--data-dir"_s,
                                            cli.dataDir(), u"list"_s, u"--format"_s, format});
        // Allows up to 30000 ms for the run before the test fails.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardError().contains("cannot write the output"));
    }
}

// --only picks rows by the verdict every view shows: a doubtful answer or a failed query is
// "check-again", never free.
TEST(CliCommandsTest, ListOnlyOneVerdict) {
    // Verdicts as checked below: a checked, unregistered name and a confirmed-free outcome are
    // both free. CheckAgain and Failed are check-again whatever their time. A last-check time of 0
    // is not-checked. Names come out in display-name order.
    CliRunner cli;
    TaskItem doubtful = item("doubt.com", u"Doubt"_s, 1700000000);
    doubtful.mutableResults().outcome = TaskOutcome::CheckAgain;
    doubtful.mutableResults().outcome_reason = "throttled";
    TaskItem failed = item("failed.com", u"Failed"_s, 1700000000);
    failed.mutableResults().outcome = TaskOutcome::Failed;
    TaskItem confirmed = item("sure.com", u"Sure"_s, 1700000000);
    confirmed.mutableResults().outcome = TaskOutcome::NotRegisteredConfirmed;
    storeItems(
        cli, {item("free.com", u"Free"_s, 1700000000), item("taken.com", u"Taken"_s, 1700000000, 1),
              item("new.com", u"New"_s), doubtful, failed, confirmed});
    const struct {
        QString only;
        QStringList names;
    } cases[] = {
        {u"free"_s, {u"free.com"_s, u"sure.com"_s}},           {u"registered"_s, {u"taken.com"_s}},
        {u"check-again"_s, {u"doubt.com"_s, u"failed.com"_s}}, {u"not-checked"_s, {u"new.com"_s}},
        {u"Free"_s, {u"free.com"_s, u"sure.com"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.only.toStdString());
        const CliResult r = cli.run({u"list"_s, u"--only"_s, c.only});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList names;
        // mid(1) drops the header, and the first tab-separated field of each row is the domain
        // name.
        for (const QString& row : lines(r.out).mid(1))
            names << row.section(u'\t', 0, 0);
        EXPECT_EQ(names, c.names);
    }
    // An unknown verdict exits 2 and the message names the option.
    const CliResult bad = cli.run({u"list"_s, u"--only"_s, u"available"_s});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(u"--only"_s)) << bad.err.toStdString();
}

// Each command that changes the zones says in one line what it did; "zones help" and
// "change --selected" do what the synopsis promises.
TEST(CliCommandsTest, ZoneChangesSayWhatTheyDid) {
    CliRunner cli;
    const struct {
        QStringList args;
        QString out;
    } steps[] = {
        {{u"zones"_s, u"add"_s, u".io"_s, u"--server"_s, u"whois.io.test"_s, u"--selected"_s,
          u"0"_s},
         u"Added zone .io (WHOIS server whois.io.test, not selected)\n"_s},
        {{u"zones"_s, u"change"_s, u".io"_s, u"--selected"_s, u"1"_s, u"--min-length"_s, u"3"_s},
         u"Changed zone .io: minimum length 3, selected\n"_s},
        {{u"zones"_s, u"change"_s, u"com"_s, u"--selected"_s, u"0"_s},
         u"Changed zone .com: not selected\n"_s},
        {{u"zones"_s, u"select"_s, u"--on"_s, u".com"_s},
         u"3 of 3 zones selected: .com .net .io\n"_s},
        {{u"zones"_s, u"select"_s, u".net"_s}, u"1 of 3 zones selected: .net\n"_s},
        {{u"zones"_s, u"select"_s, u"--none"_s}, u"0 of 3 zones selected\n"_s},
        {{u"zones"_s, u"remove"_s, u".io"_s}, u"Removed zone .io\n"_s},
    };
    for (const auto& step : steps) {
        const CliResult r = cli.run(step.args);
        EXPECT_EQ(r.exitCode, 0) << step.args.join(u' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, step.out) << step.args.join(u' ').toStdString();
    }
    // --selected takes only 0 or 1, so 2 is refused.
    CliResult r = cli.run({u"zones"_s, u"change"_s, u".net"_s, u"--selected"_s, u"2"_s});
    EXPECT_EQ(r.exitCode, 2);

    r = cli.run({u"zones"_s, u"help"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(u"usage: "_s)) << r.out.toStdString();
    for (const QString& part : {u"change ZONE"_s, u"--selected 0|1"_s, u"select"_s, u"test ZONE"_s})
        EXPECT_TRUE(r.out.contains(part)) << part.toStdString();
    // What "help" shows for zones is what "zones help" shows.
    const QString synopsis = r.out.mid(r.out.indexOf(u"zones "_s)).trimmed();
    EXPECT_TRUE(cli.run({u"help"_s}).out.contains(synopsis));
}

TEST(CliCommandsTest, DatabaseThatIsNotADatabaseFailsWithOneLine) {
    CliRunner cli;
    // 2048 bytes of 'x' form a file that exists but cannot be opened as a database.
    writeFile(cli.databaseFile(), QByteArray(2048, 'x'));
    const QStringList commands[] = {
        {u"list"_s},
        {u"clear"_s},
        {u"zones"_s, u"list"_s},
        {u"servers"_s, u"list"_s},
        {u"proxies"_s, u"list"_s},
    };
    // Every command that opens the database fails with 1 and one error line naming the file, and
    // prints nothing to standard output.
    for (const QStringList& args : commands) {
        const CliResult r = cli.run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(cli.databaseFile())) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"not a database"_s)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Commands that need no database still work, and the file is left as it was.
    EXPECT_EQ(cli.run({u"stats"_s}).exitCode, 0);
    // Failing to open must not have rewritten the file: it still holds the same 2048 bytes.
    QFile f(cli.databaseFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(2048, 'x'));
}

TEST(CliCommandsTest, UnreadableSettingsWarnAndAreKeptAside) {
    CliRunner cli;
    // The settings file is not valid JSON.
    writeFile(cli.settingsFile(), "{ not json");
    const CliResult r =
        cli.run({u"config"_s, u"set"_s, u"Options\\LookUpType"_s, u"dword"_s, u"1"_s});
    // The set still succeeds, with exactly one warning line that names the settings file.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.err).size(), 1);
    EXPECT_TRUE(r.err.startsWith(u"orvandel-cli: warning: "_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(cli.settingsFile()));
    // The unreadable content is kept aside under a settings.json.unreadable- name, byte for byte.
    const QStringList kept =
        QDir(cli.configDir()).entryList({u"settings.json.unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile f(cli.configDir() + u'/' + kept.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{ not json");
    // The new value was stored in place of the unreadable file and reads back.
    EXPECT_EQ(cli.run({u"config"_s, u"get"_s, u"Options\\LookUpType"_s}).out, u"1\n"_s);
}

TEST(CliCommandsTest, ProxiesImport) {
    CliRunner cli;
    const QString file = QDir(cli.dataDir()).filePath(u"proxies.txt"_s);
    // Four lines hold two distinct host:port pairs, a repeat of the first pair, and a host with no
    // port.
    writeFile(file, "10.0.0.1:1080\n10.0.0.2:3128\n10.0.0.1:1080\n10.0.0.3\n");
    CliResult r = cli.run({u"proxies"_s, u"import"_s, file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The repeated line counts as already present and the portless line as skipped; the type
    // defaults to socks5.
    EXPECT_EQ(r.out, u"Imported 2 proxies (1 already present, 1 lines skipped)\n"_s);
    r = cli.run({u"proxies"_s, u"import"_s, file, u"--type"_s, u"http"_s});
    // The same addresses under type http are new proxies, so two more are imported, and the repeat
    // within the file is again already present.
    EXPECT_EQ(r.out, u"Imported 2 proxies (1 already present, 1 lines skipped)\n"_s);
    r = cli.run({u"proxies"_s, u"list"_s});
    EXPECT_EQ(
        lines(r.out).mid(1),
        (QStringList{u"1\tsocks5\t10.0.0.1\t1080\t\t\t0"_s, u"2\tsocks5\t10.0.0.2\t3128\t\t\t0"_s,
                     u"3\thttp\t10.0.0.1\t1080\t\t\t0"_s, u"4\thttp\t10.0.0.2\t3128\t\t\t0"_s}));

    const struct {
        QStringList args;
        int exitCode;
    } failures[] = {
        {{u"proxies"_s, u"import"_s, QDir(cli.dataDir()).filePath(u"missing.txt"_s)}, 1},
        {{u"proxies"_s, u"import"_s, cli.dataDir()}, 1},
        {{u"proxies"_s, u"import"_s, file, u"--type"_s, u"direct"_s}, 2},
        {{u"proxies"_s, u"import"_s}, 2},
        {{u"proxies"_s, u"list"_s, u"--type"_s, u"http"_s}, 2},
    };
    for (const auto& f : failures) {
        r = cli.run(f.args);
        EXPECT_EQ(r.exitCode, f.exitCode) << f.args.join(u' ').toStdString();
        EXPECT_EQ(lines(r.err).size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// list --format json writes each row itself; the bytes must be those QJsonDocument writes for
// the row's object, whatever the texts hold and however large the time.
TEST(CliCommandsTest, JsonRowsAreWhatQJsonDocumentWrites) {
    // Cases cover quotes and backslash; tab, newline, return, bell and DEL; a negative time;
    // non-ASCII text including a character outside the basic plane; lone surrogates; and a
    // trailing high surrogate. Times include 1 << 60 and 9007199254740993, which is 2^53 + 1 and
    // has no exact double.
    const struct {
        QString text;
        qint64 lastChecked;
    } cases[] = {
        {u"plain"_s, 0},
        {u"quote \" and back\\slash"_s, 1700000000},
        {u"tab\tline\nreturn\rbell\x07 del\x7f"_s, -5},
        {u"\u00e9t\u00e9 \u65e5\u672c \U0001F600"_s, (qint64(1) << 32) + 1},
        {u"lone "_s + QChar(0xD800) + u" high "_s + QChar(0xDC00) + u" low"_s, qint64(1) << 60},
        {u"end high "_s + QChar(0xD83D), 9007199254740993},
    };
    QString written;
    // The printer writes into a QString through this stream, so rows can be split and compared as
    // text.
    QTextStream out(&written);
    TaskListPrinter printer(out, TaskListPrinter::Format::Json);
    printer.begin();
    QStringList expected;
    std::vector<TaskItem> items;
    for (const auto& c : cases) {
        TaskItem it;
        it.domain_name = "x.com";
        it.gui_name = c.text;
        it.last_checked = c.lastChecked;
        // The registrar is stored as local 8-bit bytes of the same text.
        it.mutableResults().registrar = c.text.toLocal8Bit();
        it.mutableResults().status = "ok";
        printer.write(it);
        items.push_back(it);
        QJsonObject object;
        // values gives one text per column, in columnNames order, so index i pairs each name with
        // its value.
        const QStringList values = TaskListPrinter::values(it);
        for (qsizetype i = 0; i < TaskListPrinter::columnNames().size(); ++i) {
            const QString& name = TaskListPrinter::columnNames().at(i);
            // last_checked is the numeric column. The expected object holds it as a double, and
            // for 2^53 + 1 the printer's bytes must match that rounding.
            if (name == u"last_checked"_s)
                object.insert(name, static_cast<double>(it.last_checked));
            else
                object.insert(name, values.at(i));
        }
        // Compact output is one line per object, matching one printed row.
        expected.append(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    printer.end();
    QStringList rows = written.split(u'\n');
    // Besides one row per case, the split yields the opening bracket line, the closing bracket
    // line and the empty piece after the last newline.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(cases)) + 3) << written.toStdString();
    EXPECT_EQ(rows.front(), u"["_s);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QString row = rows.at(i + 1);
        // Every row except the last is followed by a comma separating array elements; it is
        // dropped before the comparison.
        if (row.endsWith(u','))
            row.chop(1);
        EXPECT_EQ(row, expected.at(i)) << i;
    }
    // The whole output must also parse as one array holding every row.
    EXPECT_EQ(QJsonDocument::fromJson(written.toUtf8()).array().size(), expected.size());

    // Written to a device, the rows go out as UTF-8 bytes: the same text.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A second printer writes the same items through a stream on a byte buffer instead of a
    // string.
    QTextStream device(&buffer);
    TaskListPrinter again(device, TaskListPrinter::Format::Json);
    again.begin();
    for (const TaskItem& it : items)
        again.write(it);
    again.end();
    // The device receives exactly the UTF-8 bytes of the text written to the string.
    EXPECT_EQ(buffer.data(), written.toUtf8());
}
