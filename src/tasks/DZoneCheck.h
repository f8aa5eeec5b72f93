#pragma once

#include "lookup/QuerySettings.h"
#include "storage/Zone.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DRdapBootstrap;
class WhoisServerTable;

// Asks a zone's server, as a lookup would (its RDAP service with lookup type 2 when it has one,
// else its WHOIS server), about a long random name and about "nic" of the zone, and reads each
// answer, so that a user who adds or edits a zone sees at once whether its answers are
// understood. Blocks the calling thread, serving its events, until both answers are in.
class DZoneCheck {
public:
    struct Answer {
        enum class Outcome { Free, Registered, CheckAgain, Failed };
        QByteArray name;
        QByteArray protocol;  // "RDAP" or "WHOIS"
        QByteArray server;    // the URL or host asked
        Outcome outcome = Outcome::Failed;
        QByteArray rule;  // what the reading went by, or why the query failed
    };

    DZoneCheck(const Zone& zone, const QString& fallbackServer, qint32 lookupType,
               const QuerySettings& settings);

    // Where lookup type 2 finds RDAP services the zone does not name itself.
    void setBootstrap(const DRdapBootstrap* bootstrap) { m_bootstrap = bootstrap; }
    // The query prefixes of WHOIS servers.
    void setWhoisServers(const WhoisServerTable* servers) { m_servers = servers; }
    // The random name asked about; by default a fresh one of 24 letters and digits.
    void setRandomName(const QByteArray& name) { m_random = name; }

    QList<Answer> run();

    static QString outcomeText(Answer::Outcome outcome);
    // "free.zone  free  (RDAP https://..., HTTP 404)" and the like, one line per answer.
    static QString describe(const Answer& answer);

private:
    // The query kind and the server for a name.
    int queryFor(const QByteArray& name, QByteArray& server) const;
    static Answer read(const QByteArray& name, int kind, const QByteArray& server, int status,
                       int httpStatus, const QByteArray& response, const QByteArray& message);

    Zone m_zone;
    QString m_fallback;
    qint32 m_lookupType;
    QuerySettings m_settings;
    const DRdapBootstrap* m_bootstrap = nullptr;
    const WhoisServerTable* m_servers = nullptr;
    QByteArray m_random;
};
