/*
 * Turns the run's settings into candidate domain names in one of four modes and passes each one to
 * the receiver. Run clears the per-run counters, copies the zone table, and calls the generator
 * for the chosen mode. The generators build word lists, widen them through ExpandAlternatives and
 * EmitWithSynonyms, and pass each one to EmitItems. From there a name goes through EmitName,
 * AddWithZones and AcceptCandidate, which apply Max.words, the hyphen setting, the zones,
 * Max.results, Max.length and the host-name checks. Counts of what each step left out build the
 * reasons returned after the run. The settings and progress pointers are set only while Run
 * executes, and a cancel is polled and then latched.
 */
#include "DNameGenerator.h"

#include "DCandidateReceiver.h"
#include "DDictionaries.h"
#include "DGenerationProgress.h"
#include "StoredName.h"
#include "storage/ZoneTable.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Captions passed to SetRange. The second is used only when ExpandAlternatives starts a line of
// wildcard patterns.
const QString kCaption = u"Generating domain names..."_s;
const QString kWildcardCaption = u"Generating Domain Names22..."_s;

// The sum is formed in 64 bits and capped. For example, a = 0xFFFFFFF0 and b = 0x20 gives
// 0xFFFFFFFF instead of wrapping to 0x10.
quint32 saturatingAdd(quint32 a, quint64 b) {
    const quint64 sum = quint64(a) + b;
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<quint32>(sum);
}

// Checking b against max / a finds an overflowing product before it is formed. A zero factor
// always gives 0.
quint64 saturatingMul(quint64 a, quint64 b) {
    if (a != 0 && b > std::numeric_limits<quint64>::max() / a)
        return std::numeric_limits<quint64>::max();
    return a * b;
}

// n! / (n - k)!, saturated at the largest 64-bit number.
quint64 fallingFactorial(quint64 n, quint64 k) {
    // Example: n = 5 and k = 2 multiply 5 by 4 to give 20, the number of ordered picks of 2 from
    // 5. When k > n no such pick exists, so the result is 0.
    quint64 result = 1;
    for (quint64 i = 0; i < k && i < n; ++i)
        result = saturatingMul(result, n - i);
    return k > n ? 0 : result;
}

// Caps a 64-bit count at the largest value that quint32 counters and progress ranges can hold.
quint32 clamp32(quint64 value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<quint32>(value);
}

// Tokens separated by blanks, line feeds and carriage returns.
QStringList listTokens(const QString& text) {
    QStringList tokens;
    qsizetype start = -1;
    // The loop also runs at i == size, where it acts as a final separator so a trailing token is
    // closed. Example: "a  b\n" gives ["a", "b"], and the doubled blank yields no empty token.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator =
            i == text.size() || text[i] == u' ' || text[i] == u'\n' || text[i] == u'\r';
        if (separator) {
            if (start >= 0)
                tokens.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return tokens;
}

// At most 253 characters, each label at most 63: what DNS can carry.
bool isDomainLength(const QByteArray& name) {
    if (name.size() > 253)
        return false;
    qsizetype label = 0;
    for (const char c : name) {
        // The label length restarts at each dot. For example, "abc.de" reaches at most 3.
        label = c == '.' ? 0 : label + 1;
        if (label > 63)
            return false;
    }
    return true;
}

// The first character turned to upper case, whatever its category: a circled or a Roman-numeral
// letter and a title-case digraph have upper-case forms too, though none of them counts as lower
// case.
QString capitalised(const QString& word) {
    if (word.isEmpty())
        return word;
    QString result = word;
    result[0] = result[0].toUpper();
    return result;
}

// The slots a group position allows.
struct Slots {
    bool start = false;
    bool middle = false;
    bool end = false;
};

// A position value not listed here allows no slot, so such a group takes no part in Advanced mode
// and covers nothing in ZeroReason.
Slots slotsOf(quint32 position) {
    switch (position) {
        case POS_START:
            return {true, false, false};
        case POS_MIDDLE:
            return {false, true, false};
        case POS_END:
            return {false, false, true};
        case POS_ANYWHERE:
            return {true, true, true};
        case POS_START_MID:
            return {true, true, false};
        case POS_MID_END:
            return {false, true, true};
        case POS_START_END:
            return {true, false, true};
        default:
            return {};
    }
}

}  // namespace

// Only references are kept. The dictionaries, the zone table and the receiver must outlive every
// Run call.
DNameGenerator::DNameGenerator(DDictionaries& dictionaries, ZoneTable& zones,
                               DCandidateReceiver& receiver)
    : m_dictionaries(dictionaries), m_zoneTable(zones), m_receiver(receiver) {}

