#include "ProxyFile.h"

#include "DDatabase.h"
#include "ProxyList.h"
#include "base/HostPort.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// HOST:PORT or [IPv6]:PORT, with a host a connection can name; nothing otherwise.
std::optional<ProxyFileEntry> entryOf(const QByteArray& token) {
    const qsizetype colon = token.lastIndexOf(':');
    if (colon < 1)
        return std::nullopt;
    const QByteArray portText = token.mid(colon + 1);
    if (portText.isEmpty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), isDigit))
        return std::nullopt;
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    QByteArray host = token.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) {
        host = host.mid(1, host.size() - 2);
        if (!host.contains(':'))
            return std::nullopt;
    } else if (host.contains(':')) {
        return std::nullopt;
    }
    if (!isValidHostName(QString::fromLatin1(host)))
        return std::nullopt;
    return ProxyFileEntry{host, port};
}

// The file's bytes as 8-bit text: a UTF-16 file (with its byte order mark) is decoded, a UTF-8
// mark dropped.
QByteArray textOf(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        return text.toUtf8();
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    return bytes;
}

}  // namespace

ProxyFileTokens tokenizeProxyFile(const QByteArray& bytes) {
    ProxyFileTokens result;
    const QByteArray text = textOf(bytes);
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype pos = 0;
    QList<ProxyFileEntry> line;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        // A line's entries count only when every token of it is one: "bad host:80" or
        // "ex_ample.com:80" is no proxy at all rather than a proxy on part of its host.
        line.clear();
        bool whole = true;
        qsizetype at = pos;
        while (at < end) {
            if (isSeparator(data[at])) {
                ++at;
                continue;
            }
            const qsizetype start = at;
            while (at < end && !isSeparator(data[at]))
                ++at;
            const std::optional<ProxyFileEntry> entry =
                entryOf(QByteArray(data + start, at - start));
            if (!entry) {
                whole = false;
                break;
            }
            line.append(*entry);
        }
        if (whole)
            result.entries.append(line);
        else
            ++result.skipped;
        pos = end + 1;
    }
    return result;
}

std::optional<QByteArray> readProxyFile(const QString& path, QString& error) {
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        error = u"the file is larger than 16 MiB"_s;
        return std::nullopt;
    }
    return bytes;
}

QString ProxyImportResult::summary() const {
    return u"Imported %1 proxies (%2 already present, %3 lines skipped)"_s.arg(imported)
        .arg(present)
        .arg(skipped);
}

ProxyImportResult importProxyFile(ProxyList& list, const QByteArray& bytes, int type) {
    const ProxyFileTokens tokens = tokenizeProxyFile(bytes);
    ProxyImportResult result;
    result.skipped = tokens.skipped;
    // One transaction: a large file is stored at once, and a failed write stores none of it, so
    // the count says what is in the table.
    DDatabase& db = list.database();
    db.clearWriteError();
    db.ExecDml(u"BEGIN TRANSACTION;"_s);
    // What is stored already, read once: a file of many entries is not a query per entry.
    QSet<QByteArray> known;
    const auto keyOf = [](int t, const QByteArray& host, int port) {
        return QByteArray::number(t) + ' ' + host + ' ' + QByteArray::number(port);
    };
    list.load();
    for (const ProxyRecord& r : list.records())
        known.insert(keyOf(r.type, r.host, r.port));
    for (const ProxyFileEntry& entry : tokens.entries) {
        if (known.contains(keyOf(type, entry.host, entry.port))) {
            ++result.present;
            continue;
        }
        known.insert(keyOf(type, entry.host, entry.port));
        ProxySettings proxy;
        proxy.type = type;
        proxy.host = entry.host;
        proxy.port = entry.port;
        list.insertProxy(proxy);
        ++result.imported;
        if (db.hasWriteError())
            break;
    }
    db.ExecDml(u"COMMIT TRANSACTION;"_s);
    result.error = db.writeError();
    if (db.inTransaction()) {
        db.ExecDml(u"ROLLBACK TRANSACTION;"_s);
        if (result.error.isEmpty())
            result.error = u"the transaction did not commit"_s;
    }
    if (!result.error.isEmpty())
        result.imported = 0;
    list.load();
    return result;
}
