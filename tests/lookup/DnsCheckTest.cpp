#include "lookup/DJustDNSCheckSocket.h"
#include "lookup/DWhoisParser.h"
#include "storage/TaskItem.h"
#include "support/QtPrinters.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QUdpSocket>

namespace {

class DnsCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }
};

}  // namespace

TEST_F(DnsCheckTest, AnswersAreTheTwoTexts) {
    auto dns = TestPeer::dnsmasq({QStringLiteral("taken.test")});
    ASSERT_TRUE(dns->ok()) << dns->error().toStdString();
    QuerySettings settings;
    settings.dnsServers = "127.0.0.1:" + QByteArray::number(dns->port());
    RecordingPool pool(10, settings);

    struct Case {
        QByteArray name;
        QByteArray answer;
    };
    const QList<Case> cases{
        {"www.taken.test", "DNS Lookup - Registered"},
        {"taken.test", "DNS Lookup - Registered"},
        {"free.test", "DNS lookup - Not Registered"},
        {"nothing.free.test", "DNS lookup - Not Registered"},
        {"192.0.2.7", "DNS Lookup - Registered"},  // an address counts without a lookup
    };
    for (const Case& c : cases)
        pool.AddTask(nullptr, c.name, {}, nullptr, false, QUERY_DNS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == cases.size(); }, 15000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        EXPECT_EQ(pool.messagesOf(c.name).value(1), "Resolving DNS");
        bool found = false;
        for (const auto& r : pool.finals()) {
            if (r.name == c.name) {
                found = true;
                EXPECT_EQ(r.status, TASK_DONE);
                EXPECT_EQ(r.response, c.answer);
            }
        }
        EXPECT_TRUE(found);
    }
    // The WHOIS parser reads both answers, and neither is doubtful.
    TaskItem item;
    DWhoisParser::Parse(DJustDNSCheckSocket::RegisteredText(), item);
    EXPECT_EQ(item.is_registered, 1);
    DWhoisParser::Parse(DJustDNSCheckSocket::NotRegisteredText(), item);
    EXPECT_EQ(item.is_registered, 0);
    EXPECT_FALSE(DWhoisParser::IsDoubtful(DJustDNSCheckSocket::NotRegisteredText()));
}

TEST_F(DnsCheckTest, SilentServerGivesNotRegisteredWithinTheTimeOut) {
    // A DNS server that takes the question and never answers.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    QuerySettings settings;
    settings.timeoutSeconds = 1;
    settings.dnsServers = "127.0.0.1:" + QByteArray::number(silent.localPort());
    QElapsedTimer clock;
    clock.start();
    RecordingPool pool(10, settings);
    pool.AddTask(nullptr, "any.test", {}, nullptr, false, QUERY_DNS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 1; }, 5000));
    EXPECT_EQ(pool.finals().first().response, "DNS lookup - Not Registered");
    EXPECT_GE(clock.elapsed(), 900);
}