quint32 DNameGenerator::Run(int mode, const TaskBuilderSettings& settings,
                            DGenerationProgress& progress) {
    // Every per-run counter is reset before dispatch, so the reasons reflect only this run. m_runs
    // counts runs across the generator's life.
    m_settings = &settings;
    m_progress = &progress;
    m_mode = mode;
    m_cancelled = false;
    m_accepted = 0;
    m_skipped.fill(0);
    m_progressPos = 0;
    m_resultLimit = kNoLimit;
    m_wordsRefused = 0;
    m_fewestWordsRefused = 0;
    m_tooLong = 0;
    m_overLimit = 0;
    m_limitStopped = false;
    m_unmatched.clear();
    m_unmatchedCount = 0;
    m_reasons.clear();
    ++m_runs;
    m_showSpaces = m_receiver.DomainNamesShowSpaces();
    m_showUpperCase = m_receiver.DomainNamesShowUpperCase();
    m_zones.clear();
    // The zones are copied once per run. Every name in the run then sees the same names, minimum
    // lengths and ticks.
    for (const Zone& zone : m_zoneTable.zones())
        m_zones.push_back({zone.name_zone, zone.min_length, zone.is_selected != 0});

    quint32 result = 0;
    switch (mode) {
        case MODE_DIRECT:
            result = GenerateDirect();
            break;
        case MODE_SIMPLE_WORDS:
            result = GenerateSimpleWords();
            break;
        case MODE_DICTIONARIES:
            result = GenerateDictionaries();
            break;
        case MODE_ADVANCED:
            result = GenerateAdvanced();
            break;
        default:
            break;
    }
    // The receiver is told the candidates have ended even when the mode is unknown and the result
    // is 0.
    m_receiver.EndCandidates();
    m_reasons = collectReasons(result, settings);
    // Run clears the pointers once it returns, and the helpers dereference them without a check.
    // Call those helpers only from inside Run.
    m_settings = nullptr;
    m_progress = nullptr;
    return result;
}

// Every unmatched pattern is counted, but only the first three are kept for the message. Example:
// five misses show three patterns "and 2 more".
void DNameGenerator::noteUnmatched(const QString& pattern) {
    ++m_unmatchedCount;
    if (m_unmatched.size() < 3)
        m_unmatched.append(pattern.trimmed());
}

QStringList DNameGenerator::collectReasons(quint32 result,
                                           const TaskBuilderSettings& settings) const {
    QStringList reasons;
    // A run that gave nothing for a reason the user can mend says only that.
    if (result == 0) {
        const QString mend = ZeroReason(m_mode, settings);
        if (!mend.isEmpty())
            return {mend};
    }
    // The noun depends on the mode. Phrase patterns report "phrase", and all other unmatched
    // patterns report "dictionary word".
    if (m_unmatchedCount > 0) {
        const QString what = m_mode == MODE_DICTIONARIES && settings.UsePhraseDictionary
                                 ? u"phrase"_s
                                 : u"dictionary word"_s;
        QString list = u"\"%1\""_s.arg(m_unmatched.join(u"\", \""_s));
        if (m_unmatchedCount > m_unmatched.size())
            list += u" and %1 more"_s.arg(m_unmatchedCount - m_unmatched.size());
        reasons.append(u"No %1 matches %2"_s.arg(what, list));
    }
    // When nothing was produced, the message gives the smallest word count that was refused, so
    // the user sees how far Max.words would have to rise.
    if (m_wordsRefused > 0) {
        const QString what = m_mode == MODE_ADVANCED ? u"combinations of the groups"_s : u"names"_s;
        if (result == 0)
            reasons.append(u"The %1 need at least %2 words, but Max.words is %3"_s.arg(what)
                               .arg(m_fewestWordsRefused)
                               .arg(settings.MaxWords));
        else
            reasons.append(
                u"%1 %2 left out: they need more words than Max.words (%3)"_s.arg(m_wordsRefused)
                    .arg(what)
                    .arg(settings.MaxWords));
    }
    if (m_tooLong > 0)
        reasons.append(u"%1 names longer than Max.length (%2) left out"_s.arg(m_tooLong).arg(
            settings.MaxLength));
    // At most one Max.results message is given. A zero limit comes first. In Direct mode the
    // message states the total the limit cut down. Otherwise it reports a stop, except when the
    // stop came from a cancel.
    if (settings.AllResults == 0 && settings.MaxResults == 0) {
        reasons.append(u"Max.results is 0"_s);
    } else if (m_mode == MODE_DIRECT && m_overLimit > 0) {
        reasons.append(u"%1 of %2 (Max.results)"_s.arg(result).arg(quint64(result) + m_overLimit));
    } else if (m_limitStopped && !m_cancelled) {
        reasons.append(u"Max.results (%1) reached: the run stopped there"_s.arg(result));
    }
    const QString skipped = skippedSummary();
    if (!skipped.isEmpty())
        reasons.append(skipped);
    return reasons;
}

bool DNameGenerator::cancelSeen() {
    // The cancel is latched on first sight. Pinning m_resultLimit to the names accepted so far
    // keeps the later limit checks from going on.
    if (!m_cancelled && m_progress->isCancelled()) {
        m_cancelled = true;
        m_resultLimit = m_accepted;
    }
    return m_cancelled;
}

