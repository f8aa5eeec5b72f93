#pragma once

#include <QByteArray>

class TaskItem;
struct WhoisVerdict;

// Reads a WHOIS answer (or one of the two answers of the DNS-only check) into an item, with
// the verdict of DVerdictEngine.
class DWhoisParser {
public:
    // Sets raw_data, is_registered, last_checked and, for a registered name, the fields the
    // record names (a field the answer does not name keeps its value).
    static void Parse(const QByteArray& answer, TaskItem& item);
    // The same for an answer of the given server, and sets or clears the item's doubtful mark.
    static void Parse(const QByteArray& answer, const QByteArray& server, TaskItem& item);
    // Whether an answer is neither a record nor a known no-match answer.
    static bool IsDoubtful(const QByteArray& answer);

    // Applies a verdict to an item (what Parse does after judging).
    static void Apply(const WhoisVerdict& verdict, const QByteArray& answer, TaskItem& item);
};
