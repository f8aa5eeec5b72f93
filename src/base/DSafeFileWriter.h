#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Replaces a file as a whole, its bytes written piece by piece: they go to a temporary file
// beside it, which commit flushes to the disk and only then renames over the old one. A writer
// destroyed without a commit, or any failure (a full disk, a read-only folder), leaves the old
// file as it was; reason names the cause in the system's words.
class DSafeFileWriter {
public:
    explicit DSafeFileWriter(const QString& path);
    ~DSafeFileWriter();
    DSafeFileWriter(const DSafeFileWriter&) = delete;
    DSafeFileWriter& operator=(const DSafeFileWriter&) = delete;

    bool open(QString* reason = nullptr);
    bool write(const char* data, qint64 size, QString* reason = nullptr);
    bool write(const QByteArray& bytes, QString* reason = nullptr) {
        return write(bytes.constData(), bytes.size(), reason);
    }
    bool commit(QString* reason = nullptr);

private:
    QSaveFile m_file;
    bool m_open = false;
};