void DNameGenerator::advance(quint32 steps) {
    // The position saturates at the quint32 maximum, so long runs cannot wrap the progress bar
    // back to the start.
    m_progressPos = saturatingAdd(m_progressPos, steps);
}

// ---- the last steps every mode shares ------------------------------------------------------

void DNameGenerator::AddWithZones(const QString& stem, const QString& display, quint32& counter) {
    const TaskBuilderSettings& s = *m_settings;
    const bool all = s.AllResults != 0;
    const qsizetype length = stem.size();

    // The first zone in table order whose name ends the stem, ignoring case, wins. The stem must
    // be longer than that zone name, so a bare zone name does not match.
    const ZoneEntry* matched = nullptr;
    for (const ZoneEntry& zone : m_zones) {
        if (zone.name.size() < length && stem.endsWith(zone.name, Qt::CaseInsensitive)) {
            matched = &zone;
            break;
        }
    }
    // Example: with a stem of 8 characters and a matched zone name of 4 with min_length 3, 8 − 4 =
    // 4 ≥ 3, so the stem counts as a full name. This holds whether or not that zone is ticked.
    const bool matchedFits = matched && length - matched->name.size() >= matched->min_length;
    // The names of this stem the Max.results limit leaves out, from the zone at index on.
    auto leftOut = [&](std::size_t from, bool withMatched) {
        quint64 names = withMatched && matchedFits ? 1 : 0;
        for (std::size_t i = from; i < m_zones.size(); ++i) {
            const ZoneEntry& zone = m_zones[i];
            if (&zone != matched && zone.selected && length >= zone.min_length)
                ++names;
        }
        if (names > 0) {
            m_overLimit += names;
            m_limitStopped = true;
        }
    };
    // A stem that arrives with the limit already reached adds nothing. All the names it would have
    // given are counted as over the limit for the Direct mode message.
    if (!all && counter >= s.MaxResults) {
        leftOut(0, true);
        return;
    }

    // The counter stops at the quint32 maximum instead of wrapping to 0.
    auto count = [&counter] {
        if (counter != 0xFFFFFFFFu)
            ++counter;
    };
    // The stem that already carries a zone is emitted once, as it is, ahead of any added zones.
    if (matchedFits) {
        if (AcceptCandidate(stem, display))
            count();
    }
    // Each ticked zone other than the matched one is appended if the whole stem meets its
    // min_length. The limit is checked before each zone, and the zones not reached are counted as
    // left out.
    for (std::size_t i = 0; i < m_zones.size(); ++i) {
        const ZoneEntry& zone = m_zones[i];
        if (!all && counter >= s.MaxResults) {
            leftOut(i, false);
            break;
        }
        if (&zone == matched || !zone.selected)
            continue;
        if (length >= zone.min_length) {
            if (AcceptCandidate(stem + zone.name, display + zone.name))
                count();
        }
    }
}

bool DNameGenerator::AcceptCandidate(const QString& name, const QString& display) {
    // Length is tested in UTF-16 characters before conversion. Too long a name is counted and
    // never reaches the receiver.
    if (static_cast<quint64>(name.size()) > m_settings->MaxLength) {
        if (m_tooLong != 0xFFFFFFFFu)
            ++m_tooLong;
        return false;
    }
    StoredName stored = ToStoredName(name);
    // The domain-length test runs on the converted bytes, so a converted name that grows past the
    // DNS limits is also refused.
    if (stored.ok && !isDomainLength(stored.text))
        stored.fault = NameFault::Length;
    // A name that is no valid host name is dropped and counted with its reason: it cannot be
    // registered, and a server's "no match" for it would read as free.
    if (stored.fault != NameFault::None) {
        // Each fault kind keeps its own saturating counter, indexed by the fault's value, for the
        // summary.
        quint32& count = m_skipped[static_cast<int>(stored.fault)];
        if (count != 0xFFFFFFFFu)
            ++count;
        return false;
    }
    m_receiver.AddCandidate(stored.text, display);
    return true;
}

quint32 DNameGenerator::skipped() const {
    // The counters are summed in 64 bits and then clamped, so several full counters cannot wrap
    // the total.
    quint64 total = 0;
    for (const quint32 count : m_skipped)
        total += count;
    return clamp32(total);
}

QString DNameGenerator::skippedSummary() const {
    static const char16_t* const kReasons[kFaultKinds] = {
        nullptr,
        u"with characters a host name cannot hold",
        u"with a hyphen at the start or end of a label, or \"--\" in its third and fourth place",
        u"with an \"xn--\" label that does not decode",
        u"with an international label that IDNA 2008 does not allow",
        u"with a label longer than 63 or a name longer than 253 characters",
    };
    QStringList parts;
    // Index 0 is the no-fault entry, so the loop starts at 1. Example: two bad-character names and
    // one over-long name give "3 skipped as no valid host name: 2 with characters...; 1 with a
    // label...".
    for (int i = 1; i < kFaultKinds; ++i) {
        if (m_skipped[i] > 0)
            parts.append(QString::number(m_skipped[i]) + u' ' + QString::fromUtf16(kReasons[i]));
    }
    if (parts.isEmpty())
        return {};
    return QString::number(skipped()) + u" skipped as no valid host name: "_s + parts.join(u"; "_s);
}

