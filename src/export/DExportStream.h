#pragma once

#include "DExportWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class DSafeFileWriter;

// Writes an export file as its rows come, byte for byte what DExportWriter::build gives for the
// same rows, holding no more than a small buffer: a regular file goes through a temporary file
// that replaces it only at finish, so a failure leaves an existing file as it was; a device or a
// pipe (/dev/stdout) is written in place.
class DExportStream {
public:
    DExportStream(DExportWriter::Format format, quint32 columnMask);
    ~DExportStream();
    DExportStream(const DExportStream&) = delete;
    DExportStream& operator=(const DExportStream&) = delete;

    // Opens the file and writes the header; false, with the system's reason in error, when the
    // file cannot be created or written, or is one of the refused files.
    bool open(const QString& path, QString* error = nullptr, const QStringList& refused = {});
    // Appends a row; false once a write has failed (finish then names the reason).
    bool write(const TaskItem& item);
    // Writes the end and puts the file in place.
    bool finish(QString* error = nullptr);

private:
    bool flush();

    DExportWriter::Format m_format;
    quint32 m_columnMask;
    QByteArray m_buffer;
    std::unique_ptr<DSafeFileWriter> m_safe;
    std::unique_ptr<QFile> m_inPlace;
    QString m_error;
    bool m_failed = false;
};
