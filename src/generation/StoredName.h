#pragma once

#include <QByteArray>
#include <QString>

// Converts a candidate's wide-text name into the 8-bit ASCII form that is stored and queried:
// lower case, labels with non-ASCII characters encoded by Punycode behind "xn--", at most eight
// labels. On failure the text holds what was converted up to the failing label.
struct StoredName {
    QByteArray text;
    bool ok = false;
};

StoredName ToStoredName(const QString& name);

namespace Punycode {
// Encodes one label given as Unicode code points; false when the output would exceed 511
// characters, a step would overflow, or a copied character is not printable ASCII.
bool encode(const char32_t* input, qsizetype length, QByteArray& output);
}  // namespace Punycode
