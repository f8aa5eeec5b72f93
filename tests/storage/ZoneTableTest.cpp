/*
 * Tests ZoneTable over a temporary database. It covers seeding of .com and .net from
 * WhoisServerDefaults, the SQL text of each operation, duplicate checks on add, and change and
 * remove applied to every row of a name. It also covers per-domain lookup of whois server, colour
 * and RDAP base URL, and the added rdap_url column. Operations write straight to the database
 * while zones() shows the last load, so tests call load before reading the list. Lookups go
 * through zoneOfDomain, which takes the text from a domain's last dot.
 */
#include "storage/DDatabase.h"
#include "storage/ZoneTable.h"
#include "support/SqlTrace.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Distinct hosts for every default, so each lookup shows which default it came from.
WhoisServerDefaults testDefaults() {
    WhoisServerDefaults d;
    d.com = u"com.whois.test"_s;
    d.net = u"net.whois.test"_s;
    d.org = u"org.whois.test"_s;
    d.biz = u"biz.whois.test"_s;
    d.fallback = u"fallback.whois.test"_s;
    return d;
}

// Builds a zone with id 0. By default it is selected, green (0x00FF00) and has minimum length 1.
Zone zone(const QString& name, const QString& server, int minLength = 1, int colour = 0x00FF00,
          int selected = 1) {
    return Zone{0, name, server, minLength, colour, selected};
}

// Counts stored rows for a zone name directly from the table, with QuoteText so that names
// containing quotes still match.
int rows(DDatabase& db, const QString& name) {
    return db.ExecScalar(u"SELECT count(*) FROM domains WHERE name_zone = '"_s +
                         DDatabase::QuoteText(name) + u"';"_s);
}

}  // namespace

TEST(ZoneTableTest, FreshDatabaseGetsTwoDefaultZones) {
    TempDatabase t;
    SqlTrace trace;
    ZoneTable table(t.db(), testDefaults());
    // Both seeded zones take their servers from the defaults, with colour 0x00FF00, which the SQL
    // writes as 65280.
    EXPECT_EQ(table.zones(),
              (QList<Zone>{Zone{1, u".com"_s, u"com.whois.test"_s, 1, 0x00FF00, 1},
                           Zone{2, u".net"_s, u"net.whois.test"_s, 1, 0x00FF00, 1}}));
    const QStringList sql = trace.take();
    // Each insert is preceded by a count of rows equal in name, server, minimum length and colour;
    // is_selected and rdap_url are not compared.
    const QStringList expected = {
        u"CREATE TABLE domains (id INTEGER PRIMARY KEY, name_zone TEXT, whois_server TEXT, "
        u"min_length INTEGER, colour INTEGER, is_selected INTEGER, rdap_url TEXT);"_s,
        u"Select count(*) FROM domains Where name_zone = '.com' and whois_server = "
        u"'com.whois.test' and min_length = 1 and colour = 65280;"_s,
        u"INSERT INTO domains (name_zone, whois_server, min_length, colour, is_selected, "
        u"rdap_url) VALUES ('.com', 'com.whois.test', 1, 65280, 1, '');"_s,
        u"Select count(*) FROM domains Where name_zone = '.net' and whois_server = "
        u"'net.whois.test' and min_length = 1 and colour = 65280;"_s,
        u"INSERT INTO domains (name_zone, whois_server, min_length, colour, is_selected, "
        u"rdap_url) VALUES ('.net', 'net.whois.test', 1, 65280, 1, '');"_s,
        u"SELECT * FROM domains;"_s,
    };
    ASSERT_GE(sql.size(), expected.size());
    // Only the last statements are compared, so any statements run before the CREATE TABLE do not
    // matter.
    EXPECT_EQ(sql.mid(sql.size() - expected.size()), expected);

    // An emptied table stays empty at the next start.
    t.db().ExecDml(u"DELETE FROM domains;"_s);
    // Seeding happens only when the table is created, so an existing empty table is not refilled.
    ZoneTable again(t.reopen(), testDefaults());
    EXPECT_TRUE(again.zones().isEmpty());
}

