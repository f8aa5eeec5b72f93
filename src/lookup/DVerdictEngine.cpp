#include "DVerdictEngine.h"

#include "DJustDNSCheckSocket.h"
#include "WhoisPhrases.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

using WhoisPhrases::Field;
using WhoisPhrases::Match;
using WhoisPhrases::Meaning;

namespace {

// Phrases are looked for in the first MiB of an answer only: real answers are a few KiB, and a
// flood of bytes must not cost a phrase search per line. Record labels are read throughout.
constexpr qsizetype kPhraseWindow = 1 << 20;
// Lines longer than this carry no server message.
constexpr qsizetype kMaxPhraseLine = 512;
// A label is at most this long; a line whose colon comes later holds no label.
constexpr qsizetype kMaxLabel = 48;
// A named wait is looked for this far into a throttling answer.
constexpr qsizetype kWaitWindow = 64 * 1024;
// Reasons quoted from the answer are cut to this length.
constexpr qsizetype kMaxReason = 200;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

QByteArrayView head(QByteArrayView s, qsizetype n) {
    return s.first(std::min(n, s.size()));
}

QByteArrayView trimmedLeft(QByteArrayView s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    return s;
}

QByteArrayView trimmed(QByteArrayView s) {
    s = trimmedLeft(s);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// Lower case with runs of blanks made one space, into out (whose storage is reused).
void normalise(QByteArrayView raw, QByteArray& out) {
    out.resize(raw.size());
    char* to = out.data();
    char* const start = to;
    bool blank = false;
    for (char c : raw) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && to != start)
            *to++ = ' ';
        blank = false;
        *to++ = lower(c);
    }
    out.resize(to - start);
}

const QHash<QByteArray, Field>& labelIndex() {
    static const QHash<QByteArray, Field> index = [] {
        QHash<QByteArray, Field> h;
        for (const auto& label : WhoisPhrases::labels())
            h.insert(QByteArray(label.text), label.field);
        return h;
    }();
    return index;
}

struct LabelHit {
    Field field = Field::DomainName;
    QByteArrayView value;  // leading blanks removed; empty when the value is on the next line
};

// Reads "Label: value", "Label.....: value", "[Label]  value", "a. [Label]  value",
// "1a. Label : value" and "Label    value" (two or more blanks, no colon).
bool findLabel(QByteArrayView text, QByteArray& key, LabelHit& hit) {
    // A list marker in front of the label: "a. ", "1a. ", "a [".
    if (text.size() > 3 && text[1] == ' ' && text[2] == '[' && lower(text[0]) >= 'a' &&
        lower(text[0]) <= 'z')
        text = text.sliced(2);
    for (qsizetype i = 0; i < std::min<qsizetype>(text.size(), 4); ++i) {
        if (text[i] == '.' && i > 0 && i + 1 < text.size() && isBlank(text[i + 1])) {
            text = trimmedLeft(text.sliced(i + 1));
            break;
        }
        if (!isDigit(text[i]) && !(lower(text[i]) >= 'a' && lower(text[i]) <= 'z'))
            break;
    }
    QByteArrayView keyText;
    QByteArrayView rest;
    if (!text.isEmpty() && text.front() == '[') {
        const qsizetype close = head(text, kMaxLabel + 2).indexOf(']');
        if (close < 0)
            return false;
        keyText = text.sliced(1, close - 1);
        rest = text.sliced(close + 1);
    } else {
        const qsizetype colon = head(text, kMaxLabel + 1).indexOf(':');
        if (colon > 0) {
            keyText = text.first(colon);
            rest = text.sliced(colon + 1);
        } else {
            // "Label    value": the label ends at a tab or at two blanks.
            qsizetype gap = -1;
            for (qsizetype i = 0; i < std::min(text.size(), kMaxLabel); ++i) {
                if (text[i] == '\t' ||
                    (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')) {
                    gap = i;
                    break;
                }
            }
            if (gap <= 0)
                return false;
            keyText = text.first(gap);
            rest = text.sliced(gap);
            if (trimmed(rest).isEmpty())
                return false;
        }
    }
    normalise(keyText, key);
    while (!key.isEmpty() && (key.back() == '.' || key.back() == ' '))
        key.chop(1);
    auto found = labelIndex().constFind(key);
    // A label in two languages ("Nome de domínio / Domain Name") is read by its last part, and
    // one that names its format ("Expiration Date (dd/mm/yyyy)") without the format.
    if (found == labelIndex().constEnd()) {
        QByteArrayView last(key);
        if (const qsizetype slash = last.lastIndexOf(" / "); slash >= 0)
            last = last.sliced(slash + 3);
        if (last.endsWith(')')) {
            if (const qsizetype open = last.lastIndexOf(" ("); open > 0)
                last = last.first(open);
        }
        if (last.size() == key.size())
            return false;
        found = labelIndex().constFind(last.toByteArray());
        if (found == labelIndex().constEnd())
            return false;
    }
    hit.field = *found;
    hit.value = trimmedLeft(rest);
    return true;
}

qsizetype indentOf(QByteArrayView line) {
    qsizetype n = 0;
    while (n < line.size() && isBlank(line[n]))
        ++n;
    return n;
}

bool startsWithAny(QByteArrayView value, std::span<const char* const> prefixes) {
    for (const char* prefix : prefixes) {
        const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
        if (value.size() < n)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i)
            same = lower(value[i]) == prefix[i];
        if (same)
            return true;
    }
    return false;
}

