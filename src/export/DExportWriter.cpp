#include "DExportWriter.h"

#include "storage/ItemVerdict.h"
#include "storage/TaskItem.h"

#include "base/DSafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <array>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// CR LF, the line end spreadsheet programs and RFC 4180 readers expect.
constexpr char kEol[] = "\r\n";

// The optional columns in their order, with the field each shows.
struct OptionalColumn {
    const char* title;
    QByteArray TaskItemResults::*field;
    bool rank;
};

const std::array<OptionalColumn, 11> kOptionalColumns = {{
    {"Registrar", &TaskItemResults::registrar, false},
    {"Whois server", &TaskItemResults::whois_server, false},
    {"Referal URL", &TaskItemResults::referal_url, false},
    {"Whois Status", &TaskItemResults::status, false},
    {"Update", &TaskItemResults::date_update, false},
    {"Create", &TaskItemResults::date_create, false},
    {"Expire", &TaskItemResults::date_expire, false},
    {"Google rank", &TaskItemResults::rank_google, true},
    {"Alexa Rank", &TaskItemResults::rank_alexa, true},
    {"Altavista Rank", &TaskItemResults::rank_altavista, true},
    {"AllTheWeb Rank", &TaskItemResults::rank_alltheweb, true},
}};

bool isShown(quint32 mask, size_t column) {
    return (mask & (1u << column)) != 0;
}

QList<QByteArray> titles(quint32 mask) {
    QList<QByteArray> result{"Domain", "Availability"};
    for (size_t i = 0; i < kOptionalColumns.size(); ++i) {
        if (isShown(mask, i)) {
            result.append(kOptionalColumns[i].title);
        }
    }
    result.append("Last updated");
    return result;
}

bool isCheckedAndRegistered(const TaskItem& item) {
    return ItemVerdict::of(item).isRegistered();
}

// Both files are UTF-8, as the HTML declares. Item fields hold the bytes a server sent; those
// that are not UTF-8 (a registry answering in Latin-1) are written with replacement characters,
// so the file stays valid in the encoding it names.
QByteArray utf8(const QByteArray& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(text).toUtf8();
    }
    return text;
}

QByteArray availability(const TaskItem& item) {
    return ItemVerdict::of(item).availability.toUtf8();
}

// A checked, registered item has a value in every optional column, an empty field included;
// any other item has none.
std::optional<QByteArray> optionalValue(const TaskItem& item, const OptionalColumn& column) {
    if (!isCheckedAndRegistered(item)) {
        return std::nullopt;
    }
    return utf8(item.results().*(column.field));
}

// The Last updated cell: a time, the words "Not checked yet", or none when the time cannot be
// converted.
struct LastUpdated {
    bool present = true;
    bool isTime = false;
    QByteArray text;
};

// Every checked item shows when it was checked, as the results list does.
LastUpdated lastUpdated(const TaskItem& item) {
    if (!ItemVerdict::of(item).checked()) {
        return {true, false, "Not checked yet"};
    }
    const std::optional<QString> time = DExportWriter::formatTime(item.last_checked);
    if (!time) {
        return {false, false, {}};
    }
    return {true, true, time->toUtf8()};
}