void DNameGenerator::EmitItems(const QStringList& items) {
    const TaskBuilderSettings& s = *m_settings;
    if (m_cancelled)
        return;
    // A name of more words than Max.words is left out, and counted so the user hears why.
    const auto refuse = [this](quint64 words) {
        if (m_wordsRefused != 0xFFFFFFFFu)
            ++m_wordsRefused;
        const quint32 needed = clamp32(words);
        if (m_fewestWordsRefused == 0 || needed < m_fewestWordsRefused)
            m_fewestWordsRefused = needed;
    };
    // A quick check on the item count comes before splitting, since splitting can only add words.
    if (static_cast<quint64>(items.size()) > s.MaxWords) {
        refuse(static_cast<quint64>(items.size()));
        return;
    }

    QStringList words;
    words.reserve(items.size());
    // A phrase item is cut at its blanks, so "big apple" counts as two words for Max.words and can
    // take a hyphen between them.
    for (const QString& item : items) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype blank = item.indexOf(u' ', from);
            if (blank < 0)
                break;
            words.append(item.mid(from, blank - from));
            from = blank + 1;
        }
        QString last = from == 0 ? item.toLower() : item.mid(from).toLower();
        if (!last.isEmpty())
            words.append(std::move(last));
    }
    const qsizetype count = words.size();
    // This is the second check, on the real word count after phrases were split.
    if (static_cast<quint64>(count) > s.MaxWords) {
        refuse(static_cast<quint64>(count));
        return;
    }

    std::vector<char> hyphens(count > 0 ? count - 1 : 0, 0);
    // Never and always each give a single name. Any other hyphen setting tries every pattern, so n
    // words give 2^(n−1) names.
    if (s.Hyphens == HYPHENS_NEVER || s.Hyphens == HYPHENS_ALWAYS) {
        if (s.Hyphens == HYPHENS_ALWAYS)
            std::fill(hyphens.begin(), hyphens.end(), 1);
        EmitName(words, hyphens);
        return;
    }
    if (count == 0)
        return;
    // Every hyphen pattern in the order of a counter whose bit i puts a hyphen after word i; the
    // counter is a bit array, so any number of words works.
    for (;;) {
        // Example with words a, b, c: the patterns [0,0], [1,0], [0,1], [1,1] give abc, a-bc, ab-c
        // and a-b-c. The limit is checked after each.
        EmitName(words, hyphens);
        if (limitReached())
            return;
        std::size_t bit = 0;
        while (bit < hyphens.size() && hyphens[bit]) {
            hyphens[bit] = 0;
            ++bit;
        }
        if (bit == hyphens.size())
            return;
        hyphens[bit] = 1;
    }
}

void DNameGenerator::EmitName(const QStringList& words, const std::vector<char>& hyphens) {
    // The stem gets only the hyphens. The display also gets blanks between unhyphenated words and
    // capital first letters, when the receiver asks for them.
    QString stem;
    QString display;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        stem += word;
        display += m_showUpperCase ? capitalised(word) : word;
        if (i + 1 < words.size()) {
            if (hyphens[i]) {
                stem += u'-';
                display += u'-';
            } else if (m_showSpaces) {
                display += u' ';
            }
        }
    }
    // Progress is reported and a cancel is polled once per name, before the name is added.
    m_progress->Update(m_accepted, m_progressPos);
    cancelSeen();
    AddWithZones(stem, display, m_accepted);
}

// ---- Direct and Simple words -----------------------------------------------------------------

quint32 DNameGenerator::GenerateDirect() {
    // Each token is used both as stem and as display. Direct mode counts in a local variable and
    // leaves the progress position at 0.
    quint32 count = 0;
    for (const QString& token : listTokens(m_settings->DomainsList)) {
        // A long list pasted or piped in still stops when the user cancels.
        if (m_progress->isCancelled())
            break;
        AddWithZones(token, token, count);
        m_progress->Update(count, 0);
    }
    return count;
}

