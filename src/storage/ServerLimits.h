#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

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
    // The registry counts the queries of a user, not of an address: every exit shares the one
    // allowance, so asking through more proxies must not raise it.
    bool perUser = false;

    bool operator==(const ServerLimit&) const = default;
};

// A limit a registry publishes for one client, with where it says so.
struct PublishedLimit {
    QString host;
    bool rdap = false;
    int perMinute = 0;
    int perDay = 0;
    bool perUser = false;
    QString publishedBy;
};

// One line of the servers list: a WHOIS server or an RDAP host, its own figures and the limit
// that applies to it.
struct ServerRateRow {
    enum class Kind { Whois, Rdap };
    Kind kind = Kind::Whois;
    int id = 0;  // the stored row; 0 for a published host without one
    QString server;
    QString queryPrefix;    // WHOIS
    int ownPerMinute = -1;  // -1: none of its own
    int ownPerDay = -1;     // -1: none of its own
    ServerLimit limit;

    bool operator==(const ServerRateRow&) const = default;
};

// The rates of the WHOIS servers (stored with the servers) and of the RDAP services (by host),
// with the registries' published limits and the settings' defaults beneath them.
class ServerLimits {
public:
    static constexpr int kMaxPerMinute = 60000;
    static constexpr int kMaxPerDay = 10000000;

    ServerLimits(DDatabase& db, DSettingsStore& settings);

    // Reads the stored rates and the settings' defaults again.
    void load();

    // The limit of a WHOIS server ("host" or "host:port") and of an RDAP host.
    ServerLimit whoisLimit(const QByteArray& server) const;
    ServerLimit rdapLimit(const QByteArray& host) const;

    // Stores a server's or host's own rate (a WHOIS server without a row gets one); perDay -1
    // keeps no daily figure of its own (the published one, if any, then applies). False when the
    // database refused the change or a figure is out of range.
    bool setWhoisRate(const QString& server, int perMinute, int perDay = -1);
    bool setRdapRate(const QString& host, int perMinute, int perDay = -1);
    // Takes the server's or host's own figures away: the published limit or the settings'
    // default applies again.
    bool clearWhoisRate(const QString& server);
    bool clearRdapRate(const QString& host);

    // Every WHOIS server of the table, the hosts with a published limit the table lacks, and
    // the RDAP hosts with a stored or published rate, each with the limit that applies.
    QList<ServerRateRow> rows() const;

    // The registries' published limits, built in so that a program update refreshes them.
    static const QList<PublishedLimit>& published();
    // The host an RDAP figure is kept under: a base URL's host, or the host of "host:port", in
    // small letters.
    static QString rdapHostOf(const QString& hostOrUrl);
    // A figure as typed (in a cell, on the command line): a whole number from 0 to max, else
    // none.
    static std::optional<int> parseFigure(const QString& text, int max);
    // Where a limit comes from, in words: "stored", "published: ...", "default".
    static QString sourceText(const ServerLimit& limit);

private:
    struct RdapRow {
        int id = 0;
        QString host;
        int perMinute = -1;
        int perDay = -1;
    };
    struct WhoisRow {
        int id = 0;
        QString server;
        QString prefix;
        int perMinute = -1;
        int perDay = -1;
    };

    void ensureRdapTable();
    ServerLimit whoisLimitLocked(const QString& server) const;
    ServerLimit rdapLimitLocked(const QString& host) const;
    static ServerLimit combine(int ownPerMinute, int ownPerDay, const PublishedLimit* published,
                               int settingDefault);

    DDatabase& m_db;
    DSettingsStore& m_settings;
    mutable QMutex m_lock;  // the engine asks from its threads while the user edits
    int m_whoisDefault = 0;
    int m_rdapDefault = 0;
    QList<WhoisRow> m_whois;
    QList<RdapRow> m_rdap;
};
