#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/ItemVerdict.h"
#include "support/DnsFixtureServer.h"
#include "support/LocalRegistryTest.h"
#include "support/QtPrinters.h"
#include "support/RdapFixtureServer.h"
#include "support/TestApp.h"
#include "support/ThrottlingWindow.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using Reply = WhoisFixtureServer::Reply;

namespace {

// A registry that allows 5 queries a second per client and answers past that with a throttle
// text (WHOIS) or 429 (RDAP), over a lookup whose servers are set to twice that rate. "taken"
// names are registered, the rest free.
class ManagerPacingTest : public LocalRegistryTest {
protected:
    void SetUp() override {
        ensureTestApp();
        m_dns = std::make_unique<DnsFixtureServer>(
            [](const DnsFixtureServer::Question&) { return DnsFixtureServer::Answer::NxDomain; });
        ASSERT_TRUE(m_dns->ok());
        m_whois = std::make_unique<WhoisFixtureServer>([this](const QByteArray& request) {
            if (request.isEmpty())
                return Reply{};
            if (!m_window.admit())
                return Reply{Reply::Mode::Answer, ThrottlingWindow::whoisText(), 0};
            QByteArray name = request.trimmed().toLower();
            if (name.startsWith('='))
                name.remove(0, 1);
            if (name.startsWith("taken"))
                return Reply{Reply::Mode::Answer, "Domain Name: " + name + "\nRegistrar: R\n", 0};
            return Reply{Reply::Mode::Answer, "No match for \"" + name.toUpper() + "\".\n", 0};
        });
        useLocalServers();
        DSettingsKey options = m_settings.openKey(u"Options"_s);
        options.writeDword(u"DnsFirst"_s, 0);
        options.writeDword(u"ConfirmFree"_s, 0);
        options.writeDword(u"WhoisRatePerMinute"_s, 600);
        options.writeDword(u"RdapRatePerMinute"_s, 600);
    }

    static QList<QByteArray> names(int count) {
        QList<QByteArray> list;
        for (int i = 0; i < count; ++i)
            list << (i % 3 == 0 ? "taken" : "free") + QByteArray::number(i) + ".com";
        return list;
    }

    // Every item has its registry's verdict: none is left to check again.
    static void expectVerdicts(DManagerActiveTaskList& manager) {
        for (const auto& i : manager.items()) {
            const ItemVerdict::Kind kind = ItemVerdict::of(*i).kind;
            const ItemVerdict::Kind expected = i->query_name().startsWith("taken")
                                                   ? ItemVerdict::Kind::Registered
                                                   : ItemVerdict::Kind::Free;
            EXPECT_EQ(kind, expected)
                << i->query_name().constData() << ": " << i->results().outcome_reason.constData();
        }
    }

    ThrottlingWindow m_window{5};
};

}  // namespace

// Past the registry's limit the lane slows; the throttled names are asked again in the same
// lookup and all end with their verdict, and the lane goes on below the refused rate.
TEST_F(ManagerPacingTest, AThrottledWhoisLaneSlowsAndItsNamesEndWithAVerdict) {
    auto manager = makeManager(names(24));
    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 60000));
    EXPECT_TRUE(m_observer.failures.isEmpty()) << m_observer.failures.join('|').constData();
    expectVerdicts(*manager);
    EXPECT_GT(m_window.throttled(), 0);
    EXPECT_EQ(manager->pool().throttleAnswers(), m_window.throttled());
    const double rate = manager->pool().laneRate(QUERY_WHOIS, m_whois->hostAndPort());
    EXPECT_GT(rate, 0);
    EXPECT_LT(rate, 600 * 0.9);
}

// An RDAP service says the same with 429: the lane slows the same way.
TEST_F(ManagerPacingTest, AnRdapServiceThatAnswers429SlowsItsLane) {
    RdapFixtureServer rdap([this](const QByteArray& path, const QByteArray&) {
        if (!m_window.admit())
            return RdapFixtureServer::Response{429, {}, {}, false};
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        if (!name.startsWith("taken"))
            return RdapFixtureServer::Response{404, {}, {}, false};
        return RdapFixtureServer::Response{
            200, R"({"objectClassName":"domain","ldhName":")" + name + R"("})", {}, false};
    });
    QFile copy(QDir(m_dir.path()).filePath(DRdapBootstrap::fileName()));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(RdapFixtureServer::bootstrap({u"com"_s}, rdap.baseUrl()));
    copy.close();
    m_settings.openKey(u"Options"_s).writeDword(u"LookUpType"_s, 2);
    m_settings.openKey(u"Services"_s)
        .writeString(u"RdapBootstrapUrl"_s, u"http://127.0.0.1:9/dns.json"_s);
    auto manager = makeManager(names(18));
    manager->setRdapBootstrap(std::make_shared<DRdapBootstrap>(m_dir.path()));
    manager->StartLookup();
    ASSERT_TRUE(waitUntil([&] { return manager->IsIdle(); }, 60000));
    expectVerdicts(*manager);
    EXPECT_TRUE(m_whois->requests().isEmpty());
    EXPECT_GT(m_window.throttled(), 0);
    EXPECT_EQ(manager->pool().throttleAnswers(), m_window.throttled());
}

// Before a single answer the time left is known from the lane's rate.
TEST_F(ManagerPacingTest, TheTimeLeftComesFromTheLanesRate) {
    m_settings.openKey(u"Options"_s).writeDword(u"WhoisRatePerMinute"_s, 60);
    auto manager = makeManager(names(30));
    manager->StartLookup();
    const DManagerActiveTaskList::LookupProgress progress = manager->lookupProgress();
    EXPECT_EQ(progress.registryLeft, 30);
    // 30 names, one a second: about half a minute (a name or two may have gone already).
    EXPECT_GE(progress.secondsLeft, 27);
    EXPECT_LE(progress.secondsLeft, 31);
    manager->Stop();
}