// A registrar's WHOIS server is a host name or address, optionally with a port: the answer names
// the next server the program connects to, so nothing else is taken ("not defined", "@ CoCCA").
bool isHostName(QByteArrayView value) {
    if (value.isEmpty() || value.size() > 253)
        return false;
    for (char c : value) {
        const char l = lower(c);
        if (!((l >= 'a' && l <= 'z') || isDigit(c) || c == '.' || c == '-' || c == ':'))
            return false;
    }
    return value.front() != '.' && value.front() != '-' && value.front() != ':';
}

// The number of seconds in "13 Seconds", "0.141 seconds", "2 minutes"; -1 when none is named.
int namedWait(QByteArrayView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!isDigit(text[i]) || (i > 0 && (isDigit(text[i - 1]) || text[i - 1] == '.')))
            continue;
        qint64 whole = 0;
        qsizetype j = i;
        for (; j < n && isDigit(text[j]); ++j)
            whole = std::min<qint64>(whole * 10 + (text[j] - '0'), INT_MAX);
        bool fraction = false;
        if (j + 1 < n && text[j] == '.' && isDigit(text[j + 1])) {
            for (++j; j < n && isDigit(text[j]); ++j)
                fraction = fraction || text[j] != '0';
        }
        while (j < n && text[j] == ' ')
            ++j;
        const QByteArrayView unit = text.sliced(j);
        qint64 factor = 0;
        if (startsWithAny(unit, std::array{"sec"}))
            factor = 1;
        else if (startsWithAny(unit, std::array{"min"}))
            factor = 60;
        if (factor == 0) {
            i = j - 1;
            continue;
        }
        return static_cast<int>(std::min<qint64>((whole + (fraction ? 1 : 0)) * factor, INT_MAX));
    }
    return -1;
}

QByteArray reasonFrom(QByteArrayView line) {
    return head(trimmed(line), kMaxReason).toByteArray();
}

// Runs of three bytes, hashed into 16384 bits: a phrase is searched for in a line only when the
// line holds the phrase's first and last three bytes, which spares nearly every search.
struct TripleSet {
    std::array<quint64, 256> bits{};
    static unsigned hash(const char* p) {
        const auto b = [p](int i) {
            return static_cast<unsigned>(static_cast<unsigned char>(p[i]));
        };
        return ((b(0) * 961u) ^ (b(1) * 31u) ^ b(2)) & 16383u;
    }
    void add(unsigned h) { bits[h >> 6] |= quint64(1) << (h & 63); }
    bool has(unsigned h) const { return bits[h >> 6] & (quint64(1) << (h & 63)); }
};

struct PhraseTable {
    struct Entry {
        QByteArrayView text;
        Meaning meaning;
        Match match;
        QByteArrayView server;
        unsigned first = 0;
        unsigned last = 0;
    };
    std::vector<Entry> entries;
    qsizetype shortest = 0;
};

const PhraseTable& phraseTable() {
    static const PhraseTable table = [] {
        PhraseTable t;
        t.shortest = kMaxPhraseLine;
        for (const auto& p : WhoisPhrases::phrases()) {
            const QByteArrayView text(p.text);
            t.entries.push_back(
                {text, p.meaning, p.match, p.server ? QByteArrayView(p.server) : QByteArrayView(),
                 TripleSet::hash(text.data()), TripleSet::hash(text.data() + text.size() - 3)});
            t.shortest = std::min(t.shortest, t.entries.back().text.size());
        }
        return t;
    }();
    return table;
}

