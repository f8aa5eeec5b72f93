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
    int skipped = 0;  // tokens that do not name a host and a port
};

// Cuts a proxy file into entries. A token starts at a letter or digit and runs over letters,
// digits, full stops, hyphens and colons; it names a proxy when it ends in a colon and a port
// from 1 to 65535 after a host without colons. Other tokens are counted as skipped rather than
// stored with a wrong host (an address without a port would otherwise lose its last digit).
ProxyFileTokens tokenizeProxyFile(const QByteArray& bytes);

struct ProxyImportResult {
    int imported = 0;
    int present = 0;  // already in the list (or earlier in the same file)
    int skipped = 0;

    // "Imported N proxies (M already present, K lines skipped)"
    QString summary() const;
};

// Adds every entry of the file's bytes to the list with the given type and no credentials,
// then reloads the list.
ProxyImportResult importProxyFile(ProxyList& list, const QByteArray& bytes, int type);
