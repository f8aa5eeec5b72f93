#include "StoredName.h"

#include <idn2.h>

namespace {

constexpr int kMaxLabels = 8;

// The A-label of an international label as IDNA 2008 allows it, without the mappings of
// UTS #46: a full-width letter, a soft hyphen or a zero-width space is refused rather than
// silently changed into a name other than the one shown.
NameFault toALabel(const QByteArray& utf8, QByteArray& output) {
    uint8_t* converted = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.constData()), &converted,
                                  IDN2_NFC_INPUT | IDN2_NO_TR46);
    if (rc == IDN2_OK)
        output = QByteArray(reinterpret_cast<const char*>(converted));
    idn2_free(converted);
    if (rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT)
        return NameFault::Length;
    return rc == IDN2_OK ? NameFault::None : NameFault::International;
}

NameFault checkAsciiLabel(QStringView label, QByteArray& output) {
    if (label.isEmpty())
        return NameFault::Characters;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return NameFault::Characters;
        output.append(static_cast<char>(u));
    }
    if (output.startsWith('-') || output.endsWith('-'))
        return NameFault::Hyphen;
    if (output.size() > 63)
        return NameFault::Length;
    if (output.size() >= 4 && output[2] == '-' && output[3] == '-') {
        // Labels with "--" in the third and fourth place are reserved; only "xn--" is in use,
        // and it must decode to an international label whose A-label is this one.
        if (!output.startsWith("xn--"))
            return NameFault::Hyphen;
        char* decoded = nullptr;
        const int rc = idn2_to_unicode_8z8z(output.constData(), &decoded, 0);
        const QByteArray ulabel = rc == IDN2_OK ? QByteArray(decoded) : QByteArray();
        idn2_free(decoded);
        QByteArray again;
        if (rc != IDN2_OK || toALabel(ulabel, again) != NameFault::None || again != output)
            return NameFault::ALabel;
    }
    return NameFault::None;
}

}  // namespace

StoredName ToStoredName(const QString& name) {
    StoredName result;
    const QString lower = name.toLower();
    result.text.reserve(lower.size() + 8);

    qsizetype start = 0;
    int labels = 0;
    const qsizetype size = lower.size();
    while (start <= size && labels < kMaxLabels) {
        qsizetype end = lower.indexOf(u'.', start);
        if (end < 0)
            end = size;
        const QStringView label = QStringView(lower).mid(start, end - start);
        bool ascii = true;
        for (QChar c : label) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        QByteArray converted;
        result.fault =
            ascii ? checkAsciiLabel(label, converted) : toALabel(label.toUtf8(), converted);
        if (result.fault != NameFault::None)
            return result;
        result.text.append(converted);
        result.text.append('.');
        ++labels;
        if (end >= size)
            break;
        start = end + 1;
        // A dot at the very end ends the name without a further label.
        if (start == size)
            break;
    }
    result.text.chop(1);
    result.ok = true;
    return result;
}