// Cell texts come from WHOIS servers and other outside sources: markup in them must stay text
// when the file is opened in a browser.
void appendHtmlEscaped(QByteArray& out, const QByteArray& value) {
    for (const char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

// A spreadsheet reads a cell that starts with =, +, -, @, a tab or a carriage return as a
// formula; a server's text ("=HYPERLINK(...)") gets a leading quote so that it stays text.
bool needsFormulaGuard(const QByteArray& value) {
    return !value.isEmpty() && QByteArrayView("=+-@\t\r").contains(value.front());
}

QByteArray formulaGuarded(const QByteArray& value) {
    return needsFormulaGuard(value) ? '\'' + value : value;
}

QByteArray csvQuoted(const QByteArray& value) {
    QByteArray quoted = formulaGuarded(value);
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

void htmlCell(QByteArray& out, const std::optional<QByteArray>& value) {
    if (!value) {
        out += " <td> </td> ";
    } else {
        out += " <td> ";
        if (needsFormulaGuard(*value))
            out += '\'';
        appendHtmlEscaped(out, *value);
        out += " </td>";
    }
}

std::optional<QByteArray> valueUnlessEmpty(const QByteArray& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QByteArray>(text);
}

}  // namespace

std::optional<QString> DExportWriter::formatTime(qint64 secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return std::nullopt;
    }
    return QString::asprintf("%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

QByteArray DExportWriter::header(Format format, quint32 columnMask) {
    QByteArray out;
    if (format == Format::Csv) {
        // As many fields as each row holds: the last title has no separator after it.
        out += titles(columnMask).join(';');
        out += kEol;
        return out;
    }
    for (const char* line : {
             R"(<html xmlns:v="urn:schemas-microsoft-com:vml")",
             R"(xmlns:o="urn:schemas-microsoft-com:office:office")",
             R"(xmlns:x="urn:schemas-microsoft-com:office:excel")",
             R"(xmlns="http://www.w3.org/TR/REC-html40">)",
             "<head>",
             R"(<meta http-equiv=Content-Type content="text/html; charset=utf-8">)",
             "<meta name=ProgId content=Excel.Sheet>",
             R"(<meta name=Generator content="Microsoft Excel">)",
             "</head>",
             R"(<body style="border:.5pt solid silver;">)",
             "<table border=1 cellpadding=0 cellspacing=0 style='border-collapse: collapse; "
             "table-layout: fixed;'>",
         }) {
        out += line;
        out += kEol;
    }

    out += "<tr>";
    for (const QByteArray& title : titles(columnMask)) {
        out += " <td bgcolor=LightGrey align=center> " + title + " </td>";
    }
    out += "</tr>";
    out += kEol;
    return out;
}

void DExportWriter::appendRow(Format format, QByteArray& out, const TaskItem& item,
                              quint32 columnMask) {
    if (format == Format::Html) {
        out += "<tr>";
        htmlCell(out, valueUnlessEmpty(utf8(item.domain_name)));
        htmlCell(out, valueUnlessEmpty(availability(item)));
        for (size_t i = 0; i < kOptionalColumns.size(); ++i) {
            if (isShown(columnMask, i)) {
                htmlCell(out, optionalValue(item, kOptionalColumns[i]));
            }
        }
        const LastUpdated last = lastUpdated(item);
        if (last.present) {
            out += " <td> " + last.text + (last.isTime ? "  </td> " : " </td> ");
        }
        out += "</tr>";
        out += kEol;
        return;
    }

    out += csvQuoted(utf8(item.domain_name)) + ';';
    const QByteArray avail = availability(item);
    out += avail.isEmpty() ? QByteArray(";") : csvQuoted(avail) + ';';
    for (size_t i = 0; i < kOptionalColumns.size(); ++i) {
        if (!isShown(columnMask, i)) {
            continue;
        }
        const std::optional<QByteArray> value = optionalValue(item, kOptionalColumns[i]);
        if (!value || kOptionalColumns[i].rank) {
            out += value.value_or(QByteArray()) + ';';
        } else {
            out += csvQuoted(*value) + ';';
        }
    }
    const LastUpdated last = lastUpdated(item);
    if (last.present) {
        out += last.isTime ? '"' + last.text + '"' : last.text;
    }
    out += kEol;
}

QByteArray DExportWriter::footer(Format format) {
    if (format != Format::Html)
        return {};
    return QByteArray("</table>") + kEol + "</body>" + kEol + "</html>" + kEol;
}

std::optional<DExportWriter::Format> DExportWriter::formatForPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv"_s)
        return Format::Csv;
    if (suffix == u"xls"_s || suffix == u"htm"_s || suffix == u"html"_s)
        return Format::Html;
    return std::nullopt;
}

QByteArray DExportWriter::html(const QList<const TaskItem*>& items, quint32 columnMask) {
    return build(Format::Html, items, columnMask);
}

QByteArray DExportWriter::csv(const QList<const TaskItem*>& items, quint32 columnMask) {
    return build(Format::Csv, items, columnMask);
}

QByteArray DExportWriter::build(Format format, const QList<const TaskItem*>& items,
                                quint32 columnMask) {
    QByteArray out = header(format, columnMask);
    for (const TaskItem* item : items) {
        appendRow(format, out, *item, columnMask);
    }
    out += footer(format);
    return out;
}

// The descriptor a path names when it is one of the process's own (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1); -1 otherwise.
int DExportWriter::descriptorOf(const QString& path) {
    if (path == u"/dev/stdout"_s)
        return 1;
    if (path == u"/dev/stderr"_s)
        return 2;
    for (const QString& prefix : {u"/dev/fd/"_s, u"/proc/self/fd/"_s}) {
        if (path.startsWith(prefix)) {
            bool ok = false;
            const int fd = path.mid(prefix.size()).toInt(&ok);
            return ok && fd >= 0 ? fd : -1;
        }
    }
    return -1;
}

namespace {

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath()))
        return true;
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

}  // namespace

QStringList DExportWriter::ownFiles(const QString& databasePath, const QString& settingsPath) {
    QStringList files;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        files.append(databasePath + QString::fromLatin1(suffix));
    files.append(QFileInfo(databasePath).absolutePath() + u"/Orvandel.lock"_s);
    files.append(settingsPath);
    files.append(settingsPath + u".lock"_s);
    return files;
}

bool DExportWriter::isRefused(const QString& path, const QStringList& refused, QString* error) {
    for (const QString& own : refused) {
        if (sameFile(path, own)) {
            if (error) {
                *error = u"it is one of the program's own files"_s;
            }
            return true;
        }
    }
    return false;
}

bool DExportWriter::writeFile(const QString& path, const QByteArray& text, QString* error,
                              const QStringList& refused) {
    if (isRefused(path, refused, error))
        return false;
    // An open descriptor is written as it is: replacing the file it leads to would undo a
    // redirection such as ">> log.txt".
    const int fd = descriptorOf(path);
    if (fd >= 0) {
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (error) {
                    *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
                }
                return false;
            }
            done += n;
        }
        return true;
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(EISDIR));
        }
        return false;
    }
    // A device or a pipe cannot be replaced: it is written in place.
    if (info.exists() && !info.isFile()) {
        QFile file(path);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            file.write(text) != text.size()) {
            if (error) {
                *error =
                    errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
            }
            return false;
        }
        return true;
    }
    // An existing file is replaced only once the new text is wholly written.
    return writeFileAtomically(path, text, error);
}
