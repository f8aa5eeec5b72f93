/*
 * Tests DNS-only checks, queued as QUERY_DNS tasks in a RecordingPool and answered by local DNS
 * servers. A name counts as registered when its name servers, its SOA or an empty answer show it
 * exists. It counts as free only when the server says the name does not exist. A server error or
 * silence makes the task fail, so a broken lookup is never reported as free. The last test shows
 * DNS tasks run under their own dnsConcurrency limit beside the pool's WHOIS sockets.
 */
#include "lookup/DJustDNSCheckSocket.h"
#include "lookup/DWhoisParser.h"
#include "storage/TaskItem.h"
#include "support/DnsFixtureServer.h"
#include "support/QtPrinters.h"
#include "support/RecordingPool.h"
#include "support/TestApp.h"
#include "support/TestPeer.h"
#include "support/WhoisFixtureServer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

using Answer = DnsFixtureServer::Answer;

namespace {

class DnsCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestApp(); }
};

// Returns the first final report for the name, or an empty Report when there is none, so a missing
// report fails the status check instead of crashing.
RecordingPool::Report finalOf(const RecordingPool& pool, const QByteArray& name) {
    for (const auto& r : pool.finals()) {
        if (r.name == name)
            return r;
    }
    return {};
}

}  // namespace

TEST_F(DnsCheckTest, TheNameServersDecide) {
    // The first list gets addresses; the second only name servers.
    auto dns = TestPeer::dnsmasq({QStringLiteral("taken.test")}, {QStringLiteral("parked.test")});
    ASSERT_TRUE(dns->ok()) << dns->error().toStdString();
    QuerySettings settings;
    settings.dnsServers = "127.0.0.1:" + QByteArray::number(dns->port());
    RecordingPool pool(10, settings);

    struct Case {
        QByteArray name;
        QByteArray answer;
    };
    // The answer texts are compared byte for byte, and the registered text writes "Lookup" with a
    // capital L while the free one does not. A subdomain of a free name is free too.
    const QList<Case> cases{
        {"taken.test", "DNS Lookup - Registered"},
        // Name servers but no address: parked, mail-only or just registered.
        {"parked.test", "DNS Lookup - Registered"},
        {"free.test", "DNS lookup - Not Registered"},
        {"nothing.free.test", "DNS lookup - Not Registered"},
        {"192.0.2.7", "DNS Lookup - Registered"},  // an address counts without a lookup
    };
    // Tasks have no proxy, no server and no item; the servers come from settings.dnsServers as
    // "host:port".
    for (const Case& c : cases)
        pool.AddTask(nullptr, c.name, {}, nullptr, false, QUERY_DNS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == cases.size(); }, 15000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        // value(1) gives an empty text when there is no second progress message, so this check
        // fails instead of reading out of range.
        EXPECT_EQ(pool.messagesOf(c.name).value(1), "Resolving DNS");
        const RecordingPool::Report r = finalOf(pool, c.name);
        EXPECT_EQ(r.status, TASK_DONE) << r.message.constData();
        EXPECT_EQ(r.response, c.answer);
    }
    // The WHOIS parser reads both answers, and neither is doubtful.
    TaskItem item;
    // The same item is parsed twice. Each Parse sets is_registered anew, to 1 for the registered
    // text and 0 for the free one.
    DWhoisParser::Parse(DJustDNSCheckSocket::RegisteredText(), item);
    EXPECT_EQ(item.is_registered, 1);
    DWhoisParser::Parse(DJustDNSCheckSocket::NotRegisteredText(), item);
    EXPECT_EQ(item.is_registered, 0);
    EXPECT_FALSE(DWhoisParser::IsDoubtful(DJustDNSCheckSocket::NotRegisteredText()));
}

