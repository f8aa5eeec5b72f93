/*
 * Turns the outcome of an RDAP domain query into a verdict plus the record fields shown for a
 * domain. Read checks the size and HTTP status first: 404 means not registered, 429 and 5xx are
 * doubtful with the server's requested wait, and any other non-200 status is doubtful. A 200 body
 * must parse as a JSON object of the domain class. From that object Read copies the status values,
 * three event dates, the first registrar entity's name and a link to the registrar's record.
 * RetryAfterSeconds turns a Retry-After header into a bounded wait.
 */
#include "DRdapReader.h"

#include "base/AnsiText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Every doubtful outcome is built here, so reason is set only for doubtful answers.
// retryAfterSeconds stays -1 unless the caller passes a wait.
DRdapResult doubtful(QByteArray reason, int retryAfter = -1) {
    DRdapResult r;
    r.verdict = DRdapResult::Verdict::Doubtful;
    r.reason = std::move(reason);
    r.retryAfterSeconds = retryAfter;
    return r;
}

bool hasRole(const QJsonObject& entity, const QString& role) {
    const QJsonArray roles = entity.value(u"roles"_s).toArray();
    for (const QJsonValue& r : roles) {
        if (r.toString().compare(role, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The "fn" of a jCard: ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "X"], ...]].
QString vcardName(const QJsonObject& entity) {
    // The property list must be the card's second element. A property needs name, parameters, type
    // and value, so shorter entries are skipped, and the value sits at index 3.
    const QJsonArray card = entity.value(u"vcardArray"_s).toArray();
    if (card.size() < 2)
        return {};
    const QJsonArray properties = card.at(1).toArray();
    for (const QJsonValue& p : properties) {
        const QJsonArray property = p.toArray();
        if (property.size() >= 4 &&
            property.at(0).toString().compare(u"fn"_s, Qt::CaseInsensitive) == 0)
            return property.at(3).toString().trimmed();
    }
    return {};
}

// An RDAP link that leads to a domain record: the registrar's record of this domain.
bool isDomainRecordLink(const QJsonObject& link, bool requireRelated) {
    const QString rel = link.value(u"rel"_s).toString();
    // With requireRelated, only rel "related" passes; without it, "self" passes too.
    if (requireRelated ? rel.compare(u"related"_s, Qt::CaseInsensitive) != 0
                       : rel.compare(u"related"_s, Qt::CaseInsensitive) != 0 &&
                             rel.compare(u"self"_s, Qt::CaseInsensitive) != 0)
        return false;
    const QString href = link.value(u"href"_s).toString();
    if (!href.startsWith(u"https://"_s, Qt::CaseInsensitive) &&
        !href.startsWith(u"http://"_s, Qt::CaseInsensitive))
        return false;
    const QString type = link.value(u"type"_s).toString();
    // Registries also link web pages and terms of service; only an RDAP domain record will do.
    if (!type.isEmpty() && type.compare(u"application/rdap+json"_s, Qt::CaseInsensitive) != 0)
        return false;
    // A missing type is accepted, so the "/domain/" path is the last test that keeps out links to
    // other kinds of record.
    return href.contains(u"/domain/"_s, Qt::CaseInsensitive);
}

// The first qualifying link in array order wins; an empty string means none qualified.
QString domainRecordLink(const QJsonArray& links, bool requireRelated) {
    for (const QJsonValue& l : links) {
        const QJsonObject link = l.toObject();
        if (isDomainRecordLink(link, requireRelated))
            return link.value(u"href"_s).toString();
    }
    return {};
}

}  // namespace

