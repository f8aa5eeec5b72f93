#pragma once

#include <QString>

// One row of the domains table: a zone with its WHOIS server, minimum name length, row colour
// (0x00BBGGRR), selection mark and, when the zone's registry runs one that the IANA bootstrap
// file does not list, the base URL of its RDAP service (ending in "/").
struct Zone {
    int id = 0;
    QString name_zone;
    QString whois_server;
    int min_length = 0;
    int colour = 0;
    int is_selected = 0;
    QString rdap_url = {};  // empty: none of its own

    bool operator==(const Zone&) const = default;
};

// The zone of a domain: from its last dot to the end, or empty when there is no dot or the only
// dot is the first character.
QString zoneOfDomain(const QString& domain);
