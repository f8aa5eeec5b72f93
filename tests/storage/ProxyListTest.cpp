/*
 * Checks ProxyList against a temporary database: the exact SQL each operation issues, how quoted
 * text comes back, round-robin picking, ordering by rating, and the scrambled password form. Most
 * tests build a list on a TempDatabase, add proxies with addProxy, and call load before reading
 * records. SqlTrace collects the statements run since its last take, so a check takes once to
 * clear and once to read. The password tests call the static scramble, unscramble and
 * keyFromSettings directly, with no database.
 */
#include "base/DSettingsStore.h"
#include "storage/DDatabase.h"
#include "storage/ProxyList.h"
#include "support/SqlTrace.h"
#include "support/TempDatabase.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds settings with every field given; user and password default to empty, so most tests pass
// only type, host and port.
ProxySettings proxy(int type, const QByteArray& host, int port, const QByteArray& user = {},
                    const QByteArray& password = {}) {
    ProxySettings s;
    s.type = type;
    s.host = host;
    s.port = port;
    s.user = user;
    s.password = password;
    return s;
}

// Renders the in-memory records as host:rating in list order, so one comparison checks both the
// order and the ratings, e.g. "b:2".
QList<QByteArray> hosts(const ProxyList& list) {
    QList<QByteArray> out;
    for (const ProxyRecord& r : list.records())
        out << r.host + ':' + QByteArray::number(r.rating);
    return out;
}

// A 45-character key, the length keyFromSettings accepts, used by the scramble tests.
const QByteArray kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";

}  // namespace

TEST(ProxyListTest, StatementTexts) {
    TempDatabase t;
    SqlTrace trace;
    ProxyList list(t.db());
    // The constructor's statements include the CREATE TABLE and end with the ordered SELECT, so
    // the list is already loaded when construction finishes.
    const QStringList opened = trace.take();
    EXPECT_TRUE(opened.contains(
        u"CREATE TABLE proxies (id INTEGER PRIMARY KEY, type INTEGER, host TEXT, port INTEGER, "
        u"user TEXT, password TEXT, rating INTEGER, last_checked INTEGER);"_s));
    EXPECT_EQ(opened.last(), u"SELECT * FROM proxies ORDER BY rating DESC;"_s);

    // Quotes in host, user and password must appear doubled in every statement text.
    const ProxySettings odd = proxy(3, "h'st", 1080, "u'ser", "p'w");
    struct Case {
        std::function<void()> run;
        QStringList sql;
    };
    // Each case runs one call and expects exactly these statements in order. addProxy counts rows
    // with the same type, host and port before inserting. changeRating, run after the load that
    // gave the proxy id 1, writes the new rating by id.
    const Case cases[] = {
        {[&] { list.addProxy(odd); },
         {u"Select count(*) FROM proxies  WHERE type = 3 and host = 'h''st' and port = 1080;"_s,
          u"INSERT INTO proxies (type, host, port, user, password, rating, last_checked) VALUES "
          u"(3, 'h''st', 1080, 'u''ser', 'p''w', 0, 0);"_s}},
        {[&] { list.changeProxy(odd); },
         {u"UPDATE proxies  Set type = 3, host = 'h''st', port = 1080, user = 'u''ser', "
          u"password = 'p''w' where [id] = (Select id from proxies where host = 'h''st')"_s}},
        {[&] { list.load(); }, {u"SELECT * FROM proxies ORDER BY rating DESC;"_s}},
        {[&] { list.changeRating(&odd, true); }, {u"UPDATE proxies SET rating=1 WHERE id=1;"_s}},
        {[&] { list.removeProxy(odd); },
         {u"DELETE FROM proxies  WHERE type = 3 and host = 'h''st' and port = 1080;"_s}},
    };
    for (const Case& c : cases) {
        // Discards statements from earlier steps so only this case's statements are compared.
        trace.take();
        c.run();
        EXPECT_EQ(trace.take(), c.sql);
    }
    // The removeProxy case emptied the table, so the proxy is added and loaded again to get a
    // fresh id.
    list.addProxy(odd);
    list.load();
    trace.take();
    const int id = list.records().first().id;
    list.deleteProxy(id);
    EXPECT_EQ(trace.take(), QStringList{u"DELETE FROM proxies WHERE id=%1;"_s.arg(id)});
    EXPECT_TRUE(list.records().isEmpty());
    // The record is no longer in the list, so a second delete of the same id issues no statement
    // at all.
    list.deleteProxy(id);
    EXPECT_TRUE(trace.take().isEmpty());
}

