#pragma once

#include <QByteArray>

// What one WHOIS answer says about a name.
struct WhoisVerdict {
    enum Outcome { Registered, NotRegistered, Doubtful };
    Outcome outcome = Doubtful;
    QByteArray registrar, whois_server, referal_url, status, date_update, date_create, date_expire;
    // The wait a throttling server names ("go away for 13 Seconds"), else -1.
    int retryAfterSeconds = -1;
    // The server refused to answer now (a rate limit, a quota, busy): the answer is Doubtful.
    bool throttled = false;
    // Why the answer is doubtful, the name reserved or free (the line that said so).
    QByteArray reason;
    // A directory's answer that names the server holding the name's record ("refer:"): no
    // verdict about the name (the outcome is Doubtful), the query belongs there.
    QByteArray referral;
};

// Judges WHOIS answers. Not Registered only on positive evidence (a known no-match phrase or a
// free status stated about the name, not inside another field's value); Registered when the
// answer holds a record or says the name is reserved, and when a record stands beside a no-match
// phrase (Doubtful when that record is too thin to tell); everything else (throttling, refusals,
// errors, unknown texts, empty answers, referrals and a directory's record of the zone) is
// Doubtful.
// Pure and reentrant: usable from any thread.
class DVerdictEngine {
public:
    // server: the host the answer came from (phrases of one server apply only to its answers);
    // name: the name asked about, when known (a directory's record of its zone is then told
    // apart from a record of the name).
    static WhoisVerdict judge(const QByteArray& answer, const QByteArray& server = {},
                              const QByteArray& name = {});
};
