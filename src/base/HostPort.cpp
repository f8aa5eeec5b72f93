#include "HostPort.h"

#include <QStringList>

using namespace Qt::StringLiterals;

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
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        if (!checkHostPort(part, error))
            return false;
    }
    return true;
}
