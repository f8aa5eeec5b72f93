/*
 * Tests how ServerLimits picks the pacing for a whois or RDAP server. It tries a rate stored for
 * the host first, then a figure published for a registry host, then the defaults in settings, and
 * it chooses each figure separately. Host names are compared without case and without a port; for
 * RDAP, the scheme and path of a URL are also dropped. Whois rates live in WhoisServers, which
 * gains the rate columns when it lacks them, and RDAP rates live in RdapServices keyed by host.
 * rows() merges both tables with the published list.
 */
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/ServerLimits.h"
#include "storage/WhoisServerTable.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Source = ServerLimit::Source;

// Builds a ServerLimit in field order; publishedBy and perUser are only set for published hosts.
ServerLimit limitOf(int perMinute, int perDay, Source source, const QString& publishedBy = {},
                    bool perUser = false) {
    return ServerLimit{perMinute, perDay, source, publishedBy, perUser};
}

// A servers table as files written before servers had rates hold it.
void writeOldServersTable(DDatabase& db) {
    db.ExecDml(
        u"CREATE TABLE WhoisServers (id INTEGER PRIMARY KEY, Server TEXT, "
        u"QueryPrefix TEXT);"_s);
    db.ExecDml(u"INSERT INTO WhoisServers (Server, QueryPrefix) VALUES ('com.test', '=');"_s);
    db.ExecDml(u"INSERT INTO WhoisServers (Server, QueryPrefix) VALUES ('whois.nic.uk', '');"_s);
}

}  // namespace

// A file of the older layout gains the rate columns and keeps its rows; the rates set then
// survive a new start.
TEST(ServerLimitsTest, OldFileGainsRateColumnsAndKeepsItsRows) {
    TempDatabase t;
    writeOldServersTable(t.db());
    DSettingsStore settings;
    {
        ServerLimits limits(t.db(), settings);
        // With no stored rate and an empty settings store, the limit is 60 per minute with no
        // daily cap, taken from the settings source.
        EXPECT_EQ(limits.whoisLimit("com.test"), limitOf(60, 0, Source::Setting));
        ASSERT_TRUE(limits.setWhoisRate(u"com.test"_s, 20, 500));
        // The URL is reduced to its lower-cased host. No per-day figure is given, so PerDay stays
        // NULL in the table.
        ASSERT_TRUE(limits.setRdapRate(u"https://RDAP.Example.test/v1/"_s, 30));
    }
    DDatabase& db = t.reopen();
    WhoisServerTable table(db, WhoisServerDefaults());
    // The old rows keep their ids and prefixes; only com.test gains rates, and the other record
    // leaves them at their defaults.
    EXPECT_EQ(table.servers(), (QList<WhoisServerRecord>{{1, u"com.test"_s, u"="_s, 20, 500},
                                                         {2, u"whois.nic.uk"_s, u""_s}}));
    EXPECT_EQ(db.ExecScalar(u"SELECT COUNT(*) FROM RdapServices WHERE Host='rdap.example.test' "
                            u"AND RatePerMinute=30 AND PerDay IS NULL;"_s),
              1);
    ServerLimits limits(db, settings);
    // Case and the :43 port are dropped before the lookup, so the stored row is found after the
    // reopen.
    EXPECT_EQ(limits.whoisLimit("COM.test:43"), limitOf(20, 500, Source::Stored));
    // A NULL per-day figure reads back as 0.
    EXPECT_EQ(limits.rdapLimit("rdap.example.test"), limitOf(30, 0, Source::Stored));
}

