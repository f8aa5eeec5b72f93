#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The HTTP client of the online services: one GET at a time, synchronous for its caller (it runs
// a local event loop, so it works on the main thread and on workers), with the user agent
// "Mozilla/4.0 (compatible; )" and "Accept: */*". The response status is not examined: whatever
// body comes back is the answer. Every request has a time-out and a size limit, so a silent or
// endless server ends in a failure.
class DHttpClient {
public:
    struct Address {
        QString host;      // may carry ":port"
        QString path;      // from the slash after the host, with the query
        QString fileName;  // the path's last segment, before "?"
        bool https = false;
        QString url() const;
    };

    // Splits an address: the host starts after the first run of slashes and ends at the next
    // slash; the rest is the path. Fails without a host, a path or a file name.
    static std::optional<Address> split(const QString& address);

    static QByteArray userAgent();

    // The body, or nothing when the server could not be reached, the time ran out or the body
    // grew past maxBytes.
    static std::optional<QByteArray> get(const QString& url, qint64 maxBytes, int timeoutMs);
    // The same into a file (created or replaced); false on any failure, and then no file is left.
    // The whole download may take twenty time-outs, as long as the server keeps sending.
    static bool download(const QString& url, const QString& filePath, qint64 maxBytes,
                         int timeoutMs);
};
