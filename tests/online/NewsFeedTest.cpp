/*
 * Tests the news feed list against a local HttpFixture server. Each download adds a channel for a
 * served path, fetches it, and waits for the result to reach a RecordingNotify. The result then
 * goes to decodeAndParse, which stores items in a temporary database, and the tests check counts,
 * order, read marks and change notices. Static tests cover decoding, text cleaning and date
 * parsing on their own. The last test covers junk bodies, endless and silent servers, closed ports
 * and unknown channels.
 */
#include "HttpFixture.h"
#include "base/DSettingsStore.h"
#include "online/CXMLReader.h"
#include "online/DRssChannelList.h"
#include "storage/DDatabase.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Keeps every feed result and item change it is told about, in arrival order, so tests can wait
// for a result and count notices.
class RecordingNotify : public QObject, public DRssNotify {
public:
    QList<DRssResult> results;
    QList<DRssChange> changes;
    void feedResult(const DRssResult& result) override { results.append(result); }
    void itemsChanged(const DRssChange& change) override { changes.append(change); }
};

// Four items: a CDATA title, an escaped HTML description and a +0200 date; an exact duplicate of
// the second item; and an item without a date. The duplicate is stored once, which leaves three
// items. The channel description carries escaped tags that cleaning removes.
const QByteArray kFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rss version=\"2.0\"><channel><title>Domain news</title><link>http://x/</link>\n"
    "<description>All &lt;b&gt;about&lt;/b&gt; names</description>\n"
    "<image><title>Logo title</title></image>\n"
    "<item><title><![CDATA[Zones & more]]></title><link>http://x/1</link>"
    "<description>&lt;p class=\"a\"&gt;Hello&lt;/p&gt;</description><category>Tips</category>"
    "<pubDate>Tue, 10 Jun 2008 04:00:00 +0200</pubDate></item>\n"
    "<item><title>Second</title><link>http://x/2</link><pubDate>Wed, 11 Jun 2008 04:00:00 GMT"
    "</pubDate></item>\n"
    "<item><title>Second</title><link>http://x/2</link><pubDate>Wed, 11 Jun 2008 04:00:00 GMT"
    "</pubDate></item>\n"
    "<item><title>No date</title></item>\n"
    "</channel></rss>\n";

// Member order matters: dir must exist before db opens its file in it, and db and settings must be
// built before list, which takes both.
class NewsFeed : public ::testing::Test {
protected:
    void SetUp() override {
        ensureTestApp();
        list.setTimeoutMs(3000);
        list.load();
        // The same object is passed twice, once as the QObject and once as the DRssNotify
        // interface.
        list.setNotify(&notify, &notify);
    }
    // Adds a channel for the path of the local server and downloads it once.
    DRssResult download(const QByteArray& path) {
        const int id = list.addChannel(http.url(path), false);
        notify.results.clear();
        list.fetch(id);
        // If no result arrives in 15 seconds, value(0) returns a default DRssResult, so the later
        // assertions fail instead of crashing.
        EXPECT_TRUE(waitUntil([&] { return !notify.results.isEmpty(); }, 15000));
        return notify.results.value(0);
    }

    QTemporaryDir dir;
    DDatabase db{dir.filePath(u"Orvandel.db"_s)};
    DSettingsStore settings;
    DRssChannelList list{db, settings};
    RecordingNotify notify;
    HttpFixture http;
};

}  // namespace

TEST_F(NewsFeed, StartsWithTheDefaultChannel) {
    ASSERT_EQ(list.channels().size(), 1);
    EXPECT_EQ(list.channels().at(0).Url, DRssChannelList::defaultFeedUrl().toUtf8());
}

// A changed Services\NewsFeedUrl moves the stored default channel to the new address, with the
// old feed's title and items gone; channels added later stay as they are.
TEST_F(NewsFeed, AChangedFeedAddressMovesTheDefaultChannel) {
    http.set("/feed.xml", kFeed);
    const DRssResult added = download("/feed.xml");
    ASSERT_TRUE(list.decodeAndParse(added, true));
    const int first = list.channels().at(0).ID;
    db.ExecDml(
        u"INSERT INTO RSSItems (ChannelID, Title, Readed) VALUES (%1, 'Old', 0);"_s.arg(first));

    // Port 9 is never fetched here; only the stored address is checked, apostrophe included.
    const QString moved = u"http://127.0.0.1:9/it's-new.xml"_s;
    settings.openKey(u"Services"_s).writeString(u"NewsFeedUrl"_s, moved);
    DRssChannelList again(db, settings);
    again.load();
    // Two channels: the moved default at index 0, keeping its ID, and the channel added by
    // download.
    ASSERT_EQ(again.channels().size(), 2);
    EXPECT_EQ(again.channels().at(0).ID, first);
    EXPECT_EQ(again.channels().at(0).Url, moved.toUtf8());
    EXPECT_EQ(again.totalCount(first), 0);
    EXPECT_EQ(again.channels().at(1).Url, http.url("/feed.xml").toUtf8());
    // The added channel keeps its three parsed items, although the default channel's rows were
    // cleared.
    EXPECT_EQ(again.totalCount(added.channelId), 3);

    // Unchanged, nothing is touched.
    db.ExecDml(
        u"INSERT INTO RSSItems (ChannelID, Title, Readed) VALUES (%1, 'Kept', 0);"_s.arg(first));
    // This list is built from unchanged settings and not loaded, and the Kept row is still
    // counted.
    DRssChannelList third(db, settings);
    EXPECT_EQ(third.totalCount(first), 1);
}

