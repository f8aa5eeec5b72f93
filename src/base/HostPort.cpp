/*
 * Checks and takes apart server addresses typed as text. checkHostPort splits "host", "host:port"
 * or "[address]:port" by brackets and colons, then checks the port. checkHostPortList runs it on
 * each comma-separated part. hostOfServer splits by the same rules but checks nothing.
 * isValidHostName tests a bare host, first as a numeric address, then as dotted labels.
 */
#include "HostPort.h"

#include <QStringList>

#include <arpa/inet.h>

using namespace Qt::StringLiterals;

bool checkProxyHostPort(const QString& host, const QString& port, QString* error) {
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    if (host.trimmed().isEmpty() || !ok || number < 1 || number > 65535) {
        if (error)
            *error = u"a proxy needs a host and a port from 1 to 65535"_s;
        return false;
    }
    return true;
}

bool checkHostPort(const QString& text, QString* error) {
    const QString t = text.trimmed();
    QString host = t;
    QString port;
    bool hasPort = false;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0) {
            if (error)
                *error = u"\"%1\" is not a host or host:port"_s.arg(text);
            return false;
        }
        // For "[::1]:53" close is 4, so host is "::1" and rest is ":53"; anything after the
        // bracket that does not start with a colon, such as "x", is refused.
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        hasPort = rest.startsWith(u':');
        if (!rest.isEmpty() && !hasPort) {
            if (error)
                *error = u"\"%1\" is not a host or host:port"_s.arg(text);
            return false;
        }
        port = rest.mid(1);
    } else {
        const qsizetype colon = t.indexOf(u':');
        // Several colons without brackets: an IPv6 address without a port.
        if (colon >= 0 && t.indexOf(u':', colon + 1) < 0) {
            host = t.left(colon);
            port = t.mid(colon + 1);
            hasPort = true;
        }
    }
    if (host.trimmed().isEmpty()) {
        if (error)
            *error = u"\"%1\" names no host"_s.arg(text);
        return false;
    }
    if (hasPort) {
        bool ok = false;
        const uint p = port.toUInt(&ok);
        if (!ok || p < 1 || p > 65535) {
            if (error)
                *error = u"\"%1\": the port must be a number from 1 to 65535"_s.arg(text);
            return false;
        }
    }
    return true;
}

bool checkHostPortList(const QString& text, QString* error) {
    // Empty parts are skipped, so "a,,b" checks two servers and empty text passes; the first bad
    // part stops the loop and its message is the one reported.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        if (!checkHostPort(part, error))
            return false;
    }
    return true;
}

bool isValidHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QByteArray ascii = host.toLatin1();
    // A NUL byte is refused because inet_pton reads the text as a C string and would stop at it.
    if (ascii.size() != host.size() || ascii.contains('\0'))
        return false;
    unsigned char address[16];
    if (inet_pton(AF_INET, ascii.constData(), address) == 1 ||
        inet_pton(AF_INET6, ascii.constData(), address) == 1)
        return true;
    // A trailing dot leaves an empty last label, so "example.com." is refused.
    for (const QByteArray& label : ascii.split('.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-'))
                return false;
        }
    }
    return true;
}

QString hostOfServer(const QString& server) {
    const QString t = server.trimmed();
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        // With no closing bracket the trimmed text is returned as it is, bracket included.
        return close < 0 ? t : t.mid(1, close - 1);
    }
    // One colon separates a port; more than one is an IPv6 address without a port.
    return t.count(u':') == 1 ? t.left(t.indexOf(u':')) : t;
}
