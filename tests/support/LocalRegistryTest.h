#pragma once

#include "base/DSettingsStore.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "support/DnsFixtureServer.h"
#include "support/FailureObserver.h"
#include "support/WhoisFixtureServer.h"
#include "tasks/DManagerActiveTaskList.h"

#include <gtest/gtest.h>
#include <QList>
#include <QTemporaryDir>

#include <memory>

// A task manager over a WHOIS server and a DNS server of the test's own (m_whois, m_dns, made
// by the test's SetUp), with its database in a temporary folder.
class LocalRegistryTest : public ::testing::Test {
protected:
    // WHOIS lookups with no automatic re-checks and a 5 s time-out; every zone's WHOIS server
    // and the DNS server are the fixtures.
    void useLocalServers() {
        DSettingsKey options = m_settings.openKey(QStringLiteral("Options"));
        options.writeDword(QStringLiteral("QueryTimeout"), 5);
        options.writeDword(QStringLiteral("LookUpType"), 0);
        options.writeDword(QStringLiteral("RecheckDoubtful"), 0);
        // Pacing is tested on its own; these servers answer as fast as they are asked.
        options.writeDword(QStringLiteral("WhoisRatePerMinute"), 0);
        options.writeDword(QStringLiteral("RdapRatePerMinute"), 0);
        options.writeString(QStringLiteral("DnsServers"),
                            QString::fromLatin1(m_dns->hostAndPort()));
        m_defaults.com = QString::fromLatin1(m_whois->hostAndPort());
        m_defaults.net = m_defaults.com;
        m_defaults.fallback = m_defaults.com;
        m_db = std::make_unique<DDatabase>(m_dir.filePath(QStringLiteral("Orvandel.db")));
    }

    // A manager with the names added, told to m_observer; the built-in RDAP snapshot only
    // (nothing is fetched).
    std::unique_ptr<DManagerActiveTaskList> makeManager(const QList<QByteArray>& names) {
        auto manager = std::make_unique<DManagerActiveTaskList>(*m_db, m_settings, m_defaults);
        manager->Initialise();
        manager->setRdapBootstrap(std::make_shared<DRdapBootstrap>());
        manager->setObserver(&m_observer);
        for (const QByteArray& name : names)
            manager->AddCandidate(name, QString::fromLatin1(name));
        manager->EndCandidates();
        return manager;
    }

    static TaskItem* item(DManagerActiveTaskList& manager, const QByteArray& name) {
        for (const auto& i : manager.items()) {
            if (i->query_name() == name)
                return i.get();
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    DSettingsStore m_settings;
    WhoisServerDefaults m_defaults;
    std::unique_ptr<DDatabase> m_db;
    std::unique_ptr<DnsFixtureServer> m_dns;
    std::unique_ptr<WhoisFixtureServer> m_whois;
    FailureObserver m_observer;
};