TEST(ProxyListTest, QuotedTextsSurviveTheRoundTrip) {
    TempDatabase t;
    ProxyList list(t.db());
    list.addProxy(proxy(3, "h'o.st", 1080, "o'user", "123'456"));
    // Same type, host and port as the first add, so this insert is skipped and the first row's
    // user and password are kept.
    list.addProxy(proxy(3, "h'o.st", 1080, "other", "x"));
    list.load();
    ASSERT_EQ(list.count(), 1);
    const ProxyRecord r = list.records().first();
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(r.host, "h'o.st");
    EXPECT_EQ(r.port, 1080);
    EXPECT_EQ(r.user, "o'user");
    EXPECT_EQ(r.password, "123'456");
    // A new proxy starts with rating 0 and last_checked 0, as the INSERT text shows.
    EXPECT_EQ(r.rating, 0);
    EXPECT_EQ(r.last_checked, 0);

    // A proxy that differs only in its port is another proxy.
    list.addProxy(proxy(3, "h'o.st", 1081));
    list.load();
    EXPECT_EQ(list.count(), 2);
}

TEST(ProxyListTest, RoundRobinThroughTheList) {
    TempDatabase t;
    ProxyList list(t.db());
    ProxySettings s;
    s.use_auth = true;
    // On an empty list nextProxy returns false and still resets the settings to no proxy with an
    // empty host.
    EXPECT_FALSE(list.nextProxy(s));
    EXPECT_EQ(s.type, PROXYTYPE_NOPROXY);
    EXPECT_TRUE(s.host.isEmpty());

    for (const QByteArray& host : {QByteArray("a"), QByteArray("b"), QByteArray("c")})
        list.addProxy(proxy(PROXYTYPE_SOCKS5, host, 1080, "u", "p"));
    list.load();
    QList<QByteArray> picked;
    // Four picks over three records show the cursor wrapping: a, b, c, then a again, leaving the
    // cursor on index 1.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(list.nextProxy(s));
        picked << s.host;
    }
    EXPECT_EQ(picked, (QList<QByteArray>{"a", "b", "c", "a"}));
    EXPECT_EQ(s.type, PROXYTYPE_SOCKS5);
    EXPECT_EQ(s.port, 1080);
    EXPECT_EQ(s.user, "u");
    EXPECT_EQ(s.password, "p");
    EXPECT_TRUE(s.use_auth) << "the pick leaves the flag alone";

    // After a delete the cursor wraps to the front when it runs past the end.
    list.deleteProxy(list.records().last().id);
    // Deleting c leaves two records. The cursor at index 1 gives b, then moves to index 2, past
    // the end, and wraps to a.
    ASSERT_TRUE(list.nextProxy(s));
    EXPECT_EQ(s.host, "b");
    ASSERT_TRUE(list.nextProxy(s));
    EXPECT_EQ(s.host, "a");
}

TEST(ProxyListTest, RatingOrdersTheList) {
    TempDatabase t;
    ProxyList list(t.db());
    for (const QByteArray& host : {QByteArray("a"), QByteArray("b"), QByteArray("c")})
        list.addProxy(proxy(1, host, 1080));
    list.load();
    const ProxySettings a = proxy(1, "a", 1080), b = proxy(1, "b", 1080), c = proxy(1, "c", 1080);

    // changeRating finds the record by type, host and port, moves its rating by one, and reorders
    // the in-memory list at once, without a load.
    list.changeRating(&b, true);
    list.changeRating(&b, true);
    // Records of equal rating keep their earlier relative order: a stays ahead of c.
    EXPECT_EQ(hosts(list), (QList<QByteArray>{"b:2", "a:0", "c:0"}));
    for (int i = 0; i < 3; ++i)
        list.changeRating(&c, true);
    EXPECT_EQ(hosts(list), (QList<QByteArray>{"c:3", "b:2", "a:0"}));
    list.changeRating(&a, false);
    EXPECT_EQ(hosts(list), (QList<QByteArray>{"c:3", "b:2", "a:-1"}));
    list.changeRating(&c, false);
    list.changeRating(&c, false);
    // Two failures take c from 3 to 1, below b but still above a.
    EXPECT_EQ(hosts(list), (QList<QByteArray>{"b:2", "c:1", "a:-1"}));

    // The table holds the same ratings, so a reload gives the same order.
    ProxyList again(t.db());
    EXPECT_EQ(hosts(again), hosts(list));

    // Unknown host, other port or no settings: nothing changes.
    const ProxySettings otherPort = proxy(1, "a", 1081);
    list.changeRating(&otherPort, true);
    list.changeRating(nullptr, true);
    EXPECT_EQ(hosts(list), hosts(again));
}

