#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class TaskItem;

// Writes the results list as an HTML table that spreadsheet programs open as a worksheet, or as
// semicolon-separated text. Both are 8-bit text with lines ended by LF CR, the items in the
// order given and the optional columns chosen by the column mask (bit n shows column n + 2 of
// the results list).
class DExportWriter {
public:
    enum class Format { Html, Csv };

    static QByteArray html(const QList<const TaskItem*>& items, quint32 columnMask);
    static QByteArray csv(const QList<const TaskItem*>& items, quint32 columnMask);
    static QByteArray build(Format format, const QList<const TaskItem*>& items, quint32 columnMask);
    // The same text in pieces, for a file written as its rows are read: the header, one row
    // appended to out per item, the end.
    static QByteArray header(Format format, quint32 columnMask);
    static void appendRow(Format format, QByteArray& out, const TaskItem& item, quint32 columnMask);
    static QByteArray footer(Format format);

    // Writes the text to a new file that then replaces the old one, so that a failure (a full
    // disk) leaves an existing file as it was. False, with the system's reason in error, when
    // the file cannot be created or written.
    static bool writeFile(const QString& path, const QByteArray& text, QString* error = nullptr);

    // The local time of a last_checked value as year-month-day hour:minute:second without
    // leading zeros ("2008-3-5 9:7:0"); none when the time cannot be converted.
    static std::optional<QString> formatTime(qint64 secondsSince1970);
};
