/*
 * Checks that the banner dialog shows its built-in animated picture and opens the default home
 * page until a check-in succeeds. It then runs check-ins against a local server that serves an XML
 * list of three banners and a GIF. Each check-in moves to the next banner, wrapping back to the
 * first, stores the picture at DBannerCheckin::pictureFile and sets the timer from
 * between_checkins. StubDesktop records every link a click opens.
 */
#include "UiHarness.h"
#include "online/DBannerCheckin.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/WhoisFixtureServer.h"
#include "ui/DDlgBaner.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QMovie>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Wraps a body in an HTTP/1.0 200 response whose Content-Length is the body size; a 3-byte body
// gives "Content-Length: 3".
QByteArray http(const QByteArray& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

// Returns empty if the built-in picture cannot be read, which the rotation test asserts against.
QByteArray gifBytes() {
    QFile f(DDlgBaner::builtInPicture());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Banner, ShowsTheBuiltInPictureUntilACheckinBringsOne) {
    UiHarness::ensureApplication();
    QTemporaryDir dir;
    DSettingsStore settings;
    StubDesktop desktop;
    DDlgBaner banner(settings, dir.path(), desktop);
    ASSERT_TRUE(banner.movie()->isValid());
    EXPECT_EQ(banner.movie()->fileName(), DDlgBaner::builtInPicture());
    EXPECT_GT(banner.movie()->frameCount(), 1);
    EXPECT_EQ(banner.movie()->currentImage().size(), QSize(468, 60));
    // Before any check-in, the timer waits for the first check-in interval.
    EXPECT_EQ(banner.timerInterval(), DDlgBaner::kFirstCheckinMs);
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QStringList{DBannerCheckin::defaultHomePage()});
}

TEST(Banner, RotatesOverThreeCheckinsAndFollowsTheInterval) {
    UiHarness::ensureApplication();
    // Three banners, each picture a GIF of its own, on a local server.
    const QByteArray gif = gifBytes();
    ASSERT_FALSE(gif.isEmpty());
    WhoisFixtureServer server(
        [&](const QByteArray& request) {
            WhoisFixtureServer::Reply reply;
            // Built inside the handler because the server's port is known only once it exists; the
            // lambda captures the server by reference.
            const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.port());
            if (request.startsWith("GET /bannerinfo.xml"))
                reply.data = http(
                    "<?xml version=\"1.0\"?><info><timer><between_checkins>60"
                    "</between_checkins></timer><config><checkin_url>" +
                    base +
                    "/bannerinfo.xml</checkin_url></config><banners>"
                    "<banner url=\"http://a/\">" +
                    base +
                    "/a.gif</banner>"
                    "<banner url=\"http://b/\">" +
                    base +
                    "/b.gif</banner>"
                    "<banner url=\"http://c/\">" +
                    base +
                    "/c.gif</banner>"
                    "</banners></info>");
            else
                reply.data = http(gif);
            return reply;
        },
        "\r\n\r\n");
    QTemporaryDir dir;
    DSettingsStore settings;
    // Points check-ins at the local server instead of the default URL.
    settings.openKey(u"BanerManager"_s)
        .writeString(u"CheckinURL"_s, u"http://127.0.0.1:%1/bannerinfo.xml"_s.arg(server.port()));
    StubDesktop desktop;
    DDlgBaner banner(settings, dir.path(), desktop);
    // The fourth check-in wraps back to the first banner.
    for (const QString& link : {u"http://a/"_s, u"http://b/"_s, u"http://c/"_s, u"http://a/"_s}) {
        const int before = banner.checkinsDone();
        banner.checkIn();
        // Waits up to 15 seconds for the check-in counter to pass its earlier value.
        ASSERT_TRUE(waitUntil([&] { return banner.checkinsDone() > before; }, 15000));
        EXPECT_EQ(banner.link(), link);
        EXPECT_EQ(banner.movie()->fileName(), DBannerCheckin::pictureFile(dir.path()));
        EXPECT_TRUE(banner.movie()->isValid());
        // between_checkins of 60 gives 60000 ms.
        EXPECT_EQ(banner.timerInterval(), 60000);
    }
    QTest::mouseClick(&banner, Qt::LeftButton);
    // A click opens the current banner's link, which is the first again after the wrap.
    EXPECT_EQ(desktop.opened, QStringList{u"http://a/"_s});
}
