/*
 * Works out the request rate for each WHOIS and RDAP server from three layers: a rate stored for
 * the server, a figure in the built-in published list, and the default from the settings. load()
 * reads the WHOIS server table and the RdapServices table under the database lock, then swaps the
 * copies in under m_lock, so lookups work from memory. Each setter writes to the database and then
 * calls load(). combine() merges the layers figure by figure, and rows() lists every stored or
 * published server with its effective limit.
 */
#include "ServerLimits.h"

#include "base/DSettingDecl.h"
#include "base/HostPort.h"
#include "storage/DDatabase.h"
#include "storage/SqlFormat.h"
#include "storage/WhoisServerTable.h"

#include <QMutexLocker>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kRdapTable = u"RdapServices"_s;

// A negative figure is written as SQL NULL, so -1 leaves the column without a number.
QString sqlFigure(int value) {
    return value < 0 ? u"NULL"_s : QString::number(value);
}

bool sameHost(const QString& a, const QString& b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// -1 is allowed for either figure and stands for "no own value". Anything else must lie from 0 to
// the class's maximum.
bool inRange(int perMinute, int perDay) {
    return perMinute >= -1 && perMinute <= ServerLimits::kMaxPerMinute && perDay >= -1 &&
           perDay <= ServerLimits::kMaxPerDay;
}

}  // namespace

// The per-minute figures come from the stated rates: 5 a second is 5*60 = 300 a minute, and 1,800
// per 15 minutes is 120 a minute. A daily 0 is the same value combine() uses when nothing sets a
// daily count.
const QList<PublishedLimit>& ServerLimits::published() {
    // Only registries that publish a limit for one client are here, each with its source; every
    // other server runs at the settings' default until the user gives it a rate.
    static const QList<PublishedLimit> limits = {
        // Nominet, ".uk WHOIS acceptable use policy"
        // (https://www.nominet.uk/uk-domain-names/about-domain-names/domain-lookup-whois/
        // acceptable-use-policy): at most 5 queries a second and 1,000 per rolling 24 hours;
        // "these limits are not per IP address, they are per user", with an anti-avoidance
        // clause.
        {u"whois.nic.uk"_s, false, 5 * 60, 1000, true,
         u"Nominet, .uk WHOIS acceptable use policy: 5 a second, 1,000 a day per user"_s},
        // CentralNic, "Guidance for Registrars on Use of the Whois Service"
        // (https://centralnicregistry.com/?p=1410): 1,800 queries per 15 minutes, counted per
        // IPv4 /24 or IPv6 /48 network; queries beyond are refused.
        {u"whois.centralnic.com"_s, false, 1800 / 15, 0, false,
         u"CentralNic, Guidance for Registrars on Use of the Whois Service: 1,800 per 15 "
         u"minutes per /24 network"_s},
    };
    return limits;
}

ServerLimits::ServerLimits(DDatabase& db, DSettingsStore& settings)
    : m_db(db), m_settings(settings) {
    load();
}

// A failed existence check also returns without creating anything, so a database error never leads
// to a CREATE on a table that may exist.
void ServerLimits::ensureRdapTable() {
    int error = 0;
    if (m_db.TableExists(kRdapTable, &error) || error != 0)
        return;
    m_db.ExecDml(Sql::format("CREATE TABLE %s (id INTEGER PRIMARY KEY, Host TEXT, RatePerMinute "
                             "INTEGER, PerDay INTEGER);",
                             kRdapTable),
                 &error);
}

void ServerLimits::load() {
    const int whoisDefault =
        static_cast<int>(settingDecl(u"Options", u"WhoisRatePerMinute").readDword(m_settings));
    const int rdapDefault =
        static_cast<int>(settingDecl(u"Options", u"RdapRatePerMinute").readDword(m_settings));

    QList<WhoisRow> whois;
    QList<RdapRow> rdap;
    {
        DDatabaseLock dbLock(m_db);
        // The WHOIS rows are read through WhoisServerTable, built from the settings' defaults,
        // while the database lock is still held.
        const WhoisServerTable table(m_db, WhoisServerDefaults::fromSettings(m_settings));
        for (const WhoisServerRecord& r : table.servers())
            whois.append({r.id, r.Server, r.QueryPrefix, r.ratePerMinute, r.perDay});

        ensureRdapTable();
        int error = 0;
        CppSQLite3Query query = m_db.ExecQuery(
            Sql::format("SELECT id, Host, RatePerMinute, PerDay FROM %s ORDER BY id;", kRdapTable),
            &error);
        if (error == 0) {
            try {
                // A NULL figure reads as -1, the value combine() treats as no own rate.
                for (; !query.Eof(); query.NextRow())
                    rdap.append({query.GetIntField(0, 0), query.GetStringField(1),
                                 query.GetIntField(2, -1), query.GetIntField(3, -1)});
            } catch (const CppSQLite3Exception&) {
            }
        }
    }

    // m_lock is taken only after the database lock is gone, and only to swap in the new copies.
    const QMutexLocker lock(&m_lock);
    m_whoisDefault = whoisDefault;
    m_rdapDefault = rdapDefault;
    m_whois = std::move(whois);
    m_rdap = std::move(rdap);
}

