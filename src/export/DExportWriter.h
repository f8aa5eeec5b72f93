#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TaskItem;

// Writes the results list as an HTML table that spreadsheet programs open as a worksheet, or as
// semicolon-separated text. Both are UTF-8 (the HTML says so) with lines ended by CR LF, the
// items in the order given and the optional columns chosen by the column mask (bit n shows
// column n + 2 of the results list).
class DExportWriter {
public:
    enum class Format { Html, Csv };

    // The format a file name asks for by its extension (.csv; .xls, .htm, .html); none for any
    // other name.
    static std::optional<Format> formatForPath(const QString& path);

    static QByteArray html(const QList<const TaskItem*>& items, quint32 columnMask);
    static QByteArray csv(const QList<const TaskItem*>& items, quint32 columnMask);
    static QByteArray build(Format format, const QList<const TaskItem*>& items, quint32 columnMask);
    // The same text in pieces, for a file written as its rows are read: the header, one row
    // appended to out per item, the end.
    static QByteArray header(Format format, quint32 columnMask);
    static void appendRow(Format format, QByteArray& out, const TaskItem& item, quint32 columnMask);
    static QByteArray footer(Format format);

    // Writes the text to a new file that then replaces the old one, so that a failure (a full
    // disk) leaves an existing file as it was. A device, a pipe or an open descriptor
    // (/dev/stdout, /dev/fd/N) is written in place, so a redirection stays what the shell made
    // it. False, with the system's reason in error, when the file cannot be created or written,
    // or when it is one of the refused files (the program's own).
    static bool writeFile(const QString& path, const QByteArray& text, QString* error = nullptr,
                          const QStringList& refused = {});
    // The program's own files beside its database and settings, which an export never replaces.
    // True, with the reason in error, when path is one of the refused files.
    static bool isRefused(const QString& path, const QStringList& refused, QString* error);
    // The descriptor a path names when it is one of the process's own (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N); -1 otherwise.
    static int descriptorOf(const QString& path);
    static QStringList ownFiles(const QString& databasePath, const QString& settingsPath);

    // The local time of a last_checked value as year-month-day hour:minute:second without
    // leading zeros ("2008-3-5 9:7:0"); none when the time cannot be converted.
    static std::optional<QString> formatTime(qint64 secondsSince1970);
};