quint32 DNameGenerator::GenerateSimpleWords() {
    const TaskBuilderSettings& s = *m_settings;
    m_accepted = 0;
    // Words are lowered before use, and an empty list produces nothing. c caps the selection size
    // at Max.words.
    QStringList words = listTokens(s.WordsList);
    for (QString& word : words)
        word = word.toLower();
    if (words.isEmpty())
        return 0;

    const quint64 n = static_cast<quint64>(words.size());
    const quint64 c = std::min<quint64>(n, s.MaxWords);
    m_resultLimit = s.AllResults ? kNoLimit : s.MaxResults;
    quint64 kmin = s.UseAllWords ? n : 1;
    m_progressPos = 0;

    // The range is the number of ordered selections of 1 to c words, capped at the limit. Example:
    // 3 words and Max.words 2 give 3 + 6 = 9. With Max.results 5 the terms add to 3, then to 5,
    // and the loop stops.
    quint64 estimate = 0;
    for (quint64 k = kmin; k <= c; ++k) {
        const quint64 term = std::min<quint64>(fallingFactorial(c, k), m_resultLimit);
        estimate = std::min<quint64>(estimate + term, m_resultLimit);
        if (estimate >= m_resultLimit)
            break;
    }
    m_progress->SetRange(clamp32(std::min<quint64>(estimate, m_resultLimit)), kCaption);

    // Phrase alternatives are applied once to the whole list in its given order, before any
    // permutation.
    ApplyPhraseAlternatives(words);

    // When all words must be used but Max.words is smaller, selections of c words are made
    // instead.
    if (s.UseAllWords && kmin > c)
        kmin = c;
    // With no word allowed per name there is no selection at all.
    if (c > 0)
        EnumeratePermutations(
            words, static_cast<quint32>(kmin), static_cast<quint32>(c),
            [this](const QStringList& selection) { EmitWithSynonyms(selection); });
    return m_accepted;
}

void DNameGenerator::EnumeratePermutations(const QStringList& items, quint32 kmin, quint32 kmax,
                                           const Action& action) {
    const qsizetype n = items.size();
    // Selections come in lexicographic order of item positions, produced one from the next, so
    // no count of selections (which overflows past 20 items) is ever needed.
    for (quint64 k = kmin; k <= kmax; ++k) {
        if (limitReached() || cancelSeen())
            return;
        if (static_cast<qsizetype>(k) > n)
            continue;
        const qsizetype kk = static_cast<qsizetype>(k);
        // pos holds the chosen item indexes in order, and used marks which items they take.
        std::vector<qsizetype> pos(kk);
        std::vector<char> used(n, 0);
        for (qsizetype i = 0; i < kk; ++i) {
            pos[i] = i;
            used[i] = 1;
        }
        QStringList selection;
        selection.resize(kk);
        for (;;) {
            for (qsizetype i = 0; i < kk; ++i)
                selection[i] = items[pos[i]];
            action(selection);
            advance(1);
            m_progress->Update(m_accepted, m_progressPos);
            if (limitReached() || cancelSeen())
                return;

            // The rightmost position that can move to a larger unused index does so. Example for 3
            // items taken 2 at a time: (0,1), (0,2), (1,0), (1,2), (2,0), (2,1). For k = 0 one
            // empty selection is passed before the loop ends.
            qsizetype i = kk - 1;
            for (; i >= 0; --i) {
                used[pos[i]] = 0;
                qsizetype next = pos[i] + 1;
                while (next < n && used[next])
                    ++next;
                if (next < n) {
                    pos[i] = next;
                    used[next] = 1;
                    break;
                }
            }
            if (i < 0)
                break;
            // The positions to the right are refilled with the smallest unused indexes, which
            // gives the least next selection in lexicographic order.
            qsizetype free = 0;
            for (qsizetype j = i + 1; j < kk; ++j) {
                while (used[free])
                    ++free;
                pos[j] = free;
                used[free] = 1;
            }
        }
        if (k == kmax)
            break;
    }
}

QString DNameGenerator::ZeroReason(int mode, const TaskBuilderSettings& settings) const {
    // Only the first cause found is reported. Checks run in this order: no ticked zone in the live
    // table, an empty word or phrase table, then the first of Start, Middle and End that no group
    // can fill.
    const QList<Zone>& zones = m_zoneTable.zones();
    if (std::none_of(zones.cbegin(), zones.cend(),
                     [](const Zone& zone) { return zone.is_selected != 0; })) {
        return u"No domain zone is ticked"_s;
    }
    if (mode == MODE_DICTIONARIES) {
        const DWordTable& table =
            settings.UsePhraseDictionary ? m_dictionaries.Phrases : m_dictionaries.Dictionary;
        if (table.IsEmpty())
            return u"The dictionaries are empty"_s;
    }
    if (mode == MODE_ADVANCED) {
        Slots covered;
        for (const TaskBuilderGroup& group : settings.Groups) {
            const Slots allowed = slotsOf(group.Position);
            covered.start |= allowed.start;
            covered.middle |= allowed.middle;
            covered.end |= allowed.end;
        }
        for (const auto& [present, name] :
             {std::pair{covered.start, u"Start"_s}, std::pair{covered.middle, u"Middle"_s},
              std::pair{covered.end, u"End"_s}}) {
            if (!present)
                return u"Advanced mode needs at least one %1 group"_s.arg(name);
        }
    }
    return {};
}

