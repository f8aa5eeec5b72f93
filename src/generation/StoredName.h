#pragma once

#include <QByteArray>
#include <QString>

// Why a candidate cannot be a registrable host name.
enum class NameFault {
    None,
    Characters,     // a character outside letters, digits and hyphen in an ASCII label, or an
                    // empty label
    Hyphen,         // a hyphen at the start or end of a label, or "--" in its third and fourth
                    // place outside an "xn--" label
    ALabel,         // an "xn--" label that does not decode to a valid international label
    International,  // an international label that IDNA 2008 does not allow
    Length,         // a label longer than 63 or a name longer than 253 characters
};

// Converts a candidate's wide-text name into the 8-bit ASCII form that is stored and queried:
// lower case, labels with non-ASCII characters encoded by Punycode behind "xn--", at most eight
// labels. Only a valid host name converts: ASCII labels of letters, digits and inner hyphens,
// "xn--" labels that decode, international labels allowed by IDNA 2008 (normalised to NFC).
// On failure fault says why and text holds what was converted up to the failing label.
struct StoredName {
    QByteArray text;
    bool ok = false;
    NameFault fault = NameFault::None;
};

StoredName ToStoredName(const QString& name);