TEST(ZoneTableTest, OperationsRunTheirStatements) {
    TempDatabase t;
    ZoneTable table(t.db(), testDefaults());
    SqlTrace trace;
    struct Case {
        std::function<void()> run;
        QString sql;
    };
    // removeZone and changeZone match on the zone name alone and double its quotes; changeZone
    // writes an empty rdap_url for a zone without one.
    const Case cases[] = {
        {[&] { table.setSelection(2, 0); }, u"UPDATE domains SET is_selected=0 WHERE id=2;"_s},
        {[&] { table.setSelectionAll(1); }, u"UPDATE domains SET is_selected=1"_s},
        {[&] { table.removeZone(zone(u".o'k"_s, {})); },
         u"DELETE from domains  WHERE name_zone = '.o''k'"_s},
        {[&] { table.changeZone(zone(u".o'k"_s, u"w'h"_s, 3, 255)); },
         u"UPDATE domains SET whois_server = 'w''h', min_length = 3, colour = 255, rdap_url = '' "
         u"WHERE name_zone = '.o''k';"_s},
        {[&] { table.load(); }, u"SELECT * FROM domains;"_s},
    };
    for (const Case& c : cases) {
        trace.take();
        c.run();
        EXPECT_EQ(trace.take(), QStringList{c.sql});
    }
    // setSelection touches only the row with that id, so zone 2 keeps the 1 written earlier by
    // setSelectionAll.
    table.setSelection(1, 0);
    table.load();
    EXPECT_EQ(table.zones().at(0).is_selected, 0);
    EXPECT_EQ(table.zones().at(1).is_selected, 1);
}

TEST(ZoneTableTest, AddComparesAllFourFieldsAndChangeTouchesEveryRowOfTheName) {
    TempDatabase t;
    ZoneTable table(t.db(), testDefaults());
    table.addZone(zone(u".com"_s, u"com.whois.test"_s));
    EXPECT_EQ(rows(t.db(), u".com"_s), 1);
    // A different colour makes the zone distinct, so a second .com row is inserted.
    table.addZone(zone(u".com"_s, u"com.whois.test"_s, 1, 0x0000FF));
    EXPECT_EQ(rows(t.db(), u".com"_s), 2);
    // Statements leave the list alone until it is loaded again.
    EXPECT_EQ(table.zones().size(), 2);

    table.changeZone(zone(u".com"_s, u"new.whois"_s, 4, 0x123456));
    table.load();
    int changed = 0;
    for (const Zone& z : table.zones()) {
        if (z.name_zone == u".com"_s) {
            EXPECT_EQ(z.whois_server, u"new.whois"_s);
            EXPECT_EQ(z.min_length, 4);
            EXPECT_EQ(z.colour, 0x123456);
            ++changed;
        }
    }
    // changeZone updated both .com rows.
    EXPECT_EQ(changed, 2);
    // removeZone deletes every row with the name, whatever its server.
    table.removeZone(zone(u".com"_s, {}));
    EXPECT_EQ(rows(t.db(), u".com"_s), 0);
}

TEST(ZoneTableTest, QuotesInNameAndServerAreStoredIntact) {
    TempDatabase t;
    ZoneTable table(t.db(), testDefaults());
    const Zone odd = zone(u".o'k"_s, u"who'is.test:4343"_s, 2, 0xABCDEF, 0);
    table.addZone(odd);
    // The identical second add finds a matching row and inserts nothing, leaving the two seeded
    // zones plus this one.
    table.addZone(odd);
    table.load();
    ASSERT_EQ(table.zones().size(), 3);
    Zone stored = table.zones().last();
    // The database assigned the id, so it is cleared before comparing with the unsaved zone.
    stored.id = 0;
    EXPECT_EQ(stored, odd);
    EXPECT_TRUE(table.zoneExists(odd));
}

TEST(ZoneTableTest, WhoisServerForADomain) {
    TempDatabase t;
    ZoneTable table(t.db(), testDefaults());
    table.addZone(zone(u".co.uk"_s, u"couk.whois.test"_s));
    table.addZone(zone(u".empty"_s, QString()));
    table.addZone(zone(u".ORG"_s, u"org.whois.test"_s, 1, 0x0000FF));
    table.load();
    struct Case {
        QByteArray domain;
        QByteArray server;
        int colour;
    };
    // Lookup uses only the part from the last dot, compared without case. x.co.uk yields .uk,
    // which has no zone, so it gets the fallback server and the no-zone colour 0xFFFFFF. .empty
    // matches a zone whose server is empty, so the server falls back but the zone's colour
    // 0x00FF00 is kept. .ORG matches x.org.
    const Case cases[] = {
        {"example.com", "com.whois.test", 0x00FF00},
        {"Example.COM", "com.whois.test", 0x00FF00},
        {"shop.example.net", "net.whois.test", 0x00FF00},
        {"x.org", "org.whois.test", 0x0000FF},
        {"nodot", "fallback.whois.test", 0xFFFFFF},
        {".com", "fallback.whois.test", 0xFFFFFF},
        {"x.co.uk", "fallback.whois.test", 0xFFFFFF},
        {"x.empty", "fallback.whois.test", 0x00FF00},
        {"x.comm", "fallback.whois.test", 0xFFFFFF},
        {"", "fallback.whois.test", 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.whoisServerFor(c.domain), c.server) << c.domain.toStdString();
        EXPECT_EQ(table.colourFor(c.domain), c.colour) << c.domain.toStdString();
    }
}