// Each figure is chosen on its own: the own value when it is 0 or more, else the published one,
// else the setting default (per minute) or 0 (per day). For example, an own 30 a minute and -1 a
// day against a published 300 and 1,000 gives 30 and 1,000. The source is Stored, and publishedBy
// is kept because one figure still came from the published list.
ServerLimit ServerLimits::combine(int ownPerMinute, int ownPerDay, const PublishedLimit* published,
                                  int settingDefault) {
    ServerLimit limit;
    limit.perMinute =
        ownPerMinute >= 0 ? ownPerMinute : (published ? published->perMinute : settingDefault);
    limit.perDay = ownPerDay >= 0 ? ownPerDay : (published ? published->perDay : 0);
    if (ownPerMinute >= 0 || ownPerDay >= 0)
        limit.source = ServerLimit::Source::Stored;
    else if (published)
        limit.source = ServerLimit::Source::Published;
    if (published) {
        limit.perUser = published->perUser;
        // A figure of the registry's still applies beside the user's own.
        if (ownPerMinute < 0 || ownPerDay < 0)
            limit.publishedBy = published->publishedBy;
    }
    return limit;
}

namespace {

const PublishedLimit* publishedFor(const QString& host, bool rdap) {
    for (const PublishedLimit& p : ServerLimits::published()) {
        if (p.rdap == rdap && sameHost(p.host, host))
            return &p;
    }
    return nullptr;
}

}  // namespace

// An exact match on the trimmed server text wins. Only when there is none are the rows' hosts
// compared, so a row that names the same host in another form still applies. The published list is
// always searched by host.
ServerLimit ServerLimits::whoisLimitLocked(const QString& server) const {
    const QString wanted = server.trimmed();
    const QString host = hostOfServer(wanted);
    const WhoisRow* row = nullptr;
    for (const WhoisRow& r : m_whois) {
        if (sameHost(r.server, wanted)) {
            row = &r;
            break;
        }
    }
    for (int i = 0; !row && i < m_whois.size(); ++i) {
        if (sameHost(hostOfServer(m_whois[i].server), host))
            row = &m_whois[i];
    }
    return combine(row ? row->perMinute : -1, row ? row->perDay : -1, publishedFor(host, false),
                   m_whoisDefault);
}

ServerLimit ServerLimits::rdapLimitLocked(const QString& host) const {
    const RdapRow* row = nullptr;
    for (const RdapRow& r : m_rdap) {
        if (sameHost(r.host, host)) {
            row = &r;
            break;
        }
    }
    return combine(row ? row->perMinute : -1, row ? row->perDay : -1, publishedFor(host, true),
                   m_rdapDefault);
}

// The Locked helpers expect the caller to hold m_lock, as this method and rows() do.
ServerLimit ServerLimits::whoisLimit(const QByteArray& server) const {
    const QMutexLocker lock(&m_lock);
    return whoisLimitLocked(QString::fromLatin1(server));
}

ServerLimit ServerLimits::rdapLimit(const QByteArray& host) const {
    const QMutexLocker lock(&m_lock);
    return rdapLimitLocked(rdapHostOf(QString::fromLatin1(host)));
}

// The new rate reaches lookups only through the load() that follows the write.
bool ServerLimits::setWhoisRate(const QString& server, int perMinute, int perDay) {
    if (server.trimmed().isEmpty() || !inRange(perMinute, perDay))
        return false;
    bool ok = false;
    {
        DDatabaseLock dbLock(m_db);
        WhoisServerTable table(m_db, WhoisServerDefaults::fromSettings(m_settings));
        ok = table.setRate(server, perMinute, perDay);
    }
    load();
    return ok;
}

// When no stored server matches there is nothing to clear, and the call reports true. Setting both
// figures to -1 clears the own rate but keeps the server row.
bool ServerLimits::clearWhoisRate(const QString& server) {
    bool ok = true;
    {
        DDatabaseLock dbLock(m_db);
        WhoisServerTable table(m_db, WhoisServerDefaults::fromSettings(m_settings));
        const QString wanted = server.trimmed();
        for (const WhoisServerRecord& r : table.servers()) {
            if (sameHost(r.Server, wanted)) {
                ok = table.setRate(r.Server, -1, -1);
                break;
            }
        }
    }
    load();
    return ok;
}