TEST_F(NewsFeed, StoresTheItemsOnceAndMarksThemRead) {
    http.set("/feed.xml", kFeed);
    const DRssResult result = download("/feed.xml");
    ASSERT_FALSE(result.body.isEmpty());
    // Checks that the fetch sends this exact User-Agent header on the wire.
    EXPECT_TRUE(http.requests().value(0).contains("User-Agent: Mozilla/4.0 (compatible; )\r\n"));
    const auto data = list.decodeAndParse(result, true);
    ASSERT_TRUE(data);
    // A later title at any depth outside items wins: the image's.
    EXPECT_EQ(data->title, u"Logo title"_s);
    EXPECT_EQ(data->description, u"All about names"_s);
    ASSERT_EQ(notify.changes.size(), 1);
    EXPECT_TRUE(notify.changes[0].isNew);

    const QList<DRssItem> items = list.items(result.channelId);
    ASSERT_EQ(items.size(), 3);
    // Newest first; the item without a date last.
    EXPECT_EQ(items[0].title, u"Second"_s);
    // 11 Jun 2008 04:00:00 GMT: 1213070400 for 10 Jun plus 86400 seconds.
    EXPECT_EQ(items[0].date, 1213156800);
    EXPECT_EQ(items[1].title, u"Zones & more"_s);
    EXPECT_EQ(items[1].description, u"Hello"_s);
    EXPECT_EQ(items[1].category, u"Tips"_s);
    // 04:00 at +0200 is 02:00 UTC, two hours (7200 s) before the 1213070400 of 04:00 GMT.
    EXPECT_EQ(items[1].date, 1213063200);
    EXPECT_EQ(items[2].date, 0);
    EXPECT_EQ(list.unreadCount(result.channelId), 3);
    EXPECT_EQ(list.channel(result.channelId)->title, u"Logo title"_s);

    list.markRead(items[1].ID);
    EXPECT_EQ(list.unreadCount(result.channelId), 2);
    EXPECT_EQ(list.totalCount(result.channelId), 3);
    EXPECT_EQ(list.linkOf(result.channelId, items[1].ID), u"http://x/1"_s);

    // The same feed again changes nothing and says nothing.
    list.decodeAndParse(result, true);
    EXPECT_EQ(notify.changes.size(), 1);
    EXPECT_EQ(list.totalCount(result.channelId), 3);
    EXPECT_EQ(list.unreadCount(result.channelId), 2);
}

// A feed of 40,000 items (under the download cap) would keep the window busy for minutes:
// only the first items are read and stored.
TEST_F(NewsFeed, AHugeFeedKeepsOnlyItsFirstItems) {
    // Each item has a distinct title and link, so no duplicates are dropped and the stored count
    // depends on the item cap alone.
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Big</title>";
    for (int i = 0; i < 40000; ++i)
        feed += "<item><title>News " + QByteArray::number(i) + "</title><link>http://x/" +
                QByteArray::number(i) + "</link></item>";
    feed += "</channel></rss>";
    http.set("/big.xml", feed);
    const DRssResult result = download("/big.xml");
    ASSERT_FALSE(result.body.isEmpty());
    ASSERT_TRUE(list.decodeAndParse(result, true));
    EXPECT_EQ(list.totalCount(result.channelId), DRssChannel::kMaxItems);
    const QList<DRssItem> items = list.items(result.channelId);
    // "News 0" being among the stored items shows that the cap keeps the feed's first items, not
    // its last.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const DRssItem& item) { return item.title == u"News 0"_s; }));
}

TEST_F(NewsFeed, DecodesByTheDeclaredEncoding) {
    const QByteArray cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in windows-1251
    const QString hello = u"\u041f\u0440\u0438\u0432\u0435\u0442"_s;
    const struct {
        QByteArray body;
        QString text;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>" + cyrillic + "</a>",
         u"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>"_s + hello + u"</a>"_s},
        {"<?xml version=\"1.0\" ENCODING=\"KOI8-R\"?>\xf0",
         u"<?xml version=\"1.0\" ENCODING=\"KOI8-R\"?>\u041f"_s},
        // Undeclared, single-quoted or unknown: the 8-bit code page (UTF-8 here).
        {"<?xml version=\"1.0\"?>\xd0\x9f", u"<?xml version=\"1.0\"?>\u041f"_s},
        {"<?xml encoding='windows-1251'?>\xd0\x9f", u"<?xml encoding='windows-1251'?>\u041f"_s},
        {"<?xml encoding=\"x-no-such\"?>\xd0\x9f", u"<?xml encoding=\"x-no-such\"?>\u041f"_s},
        {"\xef\xbb\xbf<?xml encoding=\"utf-8\"?>", u"<?xml encoding=\"utf-8\"?>"_s},
        // A byte that is no character of the encoding becomes U+FFFD.
        {"<?xml encoding=\"utf-8\"?>a\xff"
         "b",
         u"<?xml encoding=\"utf-8\"?>a\uFFFDb"_s},
    };
    // The body is printed on failure to show which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(DRssChannel::decode(c.body), c.text) << c.body.toStdString();
}

