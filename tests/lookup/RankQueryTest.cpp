/*
 * Tests the rank lookups. DRankSocket::Checksum is compared with an independent hash written out
 * below. The request texts the socket helpers build must match byte for byte. DRankParser::Parse
 * stores an answer in the result field of the first stage whose CHECK flag is set and whose DONE
 * flag is not, in the order google, alexa, altavista, alltheweb.
 */
#include "lookup/DRankAltavistaSocket.h"
#include "lookup/DRankParser.h"
#include "lookup/DRankSocket.h"
#include "storage/TaskItem.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The lookup2 hash written the long way: bytes taken one at a time, sign-extended, into
// little-endian words, with the tail's length folded into c.
quint32 referenceChecksum(const QByteArray& text) {
    // Nine steps rotate the roles of a, b and c. Each step subtracts the other two from x and then
    // xors in z shifted, left on steps 1, 4 and 7 and right on the others. Step 0 is a -= b; a -=
    // c; a ^= c >> 13, and step 1 is b -= c; b -= a; b ^= a << 8.
    auto mix = [](quint32& a, quint32& b, quint32& c) {
        const int shifts[9] = {13, 8, 13, 12, 16, 5, 3, 10, 15};
        quint32* v[3] = {&a, &b, &c};
        for (int step = 0; step < 9; ++step) {
            quint32& x = *v[step % 3];
            quint32& y = *v[(step + 1) % 3];
            quint32& z = *v[(step + 2) % 3];
            x -= y;
            x -= z;
            const bool left = step % 3 == 1;
            x ^= left ? (z << shifts[step]) : (z >> shifts[step]);
        }
    };
    quint32 abc[3] = {0x9E3779B9, 0x9E3779B9, 0xE6359A60};
    const qsizetype n = text.size();
    qsizetype k = 0;
    // In each full 12-byte block, byte i adds into word i/4 at bit 8*(i%4), so byte 5 lands in b
    // at bits 8 to 15. Sign extension makes byte 0xE9 add 0xFFFFFFE9 rather than 0xE9.
    for (; n - k >= 12; k += 12) {
        for (int i = 0; i < 12; ++i)
            abc[i / 4] +=
                static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(text.at(k + i))))
                << (8 * (i % 4));
        mix(abc[0], abc[1], abc[2]);
    }
    // The total length goes into c before the tail, so the tail's c bytes start at bit 8 and leave
    // the low byte to the length.
    abc[2] += static_cast<quint32>(n);
    // Tail bytes 0 to 7 fill a and b as in a block; bytes 8 to 10 go into c shifted by 8*(i-7), so
    // byte 8 lands at bits 8 to 15.
    for (qsizetype i = 0; k + i < n; ++i) {
        const quint32 byte =
            static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(text.at(k + i))));
        if (i < 8)
            abc[i / 4] += byte << (8 * (i % 4));
        else
            abc[2] += byte << (8 * (i - 8 + 1));
    }
    mix(abc[0], abc[1], abc[2]);
    return abc[2];
}

}  // namespace

TEST(RankQueryTest, ChecksumCoversBlocksTailsAndSignedBytes) {
    // Names of 7, 14 and 19 characters give texts of 12, 19 and 24 bytes.
    const QList<QByteArray> names{"",
                                  "a",
                                  "abc.com",
                                  "example.co.uk",
                                  "abcdefghijklm.com",
                                  "abcdefghijklmnopq.com",
                                  "xn--bcher-kva.ch",
                                  QByteArray("caf\xC3\xA9.com"),
                                  QByteArray("\x80\xFF\x7F.net")};
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().constData());
        // The empty name leaves only the five bytes of "info:", which all fall in the tail.
        EXPECT_EQ(DRankSocket::Checksum("info:" + name), referenceChecksum("info:" + name));
    }
    // A byte of 0x80 or more counts with its sign.
    EXPECT_NE(DRankSocket::Checksum("info:\xE9.com"), DRankSocket::Checksum("info:\x69.com"));
}