bool ServerLimits::setRdapRate(const QString& hostOrUrl, int perMinute, int perDay) {
    const QString host = rdapHostOf(hostOrUrl);
    if (host.isEmpty() || !inRange(perMinute, perDay))
        return false;
    int error = 0;
    {
        DDatabaseLock dbLock(m_db);
        ensureRdapTable();
        const QString quoted = DDatabase::QuoteText(host);
        // Counting first and then updating or inserting keeps one row per host. A failed count
        // skips both writes and is reported as failure.
        const int existing = m_db.ExecScalar(
            Sql::format("SELECT COUNT(*) FROM %s WHERE Host='%s';", kRdapTable, quoted), &error);
        if (error == 0 && existing > 0)
            m_db.ExecDml(Sql::format("UPDATE %s SET RatePerMinute=%s, PerDay=%s WHERE Host='%s';",
                                     kRdapTable, sqlFigure(perMinute), sqlFigure(perDay), quoted),
                         &error);
        else if (error == 0)
            m_db.ExecDml(Sql::format("INSERT INTO %s (Host, RatePerMinute, PerDay) VALUES ('%s', "
                                     "%s, %s);",
                                     kRdapTable, quoted, sqlFigure(perMinute), sqlFigure(perDay)),
                         &error);
    }
    load();
    return error == 0;
}

bool ServerLimits::clearRdapRate(const QString& hostOrUrl) {
    const QString host = rdapHostOf(hostOrUrl);
    int error = 0;
    {
        DDatabaseLock dbLock(m_db);
        int checkError = 0;
        // Without the table there is nothing to delete, and the call reports success.
        if (m_db.TableExists(kRdapTable, &checkError) && checkError == 0)
            m_db.ExecDml(Sql::format("DELETE FROM %s WHERE Host='%s';", kRdapTable,
                                     DDatabase::QuoteText(host)),
                         &error);
    }
    load();
    return error == 0;
}

// Rows come in four groups: stored WHOIS rows, then published WHOIS hosts that no stored server
// shares a host with (id 0, no own figures), then the same two groups for RDAP. Each row carries
// its effective limit.
QList<ServerRateRow> ServerLimits::rows() const {
    const QMutexLocker lock(&m_lock);
    QList<ServerRateRow> rows;
    for (const WhoisRow& r : m_whois)
        rows.append({ServerRateRow::Kind::Whois, r.id, r.server, r.prefix, r.perMinute, r.perDay,
                     whoisLimitLocked(r.server)});
    for (const PublishedLimit& p : published()) {
        if (p.rdap)
            continue;
        bool listed = false;
        for (const WhoisRow& r : m_whois)
            listed = listed || sameHost(hostOfServer(r.server), p.host);
        if (!listed)
            rows.append({ServerRateRow::Kind::Whois, 0, p.host, QString(), -1, -1,
                         whoisLimitLocked(p.host)});
    }
    for (const RdapRow& r : m_rdap)
        rows.append({ServerRateRow::Kind::Rdap, r.id, r.host, QString(), r.perMinute, r.perDay,
                     rdapLimitLocked(r.host)});
    for (const PublishedLimit& p : published()) {
        if (!p.rdap)
            continue;
        bool listed = false;
        for (const RdapRow& r : m_rdap)
            listed = listed || sameHost(r.host, p.host);
        if (!listed)
            rows.append(
                {ServerRateRow::Kind::Rdap, 0, p.host, QString(), -1, -1, rdapLimitLocked(p.host)});
    }
    return rows;
}

QString ServerLimits::rdapHostOf(const QString& hostOrUrl) {
    const QString text = hostOrUrl.trimmed();
    if (text.contains(u"://"_s))
        return QUrl(text).host().toLower();
    return hostOfServer(text).toLower();
}

// Setting, and any source not listed, reads "default".
QString ServerLimits::sourceText(const ServerLimit& limit) {
    switch (limit.source) {
        case ServerLimit::Source::Stored:
            return limit.publishedBy.isEmpty()
                       ? u"stored"_s
                       : u"stored, the rest published: "_s + limit.publishedBy;
        case ServerLimit::Source::Published:
            return u"published: "_s + limit.publishedBy;
        case ServerLimit::Source::Setting:
            break;
    }
    return u"default"_s;
}

// Parsing as 64-bit catches values beyond int before the cast. Empty or non-numeric text,
// negatives and anything over max give nothing, and surrounding blanks are trimmed, so " 120 "
// gives 120.
std::optional<int> ServerLimits::parseFigure(const QString& text, int max) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < 0 || value > max)
        return std::nullopt;
    return static_cast<int>(value);
}
