/*
 * Turns a stored item into the verdict every view shows. outcomeFrom() checks a stored outcome
 * number, and of() picks a kind from the item's outcome, falling back to its flags, and then the
 * label from that kind.
 */
#include "ItemVerdict.h"

#include "base/AnsiText.h"

using namespace Qt::StringLiterals;

// Only the five listed values pass through unchanged; every other number, including Unknown's own,
// gives Unknown.
TaskOutcome ItemVerdict::outcomeFrom(qint32 stored) {
    switch (stored) {
        case static_cast<qint32>(TaskOutcome::Registered):
        case static_cast<qint32>(TaskOutcome::NotRegistered):
        case static_cast<qint32>(TaskOutcome::NotRegisteredConfirmed):
        case static_cast<qint32>(TaskOutcome::CheckAgain):
        case static_cast<qint32>(TaskOutcome::Failed):
            return static_cast<TaskOutcome>(stored);
        default:
            return TaskOutcome::Unknown;
    }
}

ItemVerdict ItemVerdict::of(const TaskItem& item) {
    ItemVerdict v;
    // An item never checked keeps the defaults: NotChecked, an Unknown outcome, and empty
    // availability and reason.
    if (item.last_checked == 0)
        return v;
    const TaskItemResults& r = item.results();
    v.outcome = r.outcome;
    v.reason = Ansi::toWide(r.outcome_reason);
    switch (r.outcome) {
        case TaskOutcome::Registered:
            v.kind = Kind::Registered;
            break;
        case TaskOutcome::NotRegistered:
        case TaskOutcome::NotRegisteredConfirmed:
            v.kind = Kind::Free;
            break;
        case TaskOutcome::CheckAgain:
        case TaskOutcome::Failed:
            v.kind = Kind::CheckAgain;
            break;
        case TaskOutcome::Unknown:
            // A row stored before outcomes were kept, or a doubtful answer this process has in
            // memory only.
            if (item.check_flags & DOUBTFUL_MARK)
                v.kind = Kind::CheckAgain;
            else
                v.kind = item.is_registered != 0 ? Kind::Registered : Kind::Free;
            break;
    }
    // The label follows the kind rather than the outcome, so a confirmed free answer and a plain
    // one both read "Not Registered", and a failure reads "Check again".
    switch (v.kind) {
        case Kind::NotChecked:
            break;
        case Kind::Registered:
            v.availability = u"Registered"_s;
            break;
        case Kind::Free:
            v.availability = u"Not Registered"_s;
            break;
        case Kind::CheckAgain:
            v.availability = u"Check again"_s;
            break;
    }
    return v;
}