TEST_F(DnsCheckTest, ServerErrorsAndSilenceAreFailuresNeverFree) {
    // The first label of the name says how the server treats the NS and the SOA question.
    DnsFixtureServer server([](const DnsFixtureServer::Question& q) {
        const QByteArray label = q.name.left(q.name.indexOf('.'));
        const bool ns = q.type == DnsFixtureServer::kTypeNs;
        if (label == "refused")
            return Answer::Refused;
        if (label == "servfail")
            return Answer::ServFail;
        if (label == "silent")
            return Answer::Silent;
        if (label == "soa-taken")
            return ns ? Answer::Refused : Answer::Record;
        if (label == "soa-free")
            return ns ? Answer::ServFail : Answer::NxDomain;
        if (label == "nodata")
            return Answer::NoData;
        return Answer::Record;
    });
    ASSERT_TRUE(server.ok());
    QuerySettings settings;
    // The one-second time-out lets the silent name fail well inside the 5000 ms wait.
    settings.timeoutSeconds = 1;
    settings.dnsServers = server.hostAndPort();
    RecordingPool pool(10, settings);

    struct Case {
        QByteArray name;
        int status;
        QByteArray text;  // the answer when done, a part of the message when failed
    };
    // "soa-taken" gets REFUSED for its NS question and then a record for the SOA, so it is
    // registered. "soa-free" gets SERVFAIL and then NXDOMAIN, so it is free. An answer with no
    // records ("nodata") still counts as registered.
    const QList<Case> cases{
        {"refused.com", TASK_FAILED, "(REFUSED)"},
        {"servfail.com", TASK_FAILED, "(SERVFAIL)"},
        {"silent.com", TASK_FAILED, "no answer in time"},
        {"soa-taken.com", TASK_DONE, "DNS Lookup - Registered"},
        {"soa-free.com", TASK_DONE, "DNS lookup - Not Registered"},
        {"nodata.com", TASK_DONE, "DNS Lookup - Registered"},
        {"ns.com", TASK_DONE, "DNS Lookup - Registered"},
    };
    QElapsedTimer clock;
    clock.start();
    for (const Case& c : cases)
        pool.AddTask(nullptr, c.name, {}, nullptr, false, QUERY_DNS);
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == cases.size(); }, 5000));
    // 900 ms leaves a margin below the one-second time-out, so this shows the silent name was
    // waited out rather than given up early.
    EXPECT_GE(clock.elapsed(), 900);  // the silent server was waited for
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        const RecordingPool::Report r = finalOf(pool, c.name);
        EXPECT_EQ(r.status, c.status);
        if (c.status == TASK_DONE) {
            EXPECT_EQ(r.response, c.text);
        } else {
            EXPECT_TRUE(r.response.isEmpty());
            EXPECT_TRUE(r.message.startsWith("DNS lookup failed: ")) << r.message.constData();
            EXPECT_TRUE(r.message.contains(c.text)) << r.message.constData();
        }
    }
    // The name servers are asked first; the SOA only after a server error.
    QList<int> types;
    for (const auto& q : server.questions()) {
        if (q.name == "ns.com" || q.name == "soa-taken.com")
            types.append(q.type);
    }
    EXPECT_EQ(types.count(DnsFixtureServer::kTypeNs), 2);
    EXPECT_EQ(types.count(DnsFixtureServer::kTypeSoa), 1);
}

TEST_F(DnsCheckTest, DnsChecksRunBesideTheWhoisSockets) {
    // Slow WHOIS answers fill the ten WHOIS sockets; the DNS checks run beside them, up to
    // their own limit.
    WhoisFixtureServer whois([](const QByteArray& request) {
        using Reply = WhoisFixtureServer::Reply;
        // Every non-empty request is answered "No match" after 3000 ms, which keeps each WHOIS
        // socket busy for the whole test.
        return request.isEmpty() ? Reply{} : Reply{Reply::Mode::Answer, "No match\n", 3000};
    });
    // Every answer is delayed 300 ms, so many questions wait at once and the peak count reaches
    // the limit.
    DnsFixtureServer dns([](const DnsFixtureServer::Question&) { return Answer::Record; }, 300);
    ASSERT_TRUE(dns.ok());
    QuerySettings settings;
    settings.dnsServers = dns.hostAndPort();
    // The DNS limit of 20 is set above the pool's 10 WHOIS sockets.
    settings.dnsConcurrency = 20;
    RecordingPool pool(10, settings);
    for (int i = 0; i < 12; ++i)
        pool.AddTask(nullptr, "whois" + QByteArray::number(i) + ".com", whois.hostAndPort(),
                     nullptr, false, QUERY_WHOIS);
    for (int i = 0; i < 60; ++i)
        pool.AddTask(nullptr, "dns" + QByteArray::number(i) + ".com", {}, nullptr, false,
                     QUERY_DNS);
    // All 60 DNS finals arrive within 5000 ms. The loop below checks that none of them is a WHOIS
    // task, so the DNS checks did not queue behind the 12 slow WHOIS tasks.
    ASSERT_TRUE(waitUntil([&] { return pool.finalCount() == 60; }, 5000));
    for (const auto& r : pool.finals())
        EXPECT_EQ(r.kind, QUERY_DNS) << r.name.constData();
    // Exactly 20 questions waited at the peak, and the WHOIS server saw at most 10 connections
    // although 12 tasks were queued.
    EXPECT_EQ(dns.maxWaiting(), 20);
    EXPECT_EQ(whois.maxConcurrent(), 10);
}
