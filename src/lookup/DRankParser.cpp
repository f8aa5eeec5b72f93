/*
 * Reads ranks out of a fetched answer into an item's results, one stage per call. The stages are
 * tried in the order Google, Alexa, AltaVista, AllTheWeb, and the first one that is planned but
 * not done is taken. Parse returns 1 after writing that stage's text, using "n/a" when the Google
 * or Alexa label is missing, and returns 0 when nothing is pending. All numbers go through
 * LeadingNumber, which keeps them to 32 bits.
 */
#include "DRankParser.h"

#include "storage/TaskItem.h"

namespace {

bool pending(quint32 flags, quint32 planned, quint32 done) {
    return (flags & planned) && !(flags & done);
}

QByteArray withoutSeparators(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ',' && c != '.')
            out += c;
    }
    return out;
}

// A "%d" of the text's leading number: it wraps as a 32-bit value would.
QByteArray asInt(qint64 n) {
    // For example, 3000000000 is reinterpreted as a signed 32-bit value and prints as -1294967296.
    return QByteArray::number(static_cast<qint32>(static_cast<quint32>(n)));
}

}  // namespace

// Reads digits until the first non-digit and keeps only the low 32 bits after each step, so the
// result lies in 0..4294967295; text that is empty or does not start with a digit gives 0.
qint64 DRankParser::LeadingNumber(QByteArrayView text) {
    quint64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + static_cast<quint64>(c - '0');
        n &= 0xFFFFFFFFull;
    }
    return static_cast<qint64>(n);
}

int DRankParser::Parse(TaskItem& item, const QByteArray& answer) {
    const quint32 flags = item.check_flags;
    if (pending(flags, CHECK_GOOGLE, DONE_GOOGLE)) {
        const qsizetype at = answer.indexOf("Rank_1:");
        if (at < 0) {
            item.mutableResults().rank_google = "n/a";
            return 1;
        }
        // "%d:%d" right after the label; a number that cannot be read is 0.
        QByteArrayView rest = QByteArrayView(answer).sliced(at + 7);
        qint64 second = 0;
        // Skips white space and one sign, then requires a digit and moves t past the digits;
        // without a digit it returns false and leaves t unchanged.
        const auto readInt = [](QByteArrayView& t, qint64& value) {
            qsizetype i = 0;
            while (i < t.size() &&
                   (t.at(i) == ' ' || t.at(i) == '\t' || t.at(i) == '\r' || t.at(i) == '\n'))
                ++i;
            bool negative = false;
            if (i < t.size() && (t.at(i) == '-' || t.at(i) == '+')) {
                negative = t.at(i) == '-';
                ++i;
            }
            if (i >= t.size() || t.at(i) < '0' || t.at(i) > '9')
                return false;
            const qint64 n = LeadingNumber(t.sliced(i));
            while (i < t.size() && t.at(i) >= '0' && t.at(i) <= '9')
                ++i;
            value = negative ? -n : n;
            t = t.sliced(i);
            return true;
        };
        qint64 first = 0;
        // Only the number after the colon is kept. "Rank_1:2:7" gives "7:10", and with no colon
        // the text is "0:10". A negative second number wraps through quint32, so -5 gives
        // "4294967291:10".
        if (readInt(rest, first) && rest.startsWith(':')) {
            rest = rest.sliced(1);
            readInt(rest, second);
        }
        item.mutableResults().rank_google =
            QByteArray::number(static_cast<quint32>(second)) + ":10";
        return 1;
    }
    if (pending(flags, CHECK_ALEXA, DONE_ALEXA)) {
        static const QByteArray popularity("<POPULARITY URL=\"");
        static const QByteArray textMarker("TEXT=\"");
        const qsizetype at = answer.indexOf(popularity);
        // The search for TEXT=" starts 18 bytes after the marker's start, which is one byte past
        // the 17-byte marker.
        const qsizetype text = at < 0 ? -1 : answer.indexOf(textMarker, at + 18);
        if (text < 0) {
            item.mutableResults().rank_alexa = "n/a";
            return 1;
        }
        item.mutableResults().rank_alexa =
            asInt(LeadingNumber(QByteArrayView(answer).sliced(text + textMarker.size())));
        return 1;
    }
    // The link counts stand between a marker and a terminator, with thousands separators;
    // a missing marker or terminator counts as 0.
    auto countBetween = [&answer](QByteArrayView marker, QByteArrayView terminator) -> qint64 {
        const qsizetype at = answer.indexOf(marker);
        if (at < 0)
            return 0;
        const qsizetype from = at + marker.size();
        const qsizetype end = answer.indexOf(terminator, from);
        if (end < 0)
            return 0;
        // Both ',' and '.' are dropped before reading: "AltaVista found 1,234 results" gives
        // "1,234", then "1234", then 1234.
        return LeadingNumber(withoutSeparators(QByteArrayView(answer).sliced(from, end - from)));
    };
    if (pending(flags, CHECK_ALTAVISTA, DONE_ALTAVISTA)) {
        item.mutableResults().rank_altavista = asInt(countBetween("AltaVista found ", " "));
        return 1;
    }
    if (pending(flags, CHECK_ALLTHEWEB, DONE_ALLTHEWEB)) {
        item.mutableResults().rank_alltheweb =
            asInt(countBetween("<span class=\"ofSoMany\">", "</span>"));
        return 1;
    }
    return 0;
}