// What one pass over the answer found.
class Reader {
public:
    Reader(const QByteArray& server, const QByteArray& name)
        : m_server(server.trimmed().toLower()), m_nameHasDot(name.contains('.')) {}

    void read(const QByteArray& answer);
    WhoisVerdict verdict() const;

private:
    void phrasesIn(QByteArrayView text);
    void labelsIn(QByteArrayView line, QByteArrayView text);
    void set(Field field, QByteArrayView value);

    QByteArray m_server;
    QByteArray m_lowered;  // reused buffers
    QByteArray m_key;
    QByteArray m_labelKey;

    std::array<QByteArray, 4> m_phraseLine;  // by Meaning: the first line that said it
    std::array<bool, 4> m_phraseFound{};
    QByteArrayView m_firstLine;
    QByteArray m_answerHead;

    // The record: fields since the first domain name label, or since the start while no
    // such label has come. Text above the domain name (a disclaimer) sets no field.
    WhoisVerdict m_fields;
    bool m_domainSeen = false;
    unsigned m_kinds = 0;  // bit per Field that had a value
    bool m_freeStatus = false;
    bool m_invalidStatus = false;
    QByteArray m_referral;
    bool m_nameHasDot = false;
    bool m_zoneRecord = false;    // a domain name without a dot: a directory's record of a zone
    bool m_dottedRecord = false;  // a domain name with a dot: a record of a name
    bool m_awaiting = false;
    Field m_awaitedField = Field::DomainName;
    qsizetype m_awaitedIndent = 0;
};

void Reader::read(const QByteArray& answer) {
    m_answerHead = head(answer, kWaitWindow).toByteArray();
    const char* data = answer.constData();
    const qsizetype size = answer.size();
    // The next CR and LF are found once each and reused until passed, so an answer that uses
    // only one of them is still read in one pass.
    const char* const last = data + size;
    const char* nextLf = nullptr;
    const char* nextCr = nullptr;
    const auto after = [last](const char* from, char c, const char*& cached) {
        if (cached == nullptr || (cached != last && cached < from)) {
            const void* hit = std::memchr(from, c, static_cast<size_t>(last - from));
            cached = hit ? static_cast<const char*>(hit) : last;
        }
        return cached;
    };
    qsizetype pos = 0;
    while (pos < size) {
        // Lines end at CR, LF or CR LF; a run of line ends is a run of empty lines.
        const char* from = data + pos;
        const char* end = std::min(after(from, '\n', nextLf), after(from, '\r', nextCr));
        const QByteArrayView line(from, end - from);
        const qsizetype lineStart = pos;
        pos = (end - data) + 1;

        const QByteArrayView text = trimmed(line);
        if (text.isEmpty())
            continue;
        if (m_firstLine.isEmpty())
            m_firstLine = text;
        if (lineStart < kPhraseWindow && text.size() <= kMaxPhraseLine)
            phrasesIn(text);
        if (text.front() == '%' || text.front() == '#') {
            m_awaiting = false;
            continue;
        }
        labelsIn(line, text);
    }
}

