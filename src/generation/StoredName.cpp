#include "StoredName.h"

#include <QList>
#include <QVarLengthArray>

#include <limits>

namespace {

constexpr quint32 kBase = 36;
constexpr quint32 kTMin = 1;
constexpr quint32 kTMax = 26;
constexpr quint32 kSkew = 38;
constexpr quint32 kDamp = 700;
constexpr quint32 kInitialBias = 72;
constexpr quint32 kInitialN = 128;
constexpr qsizetype kMaxOutput = 511;
constexpr int kMaxLabels = 8;

char encodeDigit(quint32 d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

quint32 adapt(quint32 delta, quint32 numPoints, bool firstTime) {
    delta = firstTime ? delta / kDamp : delta / 2;
    delta += delta / numPoints;
    quint32 k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

bool printable(char32_t c) {
    return c >= 0x20 && c < 0x7f;
}

}  // namespace

bool Punycode::encode(const char32_t* input, qsizetype length, QByteArray& output) {
    output.clear();
    for (qsizetype j = 0; j < length; ++j) {
        if (input[j] < 0x80) {
            if (!printable(input[j]))
                return false;
            output.append(static_cast<char>(input[j]));
        }
    }
    const quint32 basic = static_cast<quint32>(output.size());
    quint32 handled = basic;
    if (basic > 0)
        output.append('-');

    constexpr quint32 kMaxInt = std::numeric_limits<quint32>::max();
    quint32 n = kInitialN;
    quint32 delta = 0;
    quint32 bias = kInitialBias;
    const quint32 total = static_cast<quint32>(length);
    while (handled < total) {
        quint32 m = kMaxInt;
        for (qsizetype j = 0; j < length; ++j) {
            if (input[j] >= n && input[j] < m)
                m = input[j];
        }
        if (m - n > (kMaxInt - delta) / (handled + 1))
            return false;
        delta += (m - n) * (handled + 1);
        n = m;
        for (qsizetype j = 0; j < length; ++j) {
            if (input[j] < n) {
                if (++delta == 0)
                    return false;
            }
            if (input[j] == n) {
                quint32 q = delta;
                for (quint32 k = kBase;; k += kBase) {
                    if (output.size() >= kMaxOutput)
                        return false;
                    const quint32 t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t)
                        break;
                    output.append(encodeDigit(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                if (output.size() >= kMaxOutput)
                    return false;
                output.append(encodeDigit(q));
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return output.size() <= kMaxOutput;
}

StoredName ToStoredName(const QString& name) {
    StoredName result;
    const QString lower = name.toLower();
    result.text.reserve(lower.size() + 8);

    QVarLengthArray<char32_t, 64> points;
    QByteArray encoded;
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
        if (ascii) {
            for (QChar c : label)
                result.text.append(static_cast<char>(c.unicode()));
        } else {
            // Whole code points, so that characters outside the 16-bit plane encode correctly.
            points.clear();
            for (char32_t c : label.toUcs4())
                points.append(c);
            if (!Punycode::encode(points.constData(), points.size(), encoded))
                return result;
            result.text.append("xn--");
            result.text.append(encoded);
        }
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
