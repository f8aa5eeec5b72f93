#include "TaskListPrinter.h"

#include "base/AnsiText.h"
#include "storage/ItemVerdict.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString tsvField(QString text) {
    // One row per line: tabs and line breaks inside a value become blanks.
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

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

// A number as QJsonDocument writes a double: whole numbers up to 2^53 without an exponent.
QByteArray jsonNumber(qint64 value) {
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
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            shown += u"\\x"_s + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

std::optional<TaskListPrinter::Format> TaskListPrinter::formatFromName(const QString& name) {
    if (name == u"tsv"_s)
        return Format::Tsv;
    if (name == u"csv"_s)
        return Format::Csv;
    if (name == u"json"_s)
        return Format::Json;
    return std::nullopt;
}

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
            m_out << u'[';
            break;
    }
}

void TaskListPrinter::write(const TaskItem& item) {
    QStringList row = values(item);
    // JSON escapes control characters by itself.
    if (m_terminal && m_format != Format::Json) {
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
        case Format::Json: {
            // The object as QJsonDocument would write it, keys in its (sorted) order, written
            // directly: a list of millions of rows is not built up as objects first.
            static const std::vector<int> keyOrder = [] {
                const QStringList& names = columnNames();
                std::vector<int> order(static_cast<size_t>(names.size()));
                std::iota(order.begin(), order.end(), 0);
                std::sort(order.begin(), order.end(),
                          [&names](int a, int b) { return names.at(a) < names.at(b); });
                return order;
            }();
            const QStringList& names = columnNames();
            QByteArray line = m_rows == 0 ? QByteArray("\n{") : QByteArray(",\n{");
            bool first = true;
            for (const int i : keyOrder) {
                if (!first)
                    line += ',';
                first = false;
                appendJsonString(line, names.at(i));
                line += ':';
                if (names.at(i) == u"last_checked"_s)
                    line += jsonNumber(item.last_checked);
                else
                    appendJsonString(line, row.at(i));
            }
            line += '}';
            m_out << QString::fromUtf8(line);
            break;
        }
    }
    ++m_rows;
}

void TaskListPrinter::end() {
    if (m_format == Format::Json)
        m_out << (m_rows == 0 ? u"]\n"_s : u"\n]\n"_s);
    m_out.flush();
}
