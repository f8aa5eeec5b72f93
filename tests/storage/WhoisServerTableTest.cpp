/*
 * Checks WhoisServerTable: the four rows seeded into a new database from WhoisServerDefaults, the
 * exact SQL of that seeding, the built-in host names, and how queryPrefixFor looks up a server's
 * query prefix. The table is read after seeding, so servers() holds the rows now in the database.
 */
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerTable.h"
#include "support/SqlTrace.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WhoisServerTableTest, FreshDatabaseGetsFourServersWithTheirPrefixes) {
    TempDatabase t;
    DSettingsStore settings;
    // A biz host set in Options replaces the built-in one; fromSettings keeps the built-in values
    // for the rest.
    settings.openKey(u"Options"_s).writeString(u"WhoisServerBiz"_s, u"biz.test:4343"_s);
    const WhoisServerDefaults defaults = WhoisServerDefaults::fromSettings(settings);
    SqlTrace trace;
    WhoisServerTable table(t.db(), defaults);
    const WhoisServerDefaults builtIn;
    EXPECT_EQ(table.servers(), (QList<WhoisServerRecord>{{1, builtIn.com, u"="_s},
                                                         {2, builtIn.net, u"="_s},
                                                         {3, builtIn.org, u""_s},
                                                         {4, u"biz.test:4343"_s, u""_s}}));
    const QStringList sql = trace.take();
    EXPECT_TRUE(sql.contains(
        u"CREATE TABLE WhoisServers (id INTEGER PRIMARY KEY, Server TEXT, QueryPrefix TEXT, "
        u"RatePerMinute INTEGER, PerDay INTEGER);"_s));
    // Only the com and net rows get the '=' prefix.
    EXPECT_TRUE(sql.contains(u"INSERT INTO WhoisServers (Server, QueryPrefix) VALUES ('"_s +
                             builtIn.com + u"', '=');"_s));
    EXPECT_EQ(sql.last(), u"SELECT * FROM WhoisServers;"_s);
}

TEST(WhoisServerTableTest, DefaultHostsAreTodaysRegistryServers) {
    const WhoisServerDefaults d;
    EXPECT_EQ(d.com, u"whois.verisign-grs.com"_s);
    EXPECT_EQ(d.net, u"whois.verisign-grs.com"_s);
    EXPECT_FALSE(d.org.isEmpty());
    EXPECT_FALSE(d.biz.isEmpty());
    EXPECT_FALSE(d.fallback.isEmpty());
}

TEST(WhoisServerTableTest, QueryPrefixForAServer) {
    TempDatabase t;
    WhoisServerDefaults defaults;
    defaults.com = u"com.whois.test"_s;
    WhoisServerTable table(t.db(), defaults);
    table.addServer(u"o'dd.test"_s, u"domain '"_s);
    table.addServer(u"com.whois.test"_s, u"second row never used"_s);
    table.load();
    struct Case {
        QByteArray server;
        QByteArray prefix;
    };
    // Matching ignores case but not a trailing dot. When two rows share a host, the first row's
    // prefix wins. An unknown or empty server leaves the prefix empty.
    const Case cases[] = {
        {"com.whois.test", "="}, {"COM.Whois.Test", "="}, {"o'dd.test", "domain '"},
        {"com.whois.test.", ""}, {"unknown.test", ""},    {"", ""},
    };
    for (const Case& c : cases) {
        QByteArray prefix;
        table.queryPrefixFor(c.server, prefix);
        EXPECT_EQ(prefix, c.prefix) << c.server.toStdString();
    }
}