TEST(ProxyListTest, FailureAmongZeroRatingsGoesToTheEnd) {
    TempDatabase t;
    ProxyList list(t.db());
    for (const QByteArray& host : {QByteArray("a"), QByteArray("b"), QByteArray("c")})
        list.addProxy(proxy(1, host, 1080));
    list.load();
    const ProxySettings a = proxy(1, "a", 1080);
    // A failure gives -1, which sorts below the zero-rated records, so a moves from the front to
    // the end.
    list.changeRating(&a, false);
    EXPECT_EQ(hosts(list), (QList<QByteArray>{"b:0", "c:0", "a:-1"}));
}

TEST(ProxyListTest, ChangeTouchesOnlyOneRowOfAHost) {
    TempDatabase t;
    ProxyList list(t.db());
    list.addProxy(proxy(1, "shared", 1080));
    list.addProxy(proxy(3, "shared", 1081));
    // changeProxy matches by host alone, and its scalar subquery yields a single id among the two
    // "shared" rows, so exactly one row takes type 4.
    list.changeProxy(proxy(4, "shared", 8080, "u", "p"));
    EXPECT_EQ(t.db().ExecScalar(u"SELECT count(*) FROM proxies WHERE type = 4;"_s), 1);
    EXPECT_EQ(t.db().ExecScalar(u"SELECT count(*) FROM proxies;"_s), 2);
}

TEST(ProxyListTest, UnscramblingAStoredPassword) {
    struct Case {
        QByteArray stored;
        QByteArray password;
    };
    // Offset = groups % 45: group i is combined with key[(i + offset) % 45].
    QByteArray wrapped(46 * 3, '0');
    // Worked cases. "000000000" is three groups with offset 3, so groups 0 to 2 use key[3..5];
    // zero digits leave the key characters unchanged. "0000000" has two whole groups, so the
    // offset is 2. The wrapped input has 46 groups, giving offset 1: groups 0 to 43 use
    // key[1..44], group 44 uses key[0] and group 45 uses key[1]. "033" is one group holding 33,
    // combined with key[1], which is 'B'.
    const Case cases[] = {
        {"000000000", kKey.mid(3, 3)},
        {"000000", kKey.mid(2, 2)},
        {"0000000", kKey.mid(2, 2)},  // a partial group is not read
        {"", ""},
        {wrapped, kKey.mid(1) + kKey.left(2)},
        {"033", QByteArray(1, char('B' ^ 33))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyList::unscramble(c.stored, kKey), c.password) << c.stored.toStdString();

    for (const QByteArray& password :
         {QByteArray("secret"), QByteArray("p'w \xc3\xa9"), QByteArray(50, 'x'), QByteArray()}) {
        // Each password byte becomes three stored characters, so a 50-byte password yields 150 and
        // still round-trips through unscramble.
        const QByteArray stored = ProxyList::scramble(password, kKey);
        EXPECT_EQ(stored.size(), password.size() * 3);
        EXPECT_EQ(ProxyList::unscramble(stored, kKey), password);
    }
}

TEST(ProxyListTest, PasswordKeyIsASetting) {
    DSettingsStore settings;
    // With no Options/ProxyPasswordKey value, the built-in key is returned.
    EXPECT_EQ(ProxyList::keyFromSettings(settings), ProxyList::defaultKey());
    EXPECT_EQ(ProxyList::defaultKey().size(), 45);
    settings.openKey(u"Options"_s).writeString(u"ProxyPasswordKey"_s, QString::fromLatin1(kKey));
    // A stored key of the right length is returned as its Latin-1 bytes.
    EXPECT_EQ(ProxyList::keyFromSettings(settings), kKey);
    // A key of the wrong length cannot read the stored form: the built-in one is used.
    settings.openKey(u"Options"_s).writeString(u"ProxyPasswordKey"_s, u"short"_s);
    EXPECT_EQ(ProxyList::keyFromSettings(settings), ProxyList::defaultKey());
}
