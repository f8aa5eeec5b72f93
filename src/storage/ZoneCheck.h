#pragma once

#include "Zone.h"

#include <QString>

// True for a zone as names are made with it: a dot, then labels of letters, digits and inner
// hyphens (letters of any script), each 1 to 63 characters, separated by single dots.
bool isValidZoneName(const QString& name);

// Why a zone cannot be stored as it is (a bad name, a WHOIS server that is no host or host:port,
// a minimum length outside 1 to 63, a colour outside 0 to 0xFFFFFF); empty when it can. The
// checks of "zones add", for every other way a zone comes in (update files).
QString zoneError(const Zone& zone);