// ---- Dictionaries ----------------------------------------------------------------------------

quint32 DNameGenerator::GenerateDictionaries() {
    const TaskBuilderSettings& s = *m_settings;
    m_accepted = 0;
    m_resultLimit = s.AllResults ? kNoLimit : s.MaxResults;
    m_progressPos = 0;

    // Lines are cut at line feeds and carriage returns. Empty lines, as with a CRLF pair, are
    // dropped.
    QStringList lines;
    {
        qsizetype start = 0;
        const QString& text = s.PatternsList;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
                if (i > start)
                    lines.append(text.mid(start, i - start));
                start = i + 1;
            }
        }
    }

    for (const QString& line : lines) {
        if (cancelSeen())
            break;
        if (s.UsePhraseDictionary) {
            // Runs of blanks collapse to one, and * and ? become the % and _ that Match receives.
            QString pattern;
            pattern.reserve(line.size());
            for (qsizetype i = 0; i < line.size(); ++i) {
                const QChar ch = line[i];
                if (ch == u' ' && i > 0 && line[i - 1] == u' ')
                    continue;
                pattern += ch == u'*' ? QChar(u'%') : ch == u'?' ? QChar(u'_') : ch;
            }
            QStringList phrases;
            m_dictionaries.Phrases.Match(pattern, phrases);
            if (phrases.isEmpty())
                noteUnmatched(line);
            for (const QString& phrase : phrases)
                EmitItems(QStringList{phrase});
        } else {
            // Each blank-separated token records whether it had a wildcard. Example: "*ly go"
            // gives tokens ["%ly", "go"] with flags [1, 0]. Only "%ly" is looked up, and "go"
            // passes through unchanged.
            QStringList tokens;
            QList<int> flags;
            QString token;
            bool wildcard = false;
            auto endToken = [&] {
                if (!token.isEmpty()) {
                    tokens.append(token);
                    flags.append(wildcard ? 1 : 0);
                }
                token.clear();
                wildcard = false;
            };
            for (qsizetype i = 0; i < line.size(); ++i) {
                QChar ch = line[i];
                if (ch == u'*') {
                    ch = u'%';
                    wildcard = true;
                } else if (ch == u'?') {
                    ch = u'_';
                    wildcard = true;
                }
                // The line's last character always belongs to the last token, a blank too.
                if (i + 1 == line.size()) {
                    token += ch;
                    endToken();
                } else if (ch == u' ') {
                    endToken();
                } else {
                    token += ch;
                }
            }
            ExpandAlternatives(AltWildcard, tokens, flags);
        }
    }
    return m_accepted;
}

// ---- Advanced --------------------------------------------------------------------------------

quint32 DNameGenerator::GenerateAdvanced() {
    const TaskBuilderSettings& s = *m_settings;
    m_accepted = 0;
    m_resultLimit = s.AllResults ? kNoLimit : s.MaxResults;

    // covered says which slots any group can fill. required says which slots a non-optional group
    // can fill. Without all three slots covered, nothing is produced.
    Slots covered;
    Slots required;
    for (const TaskBuilderGroup& group : s.Groups) {
        const Slots allowed = slotsOf(group.Position);
        covered.start |= allowed.start;
        covered.middle |= allowed.middle;
        covered.end |= allowed.end;
        if (!group.Optional) {
            required.start |= allowed.start;
            required.middle |= allowed.middle;
            required.end |= allowed.end;
        }
    }
    if (!covered.start || !covered.middle || !covered.end)
        return 0;

    // An optional group is left out of the first or last place when a required group can take that
    // place. Every middle-capable group may go inside.
    QList<qsizetype> starts;
    QList<qsizetype> ends;
    QList<qsizetype> middles;
    for (qsizetype i = 0; i < s.Groups.size(); ++i) {
        const TaskBuilderGroup& group = s.Groups[i];
        const Slots allowed = slotsOf(group.Position);
        if (allowed.start && !(group.Optional && required.start))
            starts.append(i);
        if (allowed.end && !(group.Optional && required.end))
            ends.append(i);
        if (allowed.middle)
            middles.append(i);
    }
    // The range is the orderings of all middle groups times the start and end choices. Skipped
    // pairs and excluded middles advance by the orderings they would have had.
    const quint64 middleOrders = fallingFactorial(middles.size(), middles.size());
    const quint32 middleSteps = clamp32(middleOrders);

    m_progressPos = 0;
    m_progress->SetRange(
        clamp32(saturatingMul(saturatingMul(middleOrders, starts.size()), ends.size())), kCaption);

    for (qsizetype first : starts) {
        for (qsizetype last : ends) {
            // The same group cannot both open and close a name.
            if (first == last) {
                advance(middleSteps);
                continue;
            }
            QStringList inner;
            for (qsizetype m : middles) {
                if (m == first || m == last)
                    advance(middleSteps);
                else
                    inner.append(QString::number(m));
            }
            const QString head = QString::number(first);
            const QString tail = QString::number(last);
            const quint32 k = static_cast<quint32>(inner.size());
            // All remaining middles are used, in every order. With none left, k is 0 and one empty
            // order still emits head plus tail. Example: groups Start 0, Middle 1, End 2 give the
            // items ["0", "1", "2"].
            EnumeratePermutations(inner, k, k, [&](const QStringList& order) {
                QStringList items;
                items.reserve(order.size() + 2);
                items.append(head);
                items.append(order);
                items.append(tail);
                ExpandAlternatives(AltGroupRef, items, QList<int>(items.size(), 1));
            });
            advance(1);
            m_progress->Update(m_accepted, m_progressPos);
        }
    }
    return m_accepted;
}

