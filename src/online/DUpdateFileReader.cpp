/*
 * Reads delimited 8-bit records from a file or from bytes in memory through one QIODevice, 64 KiB
 * at a time. start() resets the state and reads the first record as the header; next() then reads
 * one record at a time into m_fields, which field() looks up by index or by header name. peek()
 * refills the chunk when it is used up, and take() moves both the chunk position and m_consumed,
 * which position() reports against size(). The separator found first stays for the whole source,
 * since only close() clears it.
 */
#include "DUpdateFileReader.h"

#include "base/AnsiText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kChunk = 64 * 1024;

bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}

// Strips spaces, tabs, CR and LF at both ends before the 8-bit to text conversion; an all-blank
// field gives an empty string.
QString trimmed(const QByteArray& bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(bytes[begin]))
        ++begin;
    while (end > begin && blank(bytes[end - 1]))
        --end;
    QString out;
    Ansi::toWide(bytes.sliced(begin, end - begin), out);
    return out;
}

}  // namespace

DUpdateFileReader::DUpdateFileReader() = default;
DUpdateFileReader::~DUpdateFileReader() = default;

bool DUpdateFileReader::open(const QString& path) {
    m_refusal.clear();
    const QFileInfo info(path);
    // A missing path gives false with no refusal. A dangling link goes on to the next check and is
    // refused as not a regular file.
    if (!info.exists() && !info.isSymLink())
        return false;
    if (!info.isFile()) {
        m_refusal = u"not a regular file"_s;
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        m_refusal = u"larger than 64 MiB"_s;
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    return start(std::move(file));
}

bool DUpdateFileReader::openBytes(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return start(std::move(buffer));
}

bool DUpdateFileReader::start(std::unique_ptr<QIODevice> device) {
    // Closing first resets the separator, the position and the end flag for each new source.
    close();
    m_device = std::move(device);
    m_size = m_device->size();
    m_eof = false;
    m_header.clear();
    // An empty source, or one holding only comments, leaves the header empty but still counts as
    // opened.
    if (readRecord())
        m_header = m_fields;
    // The header is cleared from the current record, so field() gives nothing until next() reads a
    // record.
    m_fields.clear();
    return true;
}

void DUpdateFileReader::close() {
    m_device.reset();
    m_chunk.clear();
    m_pos = 0;
    m_consumed = 0;
    m_size = 0;
    m_separator = 0;
    m_eof = true;
    m_fields.clear();
}

int DUpdateFileReader::peek() {
    if (m_pos >= m_chunk.size()) {
        if (m_eof || !m_device)
            return -1;
        m_chunk = m_device->read(kChunk);
        m_pos = 0;
        if (m_chunk.isEmpty()) {
            m_eof = true;
            return -1;
        }
    }
    // The byte is returned as 0 to 255, so a 0xFF byte cannot be taken for the -1 end value. Once
    // a read comes back empty, the end flag stays set.
    return static_cast<unsigned char>(m_chunk[m_pos]);
}

bool DUpdateFileReader::next() {
    return readRecord();
}

void DUpdateFileReader::pushField(QByteArray& field) {
    // Fields past kMaxFields are read and consumed but not kept.
    if (m_fields.size() < kMaxFields)
        m_fields.append(trimmed(field));
    field.clear();
}

bool DUpdateFileReader::readRecord() {
    m_fields.clear();
    // Record ends and comment lines before the record.
    for (;;) {
        const int c = peek();
        if (c < 0)
            return false;
        if (isLineEnd(c)) {
            take();
            continue;
        }
        // A comment is recognized only as the first byte of a line; a line that starts with blanks
        // before "#" is read as a record.
        if (c == '#') {
            while (peek() >= 0 && !isLineEnd(peek()))
                take();
            continue;
        }
        break;
    }
    QByteArray field;
    auto append = [&](int c) {
        if (field.size() < kMaxFieldChars)
            field.append(static_cast<char>(c));
    };
    // The first ";" or "," met outside quotes fixes the separator, and the other one is plain text
    // from then on. With the header "a;b,c", the fields are "a" and "b,c".
    auto isSeparator = [&](int c) {
        if (m_separator)
            return c == m_separator;
        if (c == ';' || c == ',') {
            m_separator = static_cast<char>(c);
            return true;
        }
        return false;
    };
    for (;;) {
        // Blanks before a field.
        while (peek() == ' ')
            take();
        int c = peek();
        // A quote ends the quoted part, and a line end does too. Text after the closing quote, up
        // to the separator, joins the same field, so "a"b;c gives "ab" and "c".
        if (c == '"') {
            take();
            while ((c = peek()) >= 0 && c != '"' && !isLineEnd(c)) {
                append(c);
                take();
            }
            if (c == '"')
                take();
        }
        while ((c = peek()) >= 0 && !isLineEnd(c)) {
            take();
            if (isSeparator(c))
                break;
            append(c);
        }
        // An empty field is still stored, so "a;" followed by a line end gives two fields, "a" and
        // an empty one.
        pushField(field);
        if (c < 0)
            return true;
        if (isLineEnd(c)) {
            // A whole run of CR and LF is consumed, so blank lines never form empty records.
            while (isLineEnd(peek()))
                take();
            return true;
        }
    }
}

QString DUpdateFileReader::field(int index) const {
    return index >= 0 && index < m_fields.size() ? m_fields.at(index) : QString();
}

QString DUpdateFileReader::field(const QString& name) const {
    for (qsizetype i = 0; i < m_header.size(); ++i) {
        // With duplicate header names the first match wins; a header column past the record's last
        // field gives an empty string.
        if (m_header.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return field(static_cast<int>(i));
    }
    return {};
}
