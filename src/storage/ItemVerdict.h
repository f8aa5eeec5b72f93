#pragma once

#include "TaskItem.h"

#include <QString>

// What a row shows of an item's verdict. Every view decides it here (the results list, its cell
// clicks, the details pane, the command line's list and the export), so that a name reads the
// same everywhere and "Not Registered" is shown only where an answer said so.
struct ItemVerdict {
    enum class Kind {
        NotChecked,
        Registered,
        Free,
        CheckAgain,
    };

    Kind kind = Kind::NotChecked;
    TaskOutcome outcome = TaskOutcome::Unknown;
    // "Registered", "Not Registered", "Check again", or empty when never checked.
    QString availability;
    // Why to check again, what failed, or a remark on the verdict ("confirmed by DNS").
    QString reason;

    bool checked() const { return kind != Kind::NotChecked; }
    bool isFree() const { return kind == Kind::Free; }
    bool isRegistered() const { return kind == Kind::Registered; }
    bool checkAgain() const { return kind == Kind::CheckAgain; }

    static ItemVerdict of(const TaskItem& item);
    // The outcome a stored number stands for; an unknown number reads as Unknown.
    static TaskOutcome outcomeFrom(qint32 stored);
};