// ---- word alternatives -----------------------------------------------------------------------

bool DNameGenerator::dictionaryHasPhrase(int kind, QString& phrase) const {
    // An id of 0 is taken to mean the phrase is absent.
    switch (kind) {
        case AltPopular:
            return m_dictionaries.AlternativesDictionary.IdOf(phrase) != 0;
        case AltAcronyms:
            return m_dictionaries.Acronyms.IdInSecond(phrase) != 0;
        case AltNetSpeak:
            return m_dictionaries.NetSpeek.IdInSecond(phrase) != 0;
        default:
            return false;
    }
}

void DNameGenerator::ApplyPhraseAlternatives(const QStringList& words) {
    const TaskBuilderSettings& s = *m_settings;
    // Each enabled kind is walked on its own, so one name never mixes, say, acronyms with popular
    // alternatives.
    const int kinds[] = {s.PopularAlternatives ? AltPopular : 0, s.Acronyms ? AltAcronyms : 0,
                         s.NetSpeakWords ? AltNetSpeak : 0};
    for (int kind : kinds) {
        if (kind == 0)
            continue;
        QStringList segments;
        QList<int> flags;
        SegmentPhrases(kind, words, 0, segments, flags, false);
    }
}

void DNameGenerator::SegmentPhrases(int kind, const QStringList& words, qsizetype start,
                                    QStringList& segments, QList<int>& flags, bool found) {
    // Tries every way to cut the words from start into dictionary phrases and plain words. Flag 2
    // marks a one-word phrase, 1 a longer phrase, and 0 a plain word. Example: with "big apple"
    // known, [big, apple, pie] is expanded as [big apple, pie] with flags [1, 0].
    const qsizetype m = segments.size();
    int j = 0;
    QString phrase;
    for (qsizetype i = start; i < words.size(); ++i) {
        // A long word list can be cut in very many ways; a cancel ends the walk.
        if (cancelSeen())
            break;
        ++j;
        phrase = phrase.isEmpty() ? words[i] : phrase + u' ' + words[i];
        if (dictionaryHasPhrase(kind, phrase)) {
            segments.resize(m);
            flags.resize(m);
            segments.append(phrase);
            flags.append(j == 1 ? 2 : 1);
            found = true;
            SegmentPhrases(kind, words, i + 1, segments, flags, true);
            j = 1;
        } else if (i == start) {
            segments.append(words[i]);
            flags.append(0);
            SegmentPhrases(kind, words, i + 1, segments, flags, found);
        }
    }
    // The expansion runs only at the depth that consumed the last word (j is 1 there), and only if
    // some phrase was found. The plain list is emitted elsewhere. Before returning, segments and
    // flags are cut back to their size on entry for the caller.
    if (found && j == 1 && !m_cancelled)
        ExpandAlternatives(kind, segments, flags);
    segments.resize(m);
    flags.resize(m);
}