TEST(RankQueryTest, RequestTextsAreExact) {
    const QByteArray google = DRankSocket::GoogleRequest("abc.com");
    // The decimal checksum of "info:" plus the name follows the literal text "ch=6".
    EXPECT_EQ(google, "/search?client=navclient-auto&ch=6" +
                          QByteArray::number(DRankSocket::Checksum("info:abc.com")) +
                          "&features=Rank&q=info:abc.com");

    // This request keeps its header lines separated by single spaces and ends with one "\r\n".
    EXPECT_EQ(DRankSocket::AlexaRequest("abc.com", "alexa.host"),
              "/data?cli=10&dat=nsa&ver=quirk-searchstatus&uid=20080312143512&userip=192.168.1.21"
              "&url=http%3A//abc.com/ HTTP/1.1 Host: alexa.host User-Agent: Mozilla/5.0 "
              "(Windows; U; Windows NT 5.1; en-US; rv:1.8.1.13) Gecko/20080311 Firefox/2.0.0.13 "
              "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,"
              "text/plain;q=0.8,image/png,*/*;q=0.5 Accept-Language: en-us,en;q=0.5 "
              "Accept-Encoding: gzip,deflate Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n");

    // This one separates its header lines with "\r\n" and ends with an empty line.
    EXPECT_EQ(DRankAltavistaSocket::AltavistaRequest("abc.com", "av.host"),
              "/web/results?q=linkdomain:abc.com&kgs=0&kls=0&avkw=qtrp HTTP/1.1\r\n"
              "Host: av.host\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
              "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
              "application/x-shockwave-flash, */*\r\n"
              "Accept-Language: en-us\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR "
              "1.1.4322)\r\n\r\n");

    // This one uses an absolute URL, HTTP/1.0 and a Referer line, and it also ends with an empty
    // line.
    EXPECT_EQ(DRankAltavistaSocket::AllTheWebRequest("abc.com", "atw.host"),
              "http://atw.host/search?cat=web&cs=utf8&q=link%3Aabc.com&rys=0&itag=crv"
              "&_sb_lang=pref HTTP/1.0\r\n"
              "User-Agent: Opera/9.26 (Windows NT 5.1; U; en)\r\n"
              "Host: atw.host\r\n"
              "Accept: text/html, application/xml;q=0.9, application/xhtml+xml, image/png, "
              "image/jpeg, image/gif, image/x-xbitmap, */*;q=0.1\r\n"
              "Accept-Language: uk-UA,uk;q=0.9,en;q=0.8\r\n"
              "Accept-Charset: iso-8859-1, utf-8, utf-16, *;q=0.1\r\n"
              "Referer: http://atw.host/\r\n\r\n");
}

namespace {

// field points into TaskItemResults, so one table can check a different result field in each row.
struct RankCase {
    const char* what;
    quint32 flags;
    QByteArray answer;
    QByteArray TaskItemResults::*field;
    QByteArray expected;
};

}  // namespace

TEST(RankQueryTest, ParserReadsTheFirstPendingStage) {
    // Each added DONE flag moves the pending stage on by one.
    const quint32 all = CHECK_GOOGLE | CHECK_ALEXA | CHECK_ALTAVISTA | CHECK_ALLTHEWEB;
    const quint32 afterGoogle = all | DONE_GOOGLE;
    const quint32 afterAlexa = afterGoogle | DONE_ALEXA;
    const quint32 afterAltavista = afterAlexa | DONE_ALTAVISTA;
    // Google gives its third number plus ":10", "0:10" when the second part is absent, or "n/a"
    // without the marker. Alexa takes the TEXT attribute of POPULARITY, or "n/a". The altavista
    // and alltheweb counts drop their separators and give "0" when the marker is missing or the
    // number is not followed by more text. Parse returns 1 even when it finds nothing.
    const QList<RankCase> cases{
        {"google rank", all, "Rank_1:1:5\n", &TaskItemResults::rank_google, "5:10"},
        {"google without marker", all, "<html>error</html>", &TaskItemResults::rank_google, "n/a"},
        {"google without second number", all, "Rank_1:1", &TaskItemResults::rank_google, "0:10"},
        {"google empty answer", all, "", &TaskItemResults::rank_google, "n/a"},
        {"alexa rank", afterGoogle,
         "<ALEXA><SD><POPULARITY URL=\"abc.com/\" TEXT=\"12345\"/></SD></ALEXA>",
         &TaskItemResults::rank_alexa, "12345"},
        {"alexa without tag", afterGoogle, "<ALEXA></ALEXA>", &TaskItemResults::rank_alexa, "n/a"},
        {"alexa tag without text", afterGoogle, "<POPULARITY URL=\"abc.com/\"/>",
         &TaskItemResults::rank_alexa, "n/a"},
        {"altavista count", afterAlexa, "AltaVista found 1,234,567 results",
         &TaskItemResults::rank_altavista, "1234567"},
        {"altavista count at the very end", afterAlexa, "AltaVista found 1,234",
         &TaskItemResults::rank_altavista, "0"},
        {"altavista without marker", afterAlexa, "nothing", &TaskItemResults::rank_altavista, "0"},
        {"alltheweb count", afterAltavista, "<span class=\"ofSoMany\">2.345</span>",
         &TaskItemResults::rank_alltheweb, "2345"},
        {"alltheweb unclosed span", afterAltavista, "<span class=\"ofSoMany\">2.345",
         &TaskItemResults::rank_alltheweb, "0"},
        {"alltheweb without marker", afterAltavista, QByteArray(1000, '\0'),
         &TaskItemResults::rank_alltheweb, "0"},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        TaskItem item;
        item.check_flags = c.flags;
        EXPECT_EQ(DRankParser::Parse(item, c.answer), 1);
        EXPECT_EQ(item.results().*c.field, c.expected);
    }

    TaskItem done;
    done.check_flags = CHECK_WHOIS | DONE_WHOIS;
    // With no stage pending, Parse returns 0 and stores nothing.
    EXPECT_EQ(DRankParser::Parse(done, "Rank_1:1:5"), 0);
    EXPECT_FALSE(done.hasResults());
}
