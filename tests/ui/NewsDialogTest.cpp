#include "UiHarness.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"
#include "ui/CBrowserView.h"
#include "ui/CDlgRSS.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

QByteArray http(const QByteArray& body, const QByteArray& type) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Runs a script in the pane's page and waits for its result.
QVariant evaluate(CBrowserView* pane, const QString& script) {
    QVariant result;
    bool done = false;
    pane->view()->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return result;
}

}  // namespace

// The news dialog over a local feed: items listed newest first with the headline counts, an
// item with a link turns read when its page has loaded in the pane (about:blank marks nothing),
// one without a link five seconds after it was chosen; the pane keeps links in itself and
// swallows script errors.
TEST(NewsDialog, ListsItemsAndMarksThemReadInThePane) {
    UiHarness::ensureApplication();
    QByteArray base;
    WhoisFixtureServer server(
        [&](const QByteArray& request) {
            WhoisFixtureServer::Reply reply;
            if (request.startsWith("GET /feed.xml"))
                reply.data = http(
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><title>Domain news"
                    "</title><item><title>With a page</title><link>" +
                        base +
                        "/page.html</link>"
                        "<pubDate>Wed, 11 Jun 2008 04:00:00 GMT</pubDate><category>Tips</category>"
                        "<description>Read &lt;b&gt;this&lt;/b&gt; page about names and zones, a "
                        "long description that wraps over several lines in the list.</description>"
                        "</item><item><title>Without a link</title>"
                        "<pubDate>Tue, 10 Jun 2008 04:00:00 GMT</pubDate></item>"
                        "<item><title>Old news</title><pubDate>Mon, 09 Jun 2008 04:00:00 GMT"
                        "</pubDate></item></channel></rss>",
                    "text/xml");
            else if (request.startsWith("GET /page.html"))
                reply.data = http(
                    "<html><body><script>noSuchFunction();</script>"
                    "<a id=\"out\" href=\"" +
                        base +
                        "/other.html\" "
                        "target=\"_blank\">other</a></body></html>",
                    "text/html");
            else
                reply.data = http("<html><body>other page</body></html>", "text/html");
            return reply;
        },
        "\r\n\r\n");
    base = "http://127.0.0.1:" + QByteArray::number(server.port());

    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DSettingsStore settings;
    settings.openKey(u"Services"_s)
        .writeString(u"NewsFeedUrl"_s, QString::fromLatin1(base + "/feed.xml"));
    DRssChannelList channels(db, settings);
    StubDesktop desktop;
    CDlgRSS dialog(channels, desktop);
    QSignalSpy loaded(dialog.browser(), &CBrowserView::documentComplete);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.list()->count() == 3; }, 20000));
    EXPECT_EQ(dialog.headline(), u"Domain news (3 unreaded / 3 all)"_s);
    EXPECT_EQ(dialog.list()->item(0)->text(), u"With a page"_s);
    EXPECT_EQ(dialog.list()->item(0)->data(CListRss::DescriptionRole).toString().left(14),
              u"Read this page"_s);
    EXPECT_TRUE(desktop.errors.isEmpty()) << desktop.errors.join(u'|').toStdString();
    // The pane's first page, about:blank, reported nothing.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(loaded.count(), 0);

    dialog.list()->setCurrentRow(0);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() >= 1; }, 20000));
    ASSERT_TRUE(
        waitUntil([&] { return channels.unreadCount(channels.channels()[0].ID) == 2; }, 5000));
    EXPECT_EQ(dialog.headline(), u"Domain news (2 unreaded / 3 all)"_s);
    EXPECT_TRUE(dialog.list()->item(0)->data(CListRss::ReadRole).toBool());
    // Script errors are swallowed; a link that names another window opens in the pane.
    EXPECT_EQ(evaluate(dialog.browser(),
                       u"typeof window.onerror === 'function' && "
                       u"window.onerror() === true"_s),
              QVariant(true));
    evaluate(dialog.browser(), u"document.getElementById('out').click(); 1"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return dialog.browser()->currentAddress().endsWith(u"/other.html"_s); }, 20000));
    // Pages other than http, https and about:blank are not loaded.
    EXPECT_FALSE(CBrowserView::allowed(QUrl(u"file:///etc/passwd"_s)));
    EXPECT_FALSE(CBrowserView::allowed(QUrl(u"javascript:alert(1)"_s)));

    ASSERT_TRUE(waitUntil([&] { return loaded.count() >= 2; }, 20000));

    // No link: read five seconds after the choice, not before.
    dialog.list()->setCurrentRow(1);
    waitUntil([] { return false; }, 3000);
    EXPECT_EQ(channels.unreadCount(channels.channels()[0].ID), 2);
    EXPECT_FALSE(dialog.list()->item(1)->data(CListRss::ReadRole).toBool());
    ASSERT_TRUE(waitUntil([&] { return channels.unreadCount(channels.channels()[0].ID) == 1; },
                          CDlgRSS::kReadDelayMs + 3000));
    EXPECT_EQ(dialog.headline(), u"Domain news (1 unreaded / 3 all)"_s);

    dialog.resize(800, 600);
    waitUntil([] { return false; }, 500);
    dialog.grab().save(QDir::tempPath() + u"/orvandel-news-dialog.png"_s);
}

// The list and the page pane share the dialog's height once it shows: neither is closed.
TEST(NewsDialog, ListAndPageSplitTheHeight) {
    UiHarness::ensureApplication();
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    DSettingsStore settings;
    // Nothing listens there: the download fails at once and the list stays empty.
    settings.openKey(u"Services"_s).writeString(u"NewsFeedUrl"_s, u"http://127.0.0.1:9/feed.xml"_s);
    DRssChannelList channels(db, settings);
    StubDesktop desktop;
    CDlgRSS dialog(channels, desktop);
    dialog.show();
    QTest::qWait(20);
    const QList<int> sizes = dialog.splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[1], 100);
    EXPECT_NEAR(sizes[0], sizes[1], 2 + dialog.splitter()->handleWidth());
}
