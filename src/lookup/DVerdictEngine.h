#pragma once

#include <QByteArray>

// What one WHOIS answer says about a name.
struct WhoisVerdict {
    enum Outcome { Registered, NotRegistered, Doubtful };
    Outcome outcome = Doubtful;
    QByteArray registrar, whois_server, referal_url, status, date_update, date_create, date_expire;
    // The wait a throttling server names ("go away for 13 Seconds"), else -1.
    int retryAfterSeconds = -1;
    // Why the answer is doubtful, the name reserved or free (the line that said so).
    QByteArray reason;
};

// Judges WHOIS answers. Not Registered only on positive evidence (a known no-match phrase or a
// free status); Registered when the answer holds a record or says the name is reserved;
// everything else (throttling, refusals, errors, unknown texts, empty answers) is Doubtful.
// Pure and reentrant: usable from any thread.
class DVerdictEngine {
public:
    // server: the host the answer came from (phrases of one server apply only to its answers).
    static WhoisVerdict judge(const QByteArray& answer, const QByteArray& server = {});
};
