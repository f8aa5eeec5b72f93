#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class ProxyList;

// One proxy named in a proxy file: a host and a port.
struct ProxyFileEntry {
    QByteArray host;
    int port = 0;

    bool operator==(const ProxyFileEntry&) const = default;
};

struct ProxyFileTokens {
    QList<ProxyFileEntry> entries;
    int skipped = 0;  // lines that hold something other than entries
};

// Cuts a proxy file into entries: lines of tokens separated by blanks, tabs, commas or
// semicolons, each token HOST:PORT (or [IPv6]:PORT) with a port from 1 to 65535 and a host a
// connection can name. A line with a token that is no such entry is skipped whole and counted,
// rather than stored with a wrong host. A UTF-16 file is read by its byte order mark.
ProxyFileTokens tokenizeProxyFile(const QByteArray& bytes);

struct ProxyImportResult {
    int imported = 0;
    int present = 0;  // already in the list (or earlier in the same file)
    int skipped = 0;
    QString error;  // why the entries could not be stored (then none is and imported is 0)

    // "Imported N proxies (M already present, K lines skipped)"
    QString summary() const;
};

// A proxy file's bytes, read up to a limit (16 MiB), so that /dev/zero or a huge file cannot
// take the memory; nothing, with why, when it cannot be read or is larger.
std::optional<QByteArray> readProxyFile(const QString& path, QString& error);

// Adds every entry of the file's bytes to the list with the given type and no credentials, in
// one transaction, then reloads the list.
ProxyImportResult importProxyFile(ProxyList& list, const QByteArray& bytes, int type);
