#include "storage/ProxyFile.h"
#include "storage/ProxyList.h"
#include "support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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
        {"port out of range", "h:0 h:65536 h:999999999999\n", {}, 3},
        {"separator other than a colon", "host-8080 host.8080\n", {}, 2},
        {"more than one colon", "a:b:1080 x::80\n", {}, 2},
        {"UTF-16 gives single letters",
         QByteArray("h\0:\0"
                    "1\0",
                    6),
         {},
         2},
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
    ASSERT_EQ(list.count(), 3);  // the list was read again
    for (const ProxyRecord& r : list.records()) {
        EXPECT_EQ(r.type, PROXYTYPE_SOCKS5);
        EXPECT_TRUE(r.user.isEmpty());
        EXPECT_TRUE(r.password.isEmpty());
    }
    // The same entry with another type is another proxy.
    EXPECT_EQ(importProxyFile(list, "10.0.0.1:1080", PROXYTYPE_HTTP11).imported, 1);
}

TEST(ProxyFileTest, LargeAndBinaryInputStaysBounded) {
    QByteArray line(10 * 1024 * 1024, 'a');
    line.append(":8080");
    const ProxyFileTokens one = tokenizeProxyFile(line);
    ASSERT_EQ(one.entries.size(), 1);
    EXPECT_EQ(one.entries.first().port, 8080);
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        binary.append(static_cast<char>((i * 7919) & 0xFF));
    }
    const ProxyFileTokens noise = tokenizeProxyFile(binary);
    for (const ProxyFileEntry& e : noise.entries) {
        EXPECT_GE(e.port, 1);
        EXPECT_LE(e.port, 65535);
        EXPECT_FALSE(e.host.isEmpty());
    }
}