void Reader::phrasesIn(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == '%' || text.front() == '#' || text.front() == '*' ||
                               text.front() == '>' || isBlank(text.front())))
        text = text.sliced(1);
    const PhraseTable& table = phraseTable();
    if (text.size() < table.shortest)
        return;
    normalise(text, m_lowered);
    const QByteArrayView lowered(m_lowered);
    TripleSet triples;
    for (qsizetype i = 0; i + 2 < lowered.size(); ++i)
        triples.add(TripleSet::hash(lowered.data() + i));
    // Where the value of a labelled field starts, when its label is no statement about the
    // name (a holder, a registrar, a remark): a phrase found from there on is that field's text.
    // Worked out only for a line that holds a free phrase.
    qsizetype valueStart = -1;
    const auto fieldValueStart = [&]() {
        if (valueStart >= 0)
            return valueStart;
        valueStart = lowered.size() + 1;
        const qsizetype colon = head(lowered, kMaxLabel + 1).indexOf(':');
        QByteArrayView key = colon > 0 ? lowered.first(colon) : QByteArrayView();
        while (!key.isEmpty() && (key.back() == '.' || key.back() == ' '))
            key.chop(1);
        if (key.isEmpty())
            return valueStart;
        m_labelKey.resize(key.size());
        std::memcpy(m_labelKey.data(), key.data(), static_cast<size_t>(key.size()));
        const auto found = labelIndex().constFind(m_labelKey);
        if (found != labelIndex().constEnd() && *found != Field::DomainName &&
            *found != Field::Status)
            valueStart = colon + 1;
        return valueStart;
    };
    for (const auto& phrase : table.entries) {
        const auto meaning = static_cast<size_t>(phrase.meaning);
        if (m_phraseFound[meaning] || phrase.text.size() > lowered.size() ||
            !triples.has(phrase.first) || !triples.has(phrase.last))
            continue;
        if (!phrase.server.isEmpty() && m_server != phrase.server)
            continue;
        bool match = false;
        switch (phrase.match) {
            case Match::Anywhere: {
                const void* at =
                    memmem(lowered.data(), static_cast<size_t>(lowered.size()), phrase.text.data(),
                           static_cast<size_t>(phrase.text.size()));
                match = at && (phrase.meaning != Meaning::Free ||
                               static_cast<const char*>(at) - lowered.data() < fieldValueStart());
                break;
            }
            case Match::WholeLine:
                match = lowered == phrase.text;
                break;
            case Match::AfterName:
                if (lowered.endsWith(phrase.text)) {
                    const QByteArrayView name = lowered.first(lowered.size() - phrase.text.size());
                    match = name.count(' ') <= 2 && name.contains('.');
                }
                break;
        }
        if (match) {
            m_phraseFound[meaning] = true;
            m_phraseLine[meaning] = text.toByteArray();
        }
    }
}

void Reader::labelsIn(QByteArrayView line, QByteArrayView text) {
    LabelHit hit;
    const bool isLabel = findLabel(trimmedLeft(line), m_key, hit);
    // "Label:" alone: the value is the next line when that is indented deeper ("Registrar:\n
    //     Example Ltd [Tag = EXAMPLE]") or is not shaped as "label: value" itself.
    if (m_awaiting) {
        m_awaiting = false;
        const bool labelShaped = isLabel || head(text, kMaxLabel + 1).indexOf(':') > 0;
        if (!labelShaped || indentOf(line) > m_awaitedIndent) {
            set(m_awaitedField, trimmedLeft(line));
            return;
        }
    }
    if (!isLabel)
        return;
    if (hit.value.isEmpty()) {
        m_awaiting = true;
        m_awaitedField = hit.field;
        m_awaitedIndent = indentOf(line);
        return;
    }
    set(hit.field, hit.value);
}

void Reader::set(Field field, QByteArrayView value) {
    if (field == Field::Remark)
        return;
    if (field == Field::Referral) {
        if (m_referral.isEmpty() && isHostName(trimmed(value)))
            m_referral = trimmed(value).toByteArray();
        return;
    }
    if (field == Field::DomainName) {
        if (trimmed(value).contains('.'))
            m_dottedRecord = true;
        else
            m_zoneRecord = true;
    }
    if (field == Field::DomainName && !m_domainSeen) {
        m_domainSeen = true;
        m_fields = WhoisVerdict{};
        m_kinds = 0;
        m_freeStatus = false;
        m_invalidStatus = false;
    }
    m_kinds |= 1u << static_cast<unsigned>(field);
    switch (field) {
        case Field::Registrar:
            m_fields.registrar = value.toByteArray();
            break;
        case Field::WhoisServer:
            if (isHostName(trimmed(value)))
                m_fields.whois_server = trimmed(value).toByteArray();
            break;
        case Field::ReferralUrl:
            m_fields.referal_url = value.toByteArray();
            break;
        case Field::Status:
            if (!m_fields.status.isEmpty())
                m_fields.status += ", ";
            m_fields.status += value;
            m_freeStatus = m_freeStatus || startsWithAny(value, WhoisPhrases::freeStatuses());
            m_invalidStatus =
                m_invalidStatus || startsWithAny(value, WhoisPhrases::invalidStatuses());
            break;
        case Field::Updated:
            m_fields.date_update = value.toByteArray();
            break;
        case Field::Created:
            m_fields.date_create = value.toByteArray();
            break;
        case Field::Expires:
            m_fields.date_expire = value.toByteArray();
            break;
        case Field::DomainName:
        case Field::NameServer:
        case Field::Holder:
        case Field::Remark:
        case Field::Referral:
            break;
    }
}

