#include "TaskListPrinter.h"

#include "base/AnsiText.h"
#include "storage/ItemVerdict.h"

#include <QJsonDocument>
#include <QJsonObject>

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
            QJsonObject object;
            const QStringList& names = columnNames();
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names.at(i) == u"last_checked"_s)
                    object.insert(names.at(i), static_cast<double>(item.last_checked));
                else
                    object.insert(names.at(i), row.at(i));
            }
            m_out << (m_rows == 0 ? u"\n"_s : u",\n"_s)
                  << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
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