// Cleaning drops tags and turns br and p into line breaks. It drops text up to a stray '>',
// decodes the listed entities and numeric references with or without ';', leaves unknown entities
// as they are, and trims whitespace at both ends.
TEST(NewsFeedText, CleansTextsAndReadsDates) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } texts[] = {
        {u"<P class=x>Hello</P>", u"Hello"},
        {u"a<br />b<BR style=1>c<b>d</b>", u"a\nb\ncd"},
        {u"one<p x>two", u"one\ntwo"},
        {u"junk> kept", u"kept"},
        {u"&nbsp;&quot;&amp;&lt;&gt;&#65;x&#66", u"\"&<>AxB"},
        {u"AT&T &unknown;", u"AT&T &unknown;"},
        {u"  \t\r\nx\n ", u"x"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(DRssChannel::cleanText(QString::fromUtf16(t.in)), QString::fromUtf16(t.out))
            << qPrintable(QString::fromUtf16(t.in));

    // Worked offsets: 04:00 at -02:30 is 06:30 UTC, 1213070400 + 9000 = 1213079400. EST gives the
    // same seconds as GMT. ISO format, impossible days, unknown months, years before 1900,
    // overlong fields and hour 24 all give 0.
    const struct {
        const char16_t* in;
        qint64 seconds;
    } dates[] = {
        {u"Tue, 10 Jun 2008 04:00:00 +0200", 1213063200},
        {u"Tue, 10 Jun 2008 04:00:00 GMT", 1213070400},
        {u"10 jun. 2008 04:00:00 -02:30", 1213079400},
        {u"Tue, 10 Jun 2008 04:00:00 EST", 1213070400},
        {u"2008-06-10T04:00:00Z", 0},
        {u"Tue, 31 Feb 2008 04:00:00 GMT", 0},
        {u"Tue, 10 Foo 2008 04:00:00 GMT", 0},
        {u"Tue, 10 Jun 1899 04:00:00 GMT", 0},
        {u"Tue, 100000 Jun 2008 04:00:00 GMT", 0},
        {u"Tue, 10 Jun 2008 24:00:00 GMT", 0},
        {u"", 0},
    };
    for (const auto& d : dates)
        EXPECT_EQ(DRssChannel::parseDate(QString::fromUtf16(d.in)), d.seconds)
            << qPrintable(QString::fromUtf16(d.in));
}

TEST_F(NewsFeed, FailsQuietlyOnBadFeedsAndServers) {
    // A body that is not XML, or XML without rss: nothing returned, nothing stored for junk.
    http.set("/junk", QByteArray("\x00\xff<<<>>>&&&", 12));
    DRssResult junk = download("/junk");
    EXPECT_FALSE(list.decodeAndParse(junk, true));
    EXPECT_EQ(list.totalCount(junk.channelId), 0);

    // An endless feed is cut off at the size limit: an empty body, memory bounded.
    WhoisFixtureServer::Reply endless;
    endless.mode = WhoisFixtureServer::Reply::Mode::Endless;
    // Endless mode sends this data without stopping, so the body grows until the list's size limit
    // ends the download.
    endless.data = "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(64 * 1024, '<');
    http.setReply("/endless", endless);
    EXPECT_TRUE(download("/endless").body.isEmpty());

    // A silent server ends at the time-out; a closed port at once.
    WhoisFixtureServer::Reply silent;
    silent.mode = WhoisFixtureServer::Reply::Mode::Silent;
    http.setReply("/silent", silent);
    // The silent case is timed with a 500 ms time-out; finishing under 5 s shows the time-out and
    // not some longer wait ended it.
    list.setTimeoutMs(500);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(download("/silent").body.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);

    // Nothing listens on port 1, so the connection fails and the result arrives with an empty
    // body.
    const int closed = list.addChannel(u"http://127.0.0.1:1/feed.xml"_s, false);
    notify.results.clear();
    list.fetch(closed);
    ASSERT_TRUE(waitUntil([&] { return !notify.results.isEmpty(); }, 5000));
    EXPECT_TRUE(notify.results[0].body.isEmpty());

    // A channel that is not loaded answers at once with no body and no channel.
    notify.results.clear();
    // The result is checked right after the call without waiting, so an unknown channel is
    // answered before fetch returns.
    list.fetch(9999);
    ASSERT_EQ(notify.results.size(), 1);
    EXPECT_EQ(notify.results[0].channelId, -1);

    // Once the notify object is gone, results are dropped.
    auto* gone = new RecordingNotify;
    list.setNotify(gone, gone);
    delete gone;
    list.fetch(9999);
}
