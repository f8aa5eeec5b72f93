#pragma once

#include "storage/TaskItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// Writes task items as the "list" command shows them (the "lookup" command ends with the same
// output): TSV with a header line, CSV (RFC 4180, with a header line) or a JSON array.
class TaskListPrinter {
public:
    enum class Format { Tsv, Csv, Json };

    static std::optional<Format> formatFromName(const QString& name);
    static const QStringList& columnNames();
    // "Registered", "Not Registered", "Check again" for a doubtful answer, or empty when the
    // item was never checked.
    static QString availability(const TaskItem& item);
    // The row's values in column order.
    static QStringList values(const TaskItem& item);
    // The text with every control character (ESC, BEL, ...) shown as \xNN, so that a stored
    // value cannot act on the terminal it is printed to.
    static QString visible(const QString& text);

    TaskListPrinter(QTextStream& out, Format format);
    // Output to a terminal shows control characters as \xNN, never raw.
    void setTerminal(bool terminal) { m_terminal = terminal; }
    void begin();
    void write(const TaskItem& item);
    void end();

private:
    // A JSON row is written as UTF-8 into the buffer, which goes out in pieces of this size.
    static constexpr qsizetype kFlushAt = 256 * 1024;

    void writeJson(const TaskItem& item);
    void flushJson();

    QTextStream& m_out;
    QByteArray m_buffer;
    Format m_format;
    int m_rows = 0;
    bool m_terminal = false;
};
