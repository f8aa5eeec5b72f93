#pragma once

#include <QByteArray>

class TaskItem;

// Reads a rank service's answer into the item's field of its first pending rank stage (Google,
// Alexa, AltaVista, AllTheWeb).
class DRankParser {
public:
    // 1 when a rank was set; 0, with nothing changed, when no rank stage is pending.
    static int Parse(TaskItem& item, const QByteArray& answer);

    // The decimal digits at the start of the text; 0 when it starts with none.
    static qint64 LeadingNumber(QByteArrayView text);
};