void DNameGenerator::ExpandAlternatives(int kind, const QStringList& items,
                                        const QList<int>& flags) {
    // One flagged item's choices. The omission adds one more pick that leaves the item out.
    struct Choice {
        qsizetype item = 0;
        QStringList words;
        bool omission = false;
        qsizetype size() const { return words.size() + (omission ? 1 : 0); }
    };
    std::vector<Choice> choices;
    std::vector<char> flagged(items.size(), 0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Only flags 1 and 2 get choices. Other items are copied unchanged into every combination.
        const int flag = i < flags.size() ? flags[i] : 0;
        if (flag != 1 && flag != 2)
            continue;
        flagged[i] = 1;
        Choice choice;
        choice.item = i;
        const QString& item = items[i];
        switch (kind) {
            case AltAcronyms:
                // For flag 2, a single matched word, the word itself stays among its own
                // alternatives.
                m_dictionaries.AcronymsGroups.ShortForms(item, choice.words);
                if (flag == 2)
                    choice.words.append(item);
                break;
            case AltThesaurus:
                m_dictionaries.Thesaurus.Synonyms(item, choice.words);
                break;
            case AltNetSpeak:
                m_dictionaries.NetSpeekGroups.ShortForms(item, choice.words);
                if (flag == 2)
                    choice.words.append(item);
                break;
            case AltPopular:
                m_dictionaries.Alternatives.Synonyms(item, choice.words);
                break;
            case AltGroupRef: {
                bool isNumber = false;
                const qsizetype index = item.toLongLong(&isNumber);
                if (isNumber && index >= 0 && index < m_settings->Groups.size()) {
                    const TaskBuilderGroup& group = m_settings->Groups[index];
                    for (const QString& word : group.Words.split(u' ', Qt::SkipEmptyParts))
                        choice.words.append(word.toLower());
                    // Only an optional group in an inner place may be dropped. The first and last
                    // items always contribute a word.
                    choice.omission = group.Optional && i != 0 && i + 1 != items.size();
                }
                break;
            }
            case AltWildcard:
                // Unmatched patterns are reported with % and _ turned back into the * and ? the
                // user typed.
                m_dictionaries.Dictionary.Match(item, choice.words);
                if (choice.words.isEmpty())
                    noteUnmatched(QString(item).replace(u'%', u'*').replace(u'_', u'?'));
                break;
            default:
                break;
        }
        choices.push_back(std::move(choice));
    }

    if (kind == AltWildcard) {
        // The range comes from the first wildcard's match count, less one, and advance(1) runs per
        // combination.
        const qsizetype first = choices.empty() ? 1 : choices.front().size();
        m_progress->SetRange(first > 0 ? clamp32(quint64(first - 1)) : 0, kWildcardCaption);
    }
    // A flagged item with no choices means no combination exists, so nothing is emitted.
    for (const Choice& choice : choices) {
        if (choice.size() == 0)
            return;
    }

    // Combinations counted like an odometer whose last wheel turns fastest; no product of the
    // list sizes is formed, so it cannot overflow.
    std::vector<qsizetype> wheel(choices.size(), 0);
    QStringList combination;
    combination.reserve(items.size());
    // Example: choice sizes 2 and 3 give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). A pick equal to
    // the word count is the omission and appends nothing.
    for (;;) {
        combination.clear();
        std::size_t c = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!flagged[i]) {
                combination.append(items[i]);
                continue;
            }
            const Choice& choice = choices[c];
            const qsizetype pick = wheel[c];
            if (pick < choice.words.size())
                combination.append(choice.words[pick]);
            ++c;
        }

        // Group-word combinations go on through phrase alternatives and then synonyms. Other kinds
        // are emitted directly.
        if (kind == AltGroupRef) {
            ApplyPhraseAlternatives(combination);
            if (m_settings->Thesaurus)
                EmitWithSynonyms(combination);
            else
                EmitItems(combination);
        } else {
            EmitItems(combination);
        }
        if (kind == AltWildcard)
            advance(1);
        if (limitReached() || cancelSeen())
            return;

        std::size_t w = wheel.size();
        while (w > 0) {
            --w;
            if (++wheel[w] < choices[w].size())
                break;
            wheel[w] = 0;
            if (w == 0)
                return;
        }
        // With no flagged items the single combination is the items themselves, emitted once.
        if (wheel.empty())
            return;
    }
}

void DNameGenerator::EmitWithSynonyms(const QStringList& words) {
    const TaskBuilderSettings& s = *m_settings;
    // Without the thesaurus setting the words are emitted once, as given.
    if (!s.Thesaurus) {
        EmitItems(words);
        return;
    }
    std::vector<qsizetype> capable;
    // Only words with a thesaurus group can take a synonym.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (m_dictionaries.Thesaurus.FirstGroupOfWord(words[i]) != 0)
            capable.push_back(i);
    }
    // The masks in increasing order, kept as a bit array (any number of capable words) and
    // stepping over every run of masks with more flagged words than allowed.
    const quint64 allowed = s.MaxWordsAlternatives;
    std::vector<char> mask(capable.size(), 0);
    quint64 set = 0;
    QList<int> flags(words.size(), 0);
    // Adds one to the mask at the given bit, carrying through set bits and keeping set equal to
    // the number of 1s. It returns false when the carry leaves the array, which means every mask
    // has been tried.
    auto addAt = [&](std::size_t bit) {
        while (bit < mask.size() && mask[bit]) {
            mask[bit] = 0;
            --set;
            ++bit;
        }
        if (bit == mask.size())
            return false;
        mask[bit] = 1;
        ++set;
        return true;
    };
    for (;;) {
        for (std::size_t b = 0; b < capable.size(); ++b)
            flags[capable[b]] = mask[b] ? 1 : 0;
        ExpandAlternatives(AltThesaurus, words, flags);
        if (limitReached() || cancelSeen())
            return;
        if (!addAt(0))
            return;
        // Adding at the lowest set bit carries past the run of masks with too many bits. Example:
        // allowed 1 and three capable words give the masks 000, 100, 010, 001, then stop.
        while (set > allowed) {
            std::size_t low = 0;
            while (!mask[low])
                ++low;
            if (!addAt(low))
                return;
        }
    }
}