// The server's own figures win over the registry's published ones, which win over the
// settings' defaults; a figure left unset falls through on its own.
TEST(ServerLimitsTest, StoredBeforePublishedBeforeDefault) {
    TempDatabase t;
    DSettingsStore settings;
    // The whois default is 40 per minute. The RDAP default of 0 gives a 0/0 limit to RDAP hosts
    // without a stored rate.
    settings.openKey(u"Options"_s).writeDword(u"WhoisRatePerMinute"_s, 40);
    settings.openKey(u"Options"_s).writeDword(u"RdapRatePerMinute"_s, 0);
    ServerLimits limits(t.db(), settings);
    const PublishedLimit& nominet = ServerLimits::published().at(0);
    ASSERT_EQ(nominet.host, u"whois.nic.uk"_s);

    struct Case {
        QByteArray server;
        ServerLimit limit;
    };
    auto check = [&](const QList<Case>& cases, const char* when) {
        for (const Case& c : cases)
            EXPECT_EQ(limits.whoisLimit(c.server), c.limit) << when << " " << c.server.data();
    };
    // The first published entry carries 300 per minute, 1000 per day, the per-user flag and the
    // publisher name.
    const ServerLimit published = limitOf(300, 1000, Source::Published, nominet.publishedBy, true);
    check({{"whois.nic.uk", published},
           {"WHOIS.NIC.UK:43", published},
           {"whois.centralnic.com",
            limitOf(120, 0, Source::Published, ServerLimits::published().at(1).publishedBy)},
           {"whois.nic.io", limitOf(40, 0, Source::Setting)}},
          "before");

    // Only the per-minute figure is stored. The per-day 1000, the publisher and the per-user flag
    // still come from the published entry.
    ASSERT_TRUE(limits.setWhoisRate(u"whois.nic.uk"_s, 30));
    ASSERT_TRUE(limits.setWhoisRate(u"Whois.Nic.Io"_s, 10, 100));
    check({{"whois.nic.uk", limitOf(30, 1000, Source::Stored, nominet.publishedBy, true)},
           {"whois.nic.io:43", limitOf(10, 100, Source::Stored)}},
          "stored");
    // Storing 0 for both figures overrides both published numbers, so the publisher name drops
    // out, while perUser stays true.
    ASSERT_TRUE(limits.setWhoisRate(u"whois.nic.uk"_s, 0, 0));
    check({{"whois.nic.uk", limitOf(0, 0, Source::Stored, QString(), true)}}, "no pacing");

    // Clearing restores the fallback chain: the published figures for whois.nic.uk and the
    // settings default for whois.nic.io.
    ASSERT_TRUE(limits.clearWhoisRate(u"WHOIS.nic.uk"_s));
    ASSERT_TRUE(limits.clearWhoisRate(u"whois.nic.io"_s));
    check({{"whois.nic.uk", published}, {"whois.nic.io", limitOf(40, 0, Source::Setting)}},
          "cleared");

    EXPECT_EQ(limits.rdapLimit("rdap.test"), limitOf(0, 0, Source::Setting));
    // The :8443 port is dropped, so the rate is kept under rdap.test and is found by a differently
    // cased name.
    ASSERT_TRUE(limits.setRdapRate(u"rdap.test:8443"_s, 12, 0));
    EXPECT_EQ(limits.rdapLimit("RDAP.test"), limitOf(12, 0, Source::Stored));
    ASSERT_TRUE(limits.clearRdapRate(u"rdap.test"_s));
    EXPECT_EQ(limits.rdapLimit("rdap.test"), limitOf(0, 0, Source::Setting));

    // Out of range: refused, nothing stored.
    EXPECT_FALSE(limits.setWhoisRate(u"whois.nic.io"_s, ServerLimits::kMaxPerMinute + 1));
    EXPECT_FALSE(limits.setWhoisRate(u"whois.nic.io"_s, 5, ServerLimits::kMaxPerDay + 1));
    EXPECT_FALSE(limits.setRdapRate(u"rdap.test"_s, -2));
    EXPECT_EQ(limits.whoisLimit("whois.nic.io"), limitOf(40, 0, Source::Setting));
}

// The list holds every table row, the published hosts the table lacks, and the RDAP hosts with
// a rate; a quote in a name is stored as written.
TEST(ServerLimitsTest, RowsListServersPublishedHostsAndRdapHosts) {
    TempDatabase t;
    DSettingsStore settings;
    WhoisServerDefaults defaults;
    // The defaults name com.test twice and put the published whois.centralnic.com in the table.
    // This shows that rows are listed per table row, and that a table row for a published host
    // shows the published figures.
    defaults.com = defaults.net = u"com.test"_s;
    defaults.org = u"org.test"_s;
    defaults.biz = u"whois.centralnic.com"_s;
    const WhoisServerTable table(t.db(), defaults);
    ServerLimits limits(t.db(), settings);
    // A whois host missing from the table is added as a new row, here id 5.
    ASSERT_TRUE(limits.setWhoisRate(u"o'dd.test"_s, 7));
    ASSERT_TRUE(limits.setRdapRate(u"rdap.o'dd.test"_s, 9, 90));

    QStringList seen;
    // sourceText is cut at its first colon so only the source word is compared.
    for (const ServerRateRow& r : limits.rows())
        seen.append(
            u"%1 %2 %3 %4/%5 %6"_s.arg(r.kind == ServerRateRow::Kind::Rdap ? u"rdap" : u"whois")
                .arg(r.id)
                .arg(r.server)
                .arg(r.limit.perMinute)
                .arg(r.limit.perDay)
                .arg(ServerLimits::sourceText(r.limit).section(u':', 0, 0)));
    // Order: table rows by id, then published hosts the table lacks with id 0
    // (whois.centralnic.com is not repeated), then RDAP hosts with a rate.
    EXPECT_EQ(
        seen,
        (QStringList{
            u"whois 1 com.test 60/0 default"_s, u"whois 2 com.test 60/0 default"_s,
            u"whois 3 org.test 60/0 default"_s, u"whois 4 whois.centralnic.com 120/0 published"_s,
            u"whois 5 o'dd.test 7/0 stored"_s, u"whois 0 whois.nic.uk 300/1000 published"_s,
            u"rdap 1 rdap.o'dd.test 9/90 stored"_s}));
}
