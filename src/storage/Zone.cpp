/*
 * Cuts a domain's zone off at its last dot: "a.b.com" gives ".com".
 */
#include "Zone.h"

QString zoneOfDomain(const QString& domain) {
    const qsizetype dot = domain.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return domain.mid(dot);
}
