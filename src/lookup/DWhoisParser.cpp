/*
 * Turns a WHOIS answer into an item's stored state. Each Parse form asks DVerdictEngine::judge for
 * a WhoisVerdict and passes it to Apply, which writes the answer, the check time, the registered
 * flag, the doubtful mark and the outcome into the item. For a registered name it also copies the
 * status and every non-empty record field. The form without a server judges the answer alone and
 * puts the item's doubtful mark back as it was. IsDoubtful judges without touching any item.
 */
#include "DWhoisParser.h"

#include "DVerdictEngine.h"
#include "storage/TaskItem.h"

#include <QDateTime>

void DWhoisParser::Apply(const WhoisVerdict& verdict, const QByteArray& answer, TaskItem& item) {
    TaskItemResults& results = item.mutableResults();
    results.raw_data = answer;
    item.last_checked = QDateTime::currentSecsSinceEpoch();
    // Only Registered gives 1; NotRegistered and Doubtful both store 0.
    item.is_registered = verdict.outcome == WhoisVerdict::Registered ? 1 : 0;
    if (verdict.outcome == WhoisVerdict::Doubtful)
        item.check_flags |= DOUBTFUL_MARK;
    else
        item.check_flags &= ~static_cast<quint32>(DOUBTFUL_MARK);
    // Registered and NotRegistered clear any reason left from an earlier check, so only a
    // CheckAgain outcome carries the engine's reason.
    switch (verdict.outcome) {
        case WhoisVerdict::Registered:
            results.outcome = TaskOutcome::Registered;
            results.outcome_reason.clear();
            break;
        case WhoisVerdict::NotRegistered:
            results.outcome = TaskOutcome::NotRegistered;
            results.outcome_reason.clear();
            break;
        case WhoisVerdict::Doubtful:
            results.outcome = TaskOutcome::CheckAgain;
            results.outcome_reason = verdict.reason;
            break;
    }
    // A free or doubtful answer leaves status and record fields from an earlier check as they
    // were.
    if (verdict.outcome != WhoisVerdict::Registered)
        return;
    // A record replaces the status; other fields change only when the answer names them.
    results.status = verdict.status;
    // A record that names a registrar but no expiry date replaces registrar and keeps the stored
    // date_expire.
    const auto take = [](QByteArray& field, const QByteArray& value) {
        if (!value.isEmpty())
            field = value;
    };
    take(results.registrar, verdict.registrar);
    take(results.whois_server, verdict.whois_server);
    take(results.referal_url, verdict.referal_url);
    take(results.date_update, verdict.date_update);
    take(results.date_create, verdict.date_create);
    take(results.date_expire, verdict.date_expire);
}

void DWhoisParser::Parse(const QByteArray& answer, const QByteArray& server, TaskItem& item) {
    Apply(DVerdictEngine::judge(answer, server, item.query_name()), answer, item);
}

void DWhoisParser::Parse(const QByteArray& answer, TaskItem& item) {
    // Saved before Apply sets or clears the mark: if it was clear and the answer is doubtful,
    // Apply sets it and the next step clears it again.
    const quint32 doubtful = item.check_flags & DOUBTFUL_MARK;
    Apply(DVerdictEngine::judge(answer), answer, item);
    // This form leaves the doubtful mark to the caller.
    item.check_flags = (item.check_flags & ~static_cast<quint32>(DOUBTFUL_MARK)) | doubtful;
}

bool DWhoisParser::IsDoubtful(const QByteArray& answer) {
    return DVerdictEngine::judge(answer).outcome == WhoisVerdict::Doubtful;
}