WhoisVerdict Reader::verdict() const {
    WhoisVerdict v;
    if (m_firstLine.isEmpty()) {
        v.reason = "empty answer";
        return v;
    }
    // A record: a domain name and one more field, or, with no domain name label, two kinds of
    // record fields.
    const unsigned others = m_kinds & ~(1u << static_cast<unsigned>(Field::DomainName));
    const bool record = m_domainSeen ? others != 0 : std::popcount(others) >= 2;
    const auto found = [this](Meaning m) { return m_phraseFound[static_cast<size_t>(m)]; };
    const auto line = [this](Meaning m) { return m_phraseLine[static_cast<size_t>(m)]; };
    const bool saysFree = found(Meaning::Free) || (record && m_freeStatus);
    // The fields that only a registered name has; a status and the name itself do not count,
    // since free answers are laid out as records too ("Domain: x.de / Status: free").
    const auto bit = [](Field f) { return 1u << static_cast<unsigned>(f); };
    const int evidence = std::popcount(m_kinds & (bit(Field::Registrar) | bit(Field::Created) |
                                                  bit(Field::Expires) | bit(Field::Updated) |
                                                  bit(Field::NameServer) | bit(Field::Holder)));

    // A directory names the server that holds the record: the answer says nothing of the name,
    // unless that server's record follows (a client that followed the referral itself).
    if (!m_referral.isEmpty() && !(m_dottedRecord && record && evidence >= 2)) {
        v.referral = m_referral;
        v.reason = "referred to " + m_referral;
        return v;
    }
    if (m_zoneRecord && m_nameHasDot && !m_dottedRecord &&
        (m_server == "whois.iana.org" ||
         QByteArrayView(m_answerHead).contains("IANA WHOIS server"))) {
        v.reason = "the answer describes the zone, not the name";
        return v;
    }

    if (found(Meaning::Throttled) && (!record || saysFree)) {
        v.reason = reasonFrom(line(Meaning::Throttled));
        v.throttled = true;
        // The wait may be named on the line after the notice ("... has been exceeded / and
        // will be replenished in 50 seconds").
        v.retryAfterSeconds = namedWait(m_answerHead.toLower());
        return v;
    }
    if ((found(Meaning::Invalid) && !record) || (record && m_invalidStatus)) {
        v.reason = found(Meaning::Invalid) ? reasonFrom(line(Meaning::Invalid))
                                           : "invalid name: " + reasonFrom(m_fields.status);
        return v;
    }
    if (found(Meaning::Reserved)) {
        if (record)
            v = m_fields;
        v.outcome = WhoisVerdict::Registered;
        v.reason = reasonFrom(line(Meaning::Reserved));
        if (v.status.isEmpty())
            v.status = v.reason;
        return v;
    }
    if (saysFree && record && evidence >= 2) {
        // A record's fields outweigh a no-match phrase beside them (a footer, a notice).
        v = m_fields;
        v.outcome = WhoisVerdict::Registered;
        return v;
    }
    if (found(Meaning::Free) && !m_freeStatus && record && evidence == 1) {
        v.reason = "the answer says free beside a record: " +
                   reasonFrom(found(Meaning::Free) ? line(Meaning::Free) : m_fields.status);
        return v;
    }
    if (saysFree) {
        v.outcome = WhoisVerdict::NotRegistered;
        // The line that decided it, for a user checking how a server's answers are read.
        v.reason = found(Meaning::Free) ? reasonFrom(line(Meaning::Free))
                                        : "free status: " + reasonFrom(m_fields.status);
        return v;
    }
    if (record) {
        v = m_fields;
        v.outcome = WhoisVerdict::Registered;
        return v;
    }
    v.reason = "unrecognised answer: " + reasonFrom(m_firstLine);
    return v;
}

}  // namespace

WhoisVerdict DVerdictEngine::judge(const QByteArray& answer, const QByteArray& server,
                                   const QByteArray& name) {
    if (answer == DJustDNSCheckSocket::RegisteredText()) {
        WhoisVerdict v;
        v.outcome = WhoisVerdict::Registered;
        return v;
    }
    if (answer == DJustDNSCheckSocket::NotRegisteredText()) {
        WhoisVerdict v;
        v.outcome = WhoisVerdict::NotRegistered;
        return v;
    }
    Reader reader(server, name);
    reader.read(answer);
    return reader.verdict();
}