TEST(ZoneTableTest, ZoneOfADomain) {
    struct Case {
        QString domain;
        QString zone;
    };
    // The zone starts at the last dot. A dot at position 0, or no dot, gives an empty zone, and a
    // trailing dot gives ".".
    const Case cases[] = {
        {u"shop.example.co.uk"_s, u".uk"_s},
        {u"a.com"_s, u".com"_s},
        {u".com"_s, u""_s},
        {u"nodot"_s, u""_s},
        {u"trailing."_s, u"."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoneOfDomain(c.domain), c.zone) << c.domain.toStdString();
}

TEST(ZoneTableTest, ClosedDatabaseLeavesTheListEmpty) {
    DDatabase closed;
    // A DDatabase that was never opened yields no zones, and lookups still return the fallback
    // server.
    ZoneTable table(closed, testDefaults());
    EXPECT_TRUE(table.zones().isEmpty());
    EXPECT_EQ(table.whoisServerFor("a.com"), "fallback.whois.test");
}

// A table made before zones had an RDAP service gets the column when it is opened, keeps its
// rows, and reads them as zones without one.
TEST(ZoneTableTest, RdapUrlColumnIsAddedToAnOldTableAndKeptPerZone) {
    TempDatabase t;
    t.db().ExecDml(
        u"CREATE TABLE domains (id INTEGER PRIMARY KEY, name_zone TEXT, whois_server "
        u"TEXT, min_length INTEGER, colour INTEGER, is_selected INTEGER);"_s);
    t.db().ExecDml(
        u"INSERT INTO domains (name_zone, whois_server, min_length, colour, "
        u"is_selected) VALUES ('.de', 'whois.denic.test', 1, 255, 1);"_s);
    // Opening the table adds rdap_url. The old row reads back with an empty URL, so no RDAP base
    // is found.
    ZoneTable table(t.db(), testDefaults());
    ASSERT_EQ(table.zones().size(), 1);
    EXPECT_EQ(table.zones()[0].whois_server, u"whois.denic.test"_s);
    EXPECT_TRUE(table.zones()[0].rdap_url.isEmpty());
    EXPECT_TRUE(table.rdapBaseFor("x.de").isEmpty());

    Zone de = table.zones()[0];
    de.rdap_url = u"https://rdap.denic.test"_s;
    table.changeZone(de);
    table.load();
    // Stored with the trailing slash a base URL needs.
    EXPECT_EQ(table.zones()[0].rdap_url, u"https://rdap.denic.test/"_s);
    // The lookup ignores case and returns the stored base.
    EXPECT_EQ(table.rdapBaseFor("Shop.DE"), "https://rdap.denic.test/");
    EXPECT_TRUE(table.rdapBaseFor("shop.com").isEmpty());

    // A change that leaves the URL alone keeps it; opening the table again adds nothing.
    de.whois_server = u"other.test"_s;
    table.changeZone(de, true);
    ZoneTable again(t.reopen(), testDefaults());
    EXPECT_EQ(again.zones()[0].whois_server, u"other.test"_s);
    EXPECT_EQ(again.zones()[0].rdap_url, u"https://rdap.denic.test/"_s);

    struct Case {
        QString text;
        QString url;
    };
    // Surrounding spaces are trimmed and a slash is appended. An ftp scheme, a missing scheme,
    // user info or a query each give an empty result.
    const Case cases[] = {
        {u""_s, u""_s},
        {u" http://127.0.0.1:8080/rdap "_s, u"http://127.0.0.1:8080/rdap/"_s},
        {u"ftp://rdap.test/"_s, u""_s},
        {u"rdap.test"_s, u""_s},
        {u"https://user@rdap.test/"_s, u""_s},
        {u"https://rdap.test/?q=1"_s, u""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoneTable::normalisedRdapUrl(c.text), c.url) << c.text.toStdString();
}