// A plain integer counts as seconds, with negative values raised to 0 and large ones lowered to
// the cap: "-5" gives 0, "90000" gives 86400. Anything else is read as an HTTP date, and its
// distance from now is clamped the same way, so a past date gives 0.
int DRdapReader::RetryAfterSeconds(const QByteArray& value, const QDateTime& now) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qlonglong seconds = text.toLongLong(&ok);
    if (ok)
        return static_cast<int>(std::clamp<qlonglong>(seconds, 0, kMaxRetryAfterSeconds));
    // HTTP dates are written "Wed, 21 Oct 2015 07:28:00 GMT".
    const QString date = QString::fromLatin1(text);
    QDateTime at;
    // The GMT form is read with the C locale so English day and month names parse whatever the
    // system locale is; other forms fall back to the RFC 2822 reader.
    if (date.endsWith(u" GMT"_s)) {
        at = QLocale::c().toDateTime(date.chopped(4), u"ddd, dd MMM yyyy HH:mm:ss"_s);
        at.setTimeZone(QTimeZone::utc());
    }
    if (!at.isValid())
        at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    return static_cast<int>(std::clamp<qint64>(now.secsTo(at), 0, kMaxRetryAfterSeconds));
}

DRdapResult DRdapReader::Read(int httpStatus, const QByteArray& body, const QByteArray& retryAfter,
                              const QDateTime& now) {
    // Size is checked before status, so even a 404 with an oversized body is doubtful.
    if (body.size() > kMaxBodyBytes)
        return doubtful("answer larger than " + QByteArray::number(kMaxBodyBytes) + " bytes");
    if (httpStatus == 0)
        return doubtful("no answer in time");
    if (httpStatus == 404) {
        DRdapResult r;
        r.verdict = DRdapResult::Verdict::NotRegistered;
        return r;
    }
    // Only these statuses carry a retry wait; every other failure keeps -1.
    if (httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599))
        return doubtful("HTTP status " + QByteArray::number(httpStatus),
                        RetryAfterSeconds(retryAfter, now));
    if (httpStatus != 200)
        return doubtful("HTTP status " + QByteArray::number(httpStatus));

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return doubtful("the answer is not RDAP JSON");
    const QJsonObject domain = document.object();
    const QString objectClass = domain.value(u"objectClassName"_s).toString();
    // A record without objectClassName is still accepted when it has an ldhName.
    if (objectClass.compare(u"domain"_s, Qt::CaseInsensitive) != 0 &&
        !(objectClass.isEmpty() && domain.contains(u"ldhName"_s)))
        return doubtful("the answer is not an RDAP domain record");

    DRdapResult r;
    r.verdict = DRdapResult::Verdict::Registered;

    QStringList status;
    for (const QJsonValue& s : domain.value(u"status"_s).toArray()) {
        const QString text = s.toString().trimmed();
        if (!text.isEmpty())
            status.append(text);
    }
    // Blank status strings are dropped before joining: ["active", " "] gives "active".
    r.status = Ansi::fromWide(status.join(u", "_s));

    // When an action appears more than once, the last event of that kind wins.
    for (const QJsonValue& e : domain.value(u"events"_s).toArray()) {
        const QJsonObject event = e.toObject();
        const QString action = event.value(u"eventAction"_s).toString();
        const QByteArray date = Ansi::fromWide(event.value(u"eventDate"_s).toString().trimmed());
        if (action.compare(u"registration"_s, Qt::CaseInsensitive) == 0)
            r.dateCreate = date;
        else if (action.compare(u"expiration"_s, Qt::CaseInsensitive) == 0)
            r.dateExpire = date;
        else if (action.compare(u"last changed"_s, Qt::CaseInsensitive) == 0)
            r.dateUpdate = date;
    }

    // The domain's own "related" link comes first. The registrar entity's links, where "self" also
    // counts, are used only when the domain's links give nothing. Only the first registrar entity
    // is read, even if its name is empty.
    QString details = domainRecordLink(domain.value(u"links"_s).toArray(), true);
    for (const QJsonValue& e : domain.value(u"entities"_s).toArray()) {
        const QJsonObject entity = e.toObject();
        if (!hasRole(entity, u"registrar"_s))
            continue;
        r.registrar = Ansi::fromWide(vcardName(entity));
        if (details.isEmpty())
            details = domainRecordLink(entity.value(u"links"_s).toArray(), false);
        break;
    }
    r.detailsUrl = Ansi::fromWide(details);
    return r;
}
