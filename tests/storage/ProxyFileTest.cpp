/*
 * Tests for reading proxy lists. tokenizeProxyFile splits raw bytes into host and port entries and
 * counts the tokens it skips; importProxyFile stores entries of one type in a ProxyList over a
 * temporary database and counts the new, already present and skipped ones; readProxyFile refuses
 * files that are missing or over its size limit.
 */
#include "storage/ProxyFile.h"
#include "storage/ProxyList.h"
#include "support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Tokens are split on whitespace, commas and semicolons. Each must be host:port with a port from 1
// to 65535, or [IPv6]:port, and a bad token counts once as skipped. UTF-16 is decoded only with a
// byte-order mark, so "h\0:\0" followed by "1\0" without a mark is one skipped token.
TEST(ProxyFileTest, TokensGiveHostAndPortOrAreSkipped) {
    using Entries = QList<ProxyFileEntry>;
    const struct {
        const char* name;
        QByteArray bytes;
        Entries entries;
        int skipped;
    } cases[] = {
        {"one per line",
         "10.0.0.1:1080\r\n10.0.0.2:3128\n",
         {{"10.0.0.1", 1080}, {"10.0.0.2", 3128}},
         0},
        {"blanks, commas and semicolons",
         " a.example:1, b-c.example:65535;c:8080\t",
         {{"a.example", 1}, {"b-c.example", 65535}, {"c", 8080}},
         0},
        {"digits only", "12345\n", {}, 1},
        {"no port", "10.0.0.1\nproxy.example\n", {}, 2},
        {"port out of range", "h:0\nh:65536\nh:999999999999\n", {}, 3},
        {"separator other than a colon", "host-8080 host.8080\n", {}, 1},
        {"more than one colon", "a:b:1080\nx::80\n", {}, 2},
        {"IPv6 in brackets",
         "[::1]:1080\n[2001:db8::7]:3128\n",
         {{"::1", 1080}, {"2001:db8::7", 3128}},
         0},
        // A host that is not one is skipped whole, never stored as the part after a stray
        // character.
        {"underscore", "ex_ample.com:80\n", {}, 1},
        {"blank inside the host", "bad host:80\n", {}, 1},
        {"leading hyphen", "-x:80\n", {}, 1},
        {"label over 63", QByteArray(64, 'a') + ".example:80\n", {}, 1},
        {"host over 253", (QByteArray(60, 'a') + '.').repeated(5) + "com:80\n", {}, 1},
        {"NUL in the host", QByteArray("a\0b:80\n", 7), {}, 1},
        {"brackets without an IPv6 address", "[host]:80\n", {}, 1},
        {"UTF-16 without a mark",
         QByteArray("h\0:\0"
                    "1\0",
                    6),
         {},
         1},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFEh\0:\0"
                    "1\0\n\0",
                    10),
         {{"h", 1}},
         0},
        {"UTF-16 big-endian with its mark",
         QByteArray("\xFE\xFF\0h\0:\0"
                    "1",
                    8),
         {{"h", 1}},
         0},
        {"UTF-8 mark", "\xEF\xBB\xBFh:2\n", {{"h", 2}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyFileTokens tokens = tokenizeProxyFile(c.bytes);
        EXPECT_EQ(tokens.entries, c.entries);
        EXPECT_EQ(tokens.skipped, c.skipped);
    }
}

TEST(ProxyFileTest, ImportCountsNewPresentAndSkipped) {
    TempDatabase temp;
    ProxyList list(temp.db());
    ProxySettings stored;
    stored.type = PROXYTYPE_SOCKS5;
    stored.host = "10.0.0.1";
    stored.port = 1080;
    list.addProxy(stored);

    const ProxyImportResult result = importProxyFile(
        list, "10.0.0.1:1080\n10.0.0.1:1081\n10.0.0.2:3128\n10.0.0.2:3128\nx\n", PROXYTYPE_SOCKS5);
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.present, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.summary(), u"Imported 2 proxies (2 already present, 1 lines skipped)"_s);
    // Three records are the stored proxy plus the two imported ones.
    ASSERT_EQ(list.count(), 3);  // the list was read again
    for (const ProxyRecord& r : list.records()) {
        EXPECT_EQ(r.type, PROXYTYPE_SOCKS5);
        EXPECT_TRUE(r.user.isEmpty());
        EXPECT_TRUE(r.password.isEmpty());
    }
    // The same entry with another type is another proxy.
    EXPECT_EQ(importProxyFile(list, "10.0.0.1:1080", PROXYTYPE_HTTP11).imported, 1);
}

TEST(ProxyFileTest, ImportStoresManyEntriesAtOnceAndCountsWhatWasStored) {
    TempDatabase temp;
    ProxyList list(temp.db());
    QByteArray file;
    for (int i = 0; i < 20000; ++i)
        file += "10." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + ".1:80\n";
    const ProxyImportResult result = importProxyFile(list, file, PROXYTYPE_SOCKS5);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.imported, 20000);
    EXPECT_EQ(list.count(), 20000);
    EXPECT_EQ(importProxyFile(list, file, PROXYTYPE_SOCKS5).present, 20000);
}

TEST(ProxyFileTest, AFileLargerThanTheLimitIsNotRead) {
    QString error;
    // /dev/zero never ends, so reading it passes the 16 MiB limit; a missing file is refused too.
    EXPECT_FALSE(readProxyFile(u"/dev/zero"_s, error));
    EXPECT_EQ(error, u"the file is larger than 16 MiB"_s);
    EXPECT_FALSE(readProxyFile(u"/nonexistent/proxies.txt"_s, error));
}

TEST(ProxyFileTest, LargeAndBinaryInputStaysBounded) {
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        // 4096 bytes that mix every byte value; whatever entries survive must still have a
        // non-empty host and a port in range.
        binary.append(static_cast<char>((i * 7919) & 0xFF));
    }
    const ProxyFileTokens noise = tokenizeProxyFile(binary);
    for (const ProxyFileEntry& e : noise.entries) {
        EXPECT_GE(e.port, 1);
        EXPECT_LE(e.port, 65535);
        EXPECT_FALSE(e.host.isEmpty());
    }
}
