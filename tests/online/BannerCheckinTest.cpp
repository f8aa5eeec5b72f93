/*
 * Checks DBannerCheckin, which fetches a banner list in XML from the address stored under the
 * BanerManager settings key. It saves one banner picture in a folder and returns ok, the banner's
 * link and the check-in interval. It also stores the next banner index, the interval and any new
 * check-in address in settings. SetUp points the address at a local HttpFixture and serves three
 * pictures. Each test then changes the list or the address before calling checkIn.
 */
#include "HttpFixture.h"
#include "base/DSettingsStore.h"
#include "online/DBannerCheckin.h"
#include "support/QtPrinters.h"
#include "support/TestApp.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class BannerCheckin : public ::testing::Test {
protected:
    void SetUp() override {
        ensureTestApp();
        // The check-in address must be in settings before any check-in runs; every test starts
        // from this local address.
        settings.openKey(u"BanerManager"_s)
            .writeString(u"CheckinURL"_s, http.url("/bannerinfo.xml"));
        for (int i = 1; i <= 3; ++i)
            http.set("/b" + QByteArray::number(i) + ".gif", "picture " + QByteArray::number(i));
    }
    DBannerCheckin::Result checkIn() {
        return DBannerCheckin(settings, dir.path(), dir.path(), 3000).run();
    }
    QByteArray picture() const { return readFile(DBannerCheckin::pictureFile(dir.path())); }
    DSettingsKey key() { return settings.openKey(u"BanerManager"_s); }

    QTemporaryDir dir;
    DSettingsStore settings;
    HttpFixture http;
};

}  // namespace

TEST_F(BannerCheckin, ShowsTheBannersInTurnAcrossCheckins) {
    // The link attribute is read as "URL" or "url". The third banner has none and falls back to
    // the default home page. The interval text "60 s" is expected to come back as 60.
    http.set("/bannerinfo.xml",
             "<?xml version=\"1.0\"?><info><timer><between_checkins>60 s</between_checkins>"
             "</timer><config><checkin_url>" +
                 http.url("/bannerinfo.xml").toUtf8() +
                 "</checkin_url></config><banners>"
                 "<banner URL=\"http://one/\">" +
                 http.url("/b1.gif").toUtf8() +
                 "</banner>"
                 "<banner url=\"http://two/\">" +
                 http.url("/b2.gif").toUtf8() +
                 "</banner>"
                 "<banner>" +
                 http.url("/b3.gif").toUtf8() +
                 "</banner>"
                 "</banners></info>");
    // Four check-ins cycle through the three banners and wrap back to the first.
    const struct {
        QByteArray picture;
        QString link;
    } expected[] = {{"picture 1", u"http://one/"_s},
                    {"picture 2", u"http://two/"_s},
                    {"picture 3", DBannerCheckin::defaultHomePage()},
                    {"picture 1", u"http://one/"_s}};
    for (const auto& e : expected) {
        const DBannerCheckin::Result r = checkIn();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(picture(), e.picture);
        EXPECT_EQ(r.link, e.link);
        EXPECT_EQ(r.interval, 60u);
    }
    // After the fourth check-in, the file with "_" appended holds the picture shown before it,
    // banner 3.
    EXPECT_EQ(readFile(DBannerCheckin::pictureFile(dir.path()) + u'_'), "picture 3");
    // After wrapping back to the first banner, the stored index is 1.
    EXPECT_EQ(key().readDword(u"IndexBaner"_s, 9), 1u);
    EXPECT_EQ(key().readDword(u"BetweenCheckins"_s, 0), 60u);
}

TEST_F(BannerCheckin, EmptyListsAndFailuresFallBack) {
    // An empty list: no picture remains, the link is the home page, the interval stays.
    checkIn();
    http.set("/bannerinfo.xml", "<?xml version=\"1.0\"?><info><banners/></info>");
    key().writeString(u"CheckinURL"_s, http.url("/bannerinfo.xml"));
    // An index of 7, past any list, must be reset to 0 by the empty list.
    key().writeDword(u"IndexBaner"_s, 7);
    const DBannerCheckin::Result empty = checkIn();
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.link, DBannerCheckin::defaultHomePage());
    // With no interval in the answer, 600 is expected.
    EXPECT_EQ(empty.interval, 600u);
    EXPECT_FALSE(QFile::exists(DBannerCheckin::pictureFile(dir.path())));
    EXPECT_EQ(key().readDword(u"IndexBaner"_s, 9), 0u);
    // No checkin_url in the answer empties the address.
    EXPECT_EQ(key().readString(u"CheckinURL"_s, u"unset"_s), QString());

    // Without info root or banners, or without a server: a failure that changes nothing.
    for (const QByteArray& body : {QByteArray("<?xml?><other><banners/></other>"),
                                   QByteArray("<?xml?><info/>"), QByteArray("junk")}) {
        http.set("/bannerinfo.xml", body);
        key().writeString(u"CheckinURL"_s, http.url("/bannerinfo.xml"));
        EXPECT_FALSE(checkIn().ok) << body.toStdString();
        // A failed check-in leaves the stored address as it was.
        EXPECT_EQ(key().readString(u"CheckinURL"_s), http.url("/bannerinfo.xml"));
    }
    // Nothing listens on port 1 locally, so the fetch itself fails.
    key().writeString(u"CheckinURL"_s, u"http://127.0.0.1:1/bannerinfo.xml"_s);
    EXPECT_FALSE(checkIn().ok);
}
