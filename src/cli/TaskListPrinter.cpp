/*
 * Formats task items as TSV, CSV or a JSON array. Callers call begin once, write once per item and
 * end once. TSV and CSV rows go straight to the text stream. JSON rows are built as UTF-8 bytes in
 * m_buffer, which is written out once it reaches kFlushAt and again at end. The JSON writer
 * reproduces QJsonDocument's output by hand: keys in sorted order, strings escaped the same way
 * and numbers written as doubles. Static helpers supply the column names, a row's values and a
 * form of any text that cannot act on a terminal.
 */
#include "TaskListPrinter.h"

#include "base/AnsiText.h"
#include "storage/ItemVerdict.h"

#include <QFileDevice>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Takes the text by value and blanks it in place, so the caller's string is left unchanged.
QString tsvField(QString text) {
    // One row per line: tabs and line breaks inside a value become blanks.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// Quotes only when needed and doubles inner quotes, so a"b,c becomes "a""b,c" while plain text
// passes through unchanged.
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

// A JSON string as QJsonDocument writes it: quotes, backslashes and control characters escaped,
// the rest in UTF-8 (a lone surrogate as \uXXXX).
void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        // Printable ASCII other than the quote and the backslash is copied as a single byte.
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                out += static_cast<char>(u);
                continue;
            }
            out += '\\';
            switch (u) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case 0x8:
                    out += 'b';
                    break;
                case 0xc:
                    out += 'f';
                    break;
                case 0xa:
                    out += 'n';
                    break;
                case 0xd:
                    out += 'r';
                    break;
                case 0x9:
                    out += 't';
                    break;
                default:
                    out += "u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xf];
                    break;
            }
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t code = QChar::surrogateToUcs4(u, *src++);
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(u >> shift) & 0xf];
        } else if (u < 0x800) {
            out += static_cast<char>(0xc0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

// A stored 8-bit text as a JSON string. Text of plain printable ASCII (nearly every stored value)
// is copied as it is; anything else is read through the code page first.
void appendJsonBytes(QByteArray& out, const QByteArray& text) {
    // A single byte that needs escaping or is not ASCII sends the whole text through Ansi::toWide
    // and appendJsonString. Otherwise the bytes are copied between quotes untouched.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') {
            appendJsonString(out, Ansi::toWide(text));
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

// A number as QJsonDocument writes a double: whole numbers up to 2^53 without an exponent.
QByteArray jsonNumber(qint64 value) {
    // The value is rounded through a double as JSON would round it; 2^53+1 prints as
    // 9007199254740992. Beyond 2^53 the shortest double form is used, which may carry an exponent.
    const auto d = static_cast<double>(value);
    if (std::abs(d) <= 9007199254740992.0)
        return QByteArray::number(static_cast<qint64>(d));
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

// A control character from a name or a server's answer would act on the terminal.
QString TaskListPrinter::visible(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls, DEL and the C1 range become \xNN in upper-case hex; ESC becomes \x1B. Every
        // other character is kept.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            shown += u"\\x"_s + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

// Only the exact lower-case names are accepted; "TSV" gives no format.
std::optional<TaskListPrinter::Format> TaskListPrinter::formatFromName(const QString& name) {
    if (name == u"tsv"_s)
        return Format::Tsv;
    if (name == u"csv"_s)
        return Format::Csv;
    if (name == u"json"_s)
        return Format::Json;
    return std::nullopt;
}

// The order here is the order of values() and of the stored[] array in writeJson; a change must be
// made in all three.
const QStringList& TaskListPrinter::columnNames() {
    static const QStringList names = {
        u"domain_name"_s,    u"gui_name"_s,       u"availability"_s, u"registrar"_s,
        u"whois_server"_s,   u"referal_url"_s,    u"status"_s,       u"date_update"_s,
        u"date_create"_s,    u"date_expire"_s,    u"rank_google"_s,  u"rank_alexa"_s,
        u"rank_altavista"_s, u"rank_alltheweb"_s, u"last_checked"_s,
    };
    return names;
}

QString TaskListPrinter::availability(const TaskItem& item) {
    return ItemVerdict::of(item).availability;
}

QStringList TaskListPrinter::values(const TaskItem& item) {
    const TaskItemResults& r = item.results();
    return {
        Ansi::toWide(item.storedName()),
        item.gui_name,
        availability(item),
        Ansi::toWide(r.registrar),
        Ansi::toWide(r.whois_server),
        Ansi::toWide(r.referal_url),
        Ansi::toWide(r.status),
        Ansi::toWide(r.date_update),
        Ansi::toWide(r.date_create),
        Ansi::toWide(r.date_expire),
        Ansi::toWide(r.rank_google),
        Ansi::toWide(r.rank_alexa),
        Ansi::toWide(r.rank_altavista),
        Ansi::toWide(r.rank_alltheweb),
        QString::number(item.last_checked),
    };
}

TaskListPrinter::TaskListPrinter(QTextStream& out, Format format) : m_out(out), m_format(format) {}

// Resets the row count. For JSON, only the opening bracket is buffered and nothing reaches the
// stream yet.
void TaskListPrinter::begin() {
    m_rows = 0;
    switch (m_format) {
        case Format::Tsv:
            m_out << columnNames().join(u'\t') << u'\n';
            break;
        case Format::Csv:
            m_out << columnNames().join(u',') << u'\n';
            break;
        case Format::Json:
            m_buffer = "[";
            break;
    }
}

void TaskListPrinter::write(const TaskItem& item) {
    // JSON escapes control characters by itself.
    if (m_format == Format::Json) {
        writeJson(item);
        return;
    }
    QStringList row = values(item);
    // Terminal escaping runs before the field cleanup, so on a terminal a tab shows as \x09
    // instead of a blank.
    if (m_terminal) {
        for (QString& v : row)
            v = visible(v);
    }
    switch (m_format) {
        case Format::Tsv:
            for (QString& v : row)
                v = tsvField(v);
            m_out << row.join(u'\t') << u'\n';
            break;
        case Format::Csv:
            for (QString& v : row)
                v = csvField(v);
            m_out << row.join(u',') << u'\n';
            break;
        case Format::Json:
            break;  // written above
    }
    ++m_rows;
}

void TaskListPrinter::writeJson(const TaskItem& item) {
    // The keys in QJsonDocument's (sorted) order, each with its quote and colon.
    struct Key {
        int column;
        QByteArray text;
    };
    // Built once: each key is escaped and given its colon in advance, then sorted by column name
    // to match QJsonDocument's key order.
    static const std::vector<Key> keys = [] {
        const QStringList& names = columnNames();
        std::vector<Key> sorted;
        for (int i = 0; i < names.size(); ++i) {
            QByteArray text;
            appendJsonString(text, names.at(i));
            text += ':';
            sorted.push_back({i, text});
        }
        std::sort(sorted.begin(), sorted.end(), [&names](const Key& a, const Key& b) {
            return names.at(a.column) < names.at(b.column);
        });
        return sorted;
    }();
    const TaskItemResults& r = item.results();
    // The stored texts by column; the others are written below.
    const QByteArray* const stored[] = {
        &item.storedName(), nullptr,       nullptr,           &r.registrar,      &r.whois_server,
        &r.referal_url,     &r.status,     &r.date_update,    &r.date_create,    &r.date_expire,
        &r.rank_google,     &r.rank_alexa, &r.rank_altavista, &r.rank_alltheweb, nullptr,
    };
    // Keeps the array tied to the fifteen column names.
    static_assert(std::size(stored) == 15);
    QByteArray& line = m_buffer;
    // The comma goes before each row after the first, so the output reads "[\n{...},\n{...}\n]\n".
    line += m_rows == 0 ? "\n{" : ",\n{";
    bool first = true;
    for (const Key& key : keys) {
        if (!first)
            line += ',';
        first = false;
        line += key.text;
        switch (key.column) {
            case 1:
                appendJsonString(line, item.gui_name);
                break;
            case 2:
                appendJsonString(line, availability(item));
                break;
            case 14:
                line += jsonNumber(item.last_checked);
                break;
            default:
                appendJsonBytes(line, *stored[key.column]);
                break;
        }
    }
    line += '}';
    ++m_rows;
    // The buffer is flushed at 256 KiB, so a long JSON list never waits in memory as a whole.
    if (line.size() >= kFlushAt)
        flushJson();
}

void TaskListPrinter::flushJson() {
    if (m_buffer.isEmpty())
        return;
    // The rows are UTF-8 already: written to the stream's device as they are, without a trip
    // through UTF-16 and back. A stream on a string takes them as text.
    if (QIODevice* device = m_out.device()) {
        // Pending stream text must leave first, or the raw bytes would overtake it. A short write
        // marks the stream failed.
        m_out.flush();
        if (device->write(m_buffer) != m_buffer.size())
            m_out.setStatus(QTextStream::WriteFailed);
    } else {
        // A stream with no device writes to a string and takes the bytes as decoded text.
        m_out << QString::fromUtf8(m_buffer);
    }
    // Resizing to zero keeps the allocation for the next rows.
    m_buffer.resize(0);
}

void TaskListPrinter::end() {
    if (m_format == Format::Json) {
        // An empty list ends as "[]\n".
        m_buffer += m_rows == 0 ? "]\n" : "\n]\n";
        flushJson();
        // A file's own buffer is where a full disk shows.
        auto* file = qobject_cast<QFileDevice*>(m_out.device());
        if (file && !file->flush())
            m_out.setStatus(QTextStream::WriteFailed);
    }
    m_out.flush();
}
