#pragma once

#include <QByteArray>
#include <QDateTime>

// What an RDAP answer says about a domain.
struct DRdapResult {
    enum class Verdict { Registered, NotRegistered, Doubtful };

    Verdict verdict = Verdict::Doubtful;
    // Why the answer is doubtful, for the details; empty otherwise.
    QByteArray reason;
    QByteArray registrar;   // the vCard "fn" of the entity with the role "registrar"
    QByteArray status;      // the domain's status values, joined by ", "
    QByteArray dateCreate;  // event "registration"
    QByteArray dateExpire;  // event "expiration"
    QByteArray dateUpdate;  // event "last changed"
    QByteArray detailsUrl;  // where the registrar's own record of the domain is, if named
    // The wait the server asked for before the next query (Retry-After); -1 when it named none.
    int retryAfterSeconds = -1;
};

// Reads the answer of an RDAP domain query: the HTTP status, the body and the Retry-After
// header. A pure function of its input, so any bytes can be fed to it.
class DRdapReader {
public:
    // Bodies larger than this are not read: a domain record is a few kilobytes.
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;
    // The longest wait taken from a Retry-After header.
    static constexpr int kMaxRetryAfterSeconds = 24 * 60 * 60;

    // httpStatus 0: no answer arrived (the query timed out).
    static DRdapResult Read(int httpStatus, const QByteArray& body,
                            const QByteArray& retryAfter = {},
                            const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Seconds to wait from a Retry-After value: a number of seconds or an HTTP date; -1 when
    // the value is neither. Bounded by 0 and kMaxRetryAfterSeconds.
    static int RetryAfterSeconds(const QByteArray& value, const QDateTime& now);
};
