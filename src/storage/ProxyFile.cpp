#include "ProxyFile.h"

#include "ProxyList.h"

using namespace Qt::StringLiterals;

namespace {

bool isTokenStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isTokenPart(char c) {
    return isTokenStart(c) || c == '.' || c == '-' || c == ':';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// HOST:PORT, or nothing.
std::optional<ProxyFileEntry> entryOf(const char* token, qsizetype size) {
    qsizetype digits = size;
    while (digits > 0 && isDigit(token[digits - 1]))
        --digits;
    if (digits == size || digits < 2 || token[digits - 1] != ':' || size - digits > 5)
        return std::nullopt;
    int port = 0;
    for (qsizetype i = digits; i < size; ++i)
        port = port * 10 + (token[i] - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    const QByteArray host(token, digits - 1);
    if (host.contains(':'))
        return std::nullopt;
    return ProxyFileEntry{host, port};
}

}  // namespace

ProxyFileTokens tokenizeProxyFile(const QByteArray& bytes) {
    ProxyFileTokens result;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (!isTokenStart(data[pos])) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        while (pos < size && isTokenPart(data[pos]))
            ++pos;
        if (const std::optional<ProxyFileEntry> entry = entryOf(data + start, pos - start))
            result.entries.append(*entry);
        else
            ++result.skipped;
    }
    return result;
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
    for (const ProxyFileEntry& entry : tokens.entries) {
        ProxySettings proxy;
        proxy.type = type;
        proxy.host = entry.host;
        proxy.port = entry.port;
        if (list.addProxy(proxy))
            ++result.imported;
        else
            ++result.present;
    }
    list.load();
    return result;
}
