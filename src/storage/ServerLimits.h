#pragma once

#include <QByteArray>
#include <QString>

class DDatabase;
class DSettingsStore;

// How fast one registry server may be asked through one exit (the direct connection or one
// proxy): registries count the queries of each client address.
struct ServerLimit {
    int perMinute = 0;  // queries a minute; 0: no pacing
    int perDay = 0;     // queries a day; 0: no daily limit
    // Where the figures come from: the settings' default for servers without a rate of their
    // own, the registry's published limit, or a rate stored with the server.
    enum class Source { Setting, Published, Stored };
    Source source = Source::Setting;
    QString publishedBy;  // Published: where the registry publishes the limit

    bool operator==(const ServerLimit&) const = default;
};

// The rates of the WHOIS servers (stored with the servers) and of the RDAP services (by host),
// with the registries' published limits and the settings' defaults beneath them.
class ServerLimits {
public:
    ServerLimits(DDatabase& db, DSettingsStore& settings);

    // Reads the stored rates and the settings' defaults again.
    void load();

    // The limit of a WHOIS server ("host" or "host:port") and of an RDAP host.
    ServerLimit whoisLimit(const QByteArray& server) const;
    ServerLimit rdapLimit(const QByteArray& host) const;

private:
    DDatabase& m_db;
    DSettingsStore& m_settings;
    int m_whoisDefault = 0;
    int m_rdapDefault = 0;
};
