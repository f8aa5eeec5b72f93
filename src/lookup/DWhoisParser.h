#pragma once

#include <QByteArray>

class TaskItem;

// Reads a WHOIS answer (or one of the two answers of the DNS-only check) into an item.
class DWhoisParser {
public:
    // Sets raw_data, is_registered, last_checked and the fields the record names. Returns 1.
    static int Parse(const QByteArray& answer, TaskItem& item);
    // Whether a "not registered" answer may be a refusal rather than a real answer.
    static bool IsDoubtful(const QByteArray& answer);
};
