#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

// Reads an update file: 8-bit delimited text whose first record names the columns. Records end
// at any run of CR and LF; the separator is whichever of ";" and "," the reader meets first;
// a field that starts with a double quote runs to the closing quote; a line starting with "#"
// is a comment. Reads the file piece by piece, so its size does not matter; a field keeps at
// most kMaxFieldChars bytes and a record at most kMaxFields fields, the rest is skipped.
class DUpdateFileReader {
public:
    static constexpr int kMaxFieldChars = 4096;
    static constexpr int kMaxFields = 1024;

    DUpdateFileReader();
    ~DUpdateFileReader();
    DUpdateFileReader(const DUpdateFileReader&) = delete;
    DUpdateFileReader& operator=(const DUpdateFileReader&) = delete;

    // The largest update file read; the shipped ones are about 1 MiB.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // Opens the file, remembers its size and reads the header. False when it cannot be opened,
    // and when it is no regular file (a FIFO or a link to a device would never end) or is larger
    // than kMaxFileBytes: then refusal() says why.
    bool open(const QString& path);
    QString refusal() const { return m_refusal; }
    // The same over bytes held in memory (fuzzing and tests).
    bool openBytes(const QByteArray& bytes);
    // Reads the next record; false when the end of the file came before it.
    bool next();
    // The current record's value (trimmed; empty when absent).
    QString field(int index) const;
    // By header name, without regard to case.
    QString field(const QString& name) const;
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList& header() const { return m_header; }
    qint64 position() const { return m_consumed; }
    qint64 size() const { return m_size; }
    void close();

private:
    QString m_refusal;
    bool start(std::unique_ptr<QIODevice> device);
    // The next byte, or -1 at the end.
    int peek();
    void take() { ++m_pos, ++m_consumed; }
    bool readRecord();
    void pushField(QByteArray& field);

    std::unique_ptr<QIODevice> m_device;
    QByteArray m_chunk;
    qsizetype m_pos = 0;
    qint64 m_consumed = 0;
    qint64 m_size = 0;
    char m_separator = 0;
    bool m_eof = true;
    QStringList m_header;
    QStringList m_fields;
};
