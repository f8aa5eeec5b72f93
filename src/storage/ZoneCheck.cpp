/*
 * Checks a zone's name and fields, returning the first problem in words, or an empty text when the
 * zone passes.
 */
#include "ZoneCheck.h"

#include "base/HostPort.h"

#include <QList>

using namespace Qt::StringLiterals;

bool isValidZoneName(const QString& name) {
    if (name.size() < 2 || name.size() > 254 || !name.startsWith(u'.'))
        return false;
    // Splitting after the leading dot turns "..com" or ".com." into an empty label, which fails.
    for (const QStringView label : QStringView(name).mid(1).split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            // ASCII allows only letters, digits and hyphens; other characters pass when Unicode
            // counts them as letters, numbers or marks, so "é" passes and "_" fails.
            if (u < 0x80) {
                if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                      (u >= u'0' && u <= u'9') || u == u'-'))
                    return false;
            } else if (!c.isLetterOrNumber() && !c.isMark()) {
                return false;
            }
        }
    }
    return true;
}

QString zoneError(const Zone& zone) {
    if (!isValidZoneName(zone.name_zone))
        return u"\"%1\" is not a zone"_s.arg(zone.name_zone);
    QString serverError;
    // An empty server is allowed; a bad one returns checkHostPort's own message.
    if (!zone.whois_server.isEmpty() && !checkHostPort(zone.whois_server, &serverError))
        return serverError;
    if (zone.min_length < 1 || zone.min_length > 63)
        return u"the minimum length must be a number from 1 to 63"_s;
    if (zone.colour < 0 || zone.colour > 0xFFFFFF)
        return u"the colour must be from 0 to 0xFFFFFF"_s;
    return {};
}
