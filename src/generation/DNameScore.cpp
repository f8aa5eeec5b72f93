/*
 * Scores a stored name from 0 to 100 as the weighted sum of five parts, each from 0 to 1.
 * DScoreWords turns sorted, unique a–z words into a breadth-first letter tree plus flat tables for
 * prefixes of one to three letters. DNameScoreOf splits the name at its last dot into label and
 * zone, and wordsValue asks forEachWordAt, place by place, for the words starting there.
 * soundValue sums LetterModel trigram costs, and a punycode label is decoded and measured in its
 * own characters instead.
 */
#include "DNameScore.h"

#include "LetterModel.h"
#include "storage/DictionaryQuery.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Every direct slot starts at -1, no node, so a default-built object, or one whose words were all
// dropped, finds no word: forEachWordAt returns at the first letter.
DScoreWords::DScoreWords()
    : m_direct(size_t(kDirectSlots), -1), m_directWord(size_t(kDirectSlots), false) {}

DScoreWords::DScoreWords(QList<QByteArray> words) : DScoreWords() {
    // Node letters are kept as 0 to 25 and lookups stop at any other character, so empty words and
    // words with anything outside a to z are dropped.
    words.removeIf([](const QByteArray& word) {
        return word.isEmpty() || !std::all_of(word.cbegin(), word.cend(),
                                              [](char c) { return c >= 'a' && c <= 'z'; });
    });
    // Sorting makes the words sharing a prefix one contiguous range; removing duplicates keeps a
    // second copy of a word ending at a node from being indexed one past its end below.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    m_count = words.size();
    if (words.isEmpty())
        return;
    // Breadth first: the children of a node are made together, so they lie side by side. Each
    // node stands for the prefix of its depth that the words of its range share.
    struct Pending {
        qint32 node;
        qsizetype begin, end;
        qsizetype depth;
    };
    std::vector<Pending> queue{{0, 0, words.size(), 0}};
    m_nodes.emplace_back();
    // The queue grows while it is read, so it is walked by index and each entry is copied:
    // push_back may move the elements.
    for (size_t q = 0; q < queue.size(); ++q) {
        const Pending p = queue[q];
        qsizetype i = p.begin;
        // In sorted order a word equal to the prefix comes before the longer words of its range,
        // so only the first needs testing, and skipping it keeps words[i][p.depth] in range. For
        // {a, ab, b}, node a covers {a, ab}: a marks it a word, ab makes child b.
        if (words[i].size() == p.depth) {
            m_nodes[p.node].word = true;
            ++i;
        }
        m_nodes[p.node].firstChild = static_cast<qint32>(m_nodes.size());
        while (i < p.end) {
            const char letter = words[i][p.depth];
            qsizetype j = i + 1;
            while (j < p.end && words[j][p.depth] == letter)
                ++j;
            Node child;
            child.letter = char(letter - 'a');
            const qint32 index = static_cast<qint32>(m_nodes.size());
            m_nodes.push_back(child);
            ++m_nodes[p.node].children;
            queue.push_back({index, i, j, p.depth + 1});
            i = j;
        }
    }
    // The prefixes of up to three letters, depth by depth.
    struct Prefix {
        qint32 node;
        qsizetype code;
    };
    std::vector<Prefix> level{{0, 0}};
    for (qsizetype depth = 0; depth < kDirectDepth; ++depth) {
        std::vector<Prefix> next;
        for (const Prefix& p : level) {
            const Node& n = m_nodes[size_t(p.node)];
            for (qint32 c = n.firstChild; c < n.firstChild + n.children; ++c) {
                // The prefix as a base-26 number, placed after the slots of shorter prefixes: ab
                // is code 1 at depth 1, slot 26 + 1 = 27; abc is code 28 at depth 2, slot 702 + 28
                // = 730.
                const qsizetype code = p.code * 26 + m_nodes[size_t(c)].letter;
                const size_t slot = size_t(kDirectOffset[depth] + code);
                m_direct[slot] = c;
                m_directWord[slot] = m_nodes[size_t(c)].word;
                next.push_back({c, code});
            }
        }
        level = std::move(next);
    }
}

DScoreWords DScoreWords::fromDictionary(DDatabase& db) {
    int error = 0;
    if (!db.TableExists(u"Dictionary"_s, &error) || error != 0)
        return {};
    QList<QByteArray> words;
    DictQuery::forEachRow(db, u"SELECT Word FROM Dictionary;"_s,
                          [&words](const CppSQLite3Query& query) {
                              // Lower-cased and turned to Latin-1; whatever is still not a to z,
                              // such as a phrase with blanks, the constructor drops.
                              words.append(query.GetStringField(0).toLower().toLatin1());
                              return true;
                          });
    return DScoreWords(std::move(words));
}

namespace {

// The weights add up to 100, so with every part between 0 and 1 the total lies between 0 and 100.
constexpr double kWeightLength = 25;
constexpr double kWeightWords = 30;
constexpr double kWeightSound = 25;
constexpr double kWeightZone = 10;
constexpr double kWeightCharacters = 10;

// Labels of up to 8 characters get full length marks; each one more takes 1/16 off, so 12 gives
// 0.75 and 24 or more gives 0.
constexpr int kLongestFullLength = 8;
constexpr double kLengthStep = 1.0 / 16;
constexpr double kPartPenalty = 0.15;
constexpr double kHyphenPenalty = 0.5;
constexpr double kDigitPenalty = 0.25;

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

// A name without a dot has an empty zone and gets 0 here.
double zoneValue(QByteArrayView zone) {
    if (zone == "com")
        return 1.0;
    for (const char* known : {"net", "org", "io", "co", "app", "dev", "ai"}) {
        if (zone == known)
            return 0.7;
    }
    return zone.isEmpty() ? 0.0 : 0.5;
}

// The share of the letters the dictionary's words cover, with the fewest words for the best
// cover, less for each word beyond two.
double wordsValue(QByteArrayView label, const DScoreWords& words) {
    const qsizetype n = label.size();
    qsizetype letters = 0;
    for (const char c : label)
        letters += isLetter(c) ? 1 : 0;
    if (letters == 0 || words.size() == 0)
        return 0.0;
    // best[i]: the most letters covered in label[0, i), and the fewest words doing it.
    struct Cover {
        int letters = -1;
        int parts = 0;
    };
    std::array<Cover, 64> stack;
    std::vector<Cover> heap;
    Cover* best = stack.data();
    if (n + 1 > qsizetype(stack.size())) {
        heap.resize(size_t(n + 1));
        best = heap.data();
    } else {
        std::fill_n(best, n + 1, Cover{});
    }
    best[0] = {0, 0};
    const auto better = [](const Cover& a, const Cover& b) {
        return a.letters > b.letters || (a.letters == b.letters && a.parts < b.parts);
    };
    // From each reachable place, either pass one character uncovered or jump over each dictionary
    // word starting there. With words bake and bread, bakebread reaches 9 letters in 2 words,
    // share 1.0; bakexbread covers 9 of 10 letters, share 0.9.
    for (qsizetype i = 0; i < n; ++i) {
        const Cover here = best[i];
        if (here.letters < 0)
            continue;
        if (better(here, best[i + 1]))
            best[i + 1] = here;
        words.forEachWordAt(label, i, [&](qsizetype end) {
            const Cover next{here.letters + int(end - i), here.parts + 1};
            if (better(next, best[end]))
                best[end] = next;
        });
    }
    const Cover& all = best[n];
    const double share = double(all.letters) / double(letters);
    // Five words cost 3 × 0.15, leaving 0.55 of the share; from nine words on the factor is 0.
    return share * std::max(0.0, 1.0 - kPartPenalty * std::max(0, all.parts - 2));
}

// 1 for letters that read like a typical word of the list, 0 for random letters.
double soundValue(QByteArrayView label) {
    using namespace LetterModel;
    long cost = 0;
    long symbols = 0;
    qsizetype i = 0;
    // Each run of letters is scored on its own, its context restarting at kStart and closed by
    // kEnd; other characters only separate runs.
    while (i < label.size()) {
        if (!isLetter(label[i])) {
            ++i;
            continue;
        }
        int a = kStart;
        int b = kStart;
        for (; i < label.size() && isLetter(label[i]); ++i) {
            const int c = label[i] - 'a';
            cost += kCost[(a * kSymbols + b) * kSymbols + c];
            ++symbols;
            a = b;
            b = c;
        }
        cost += kCost[(a * kSymbols + b) * kSymbols + kEnd];
        ++symbols;
    }
    if (symbols == 0)
        return 0.0;
    // The mean cost per symbol, in kUnitsPerBit units, mapped linearly so kWordBits gives 1 and
    // kRandomBits gives 0, then clamped.
    const double bits = double(cost) / kUnitsPerBit / double(symbols);
    return std::clamp((kRandomBits - bits) / (kRandomBits - kWordBits), 0.0, 1.0);
}

}  // namespace

DNameScoreParts DNameScoreOf(QByteArrayView name, const DScoreWords& words) {
    DNameScoreParts parts;
    // The label is everything before the last dot and the zone everything after: bakebread.com
    // gives bakebread and com.
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArrayView label = dot >= 0 ? name.first(dot) : name;
    const QByteArrayView zone = dot >= 0 ? name.sliced(dot + 1) : QByteArrayView();
    // An international label is measured in its own characters; the letter model and the
    // dictionary know English only, so it gets half the sound and no words.
    QByteArray decoded;
    const bool international = label.startsWith("xn--") || label.contains(".xn--");
    if (international) {
        const QString unicode = QUrl::fromAce(label.toByteArray());
        decoded = unicode.toUtf8();
    }

    qsizetype length = label.size();
    int hyphens = 0;
    int digits = 0;
    if (international) {
        const QString unicode = QString::fromUtf8(decoded);
        length = unicode.size();
        hyphens = int(unicode.count(u'-'));
        for (const QChar c : unicode)
            digits += c.isDigit() ? 1 : 0;
    } else {
        for (const char c : label) {
            hyphens += c == '-' ? 1 : 0;
            digits += (c >= '0' && c <= '9') ? 1 : 0;
        }
    }

    parts.length = length <= kLongestFullLength
                       ? 1.0
                       : std::max(0.0, 1.0 - kLengthStep * double(length - kLongestFullLength));
    parts.words = international ? 0.0 : wordsValue(label, words);
    parts.sound = international ? 0.5 : soundValue(label);
    parts.zone = zoneValue(zone);
    parts.characters = std::max(0.0, 1.0 - kHyphenPenalty * hyphens - kDigitPenalty * digits);
    // An empty label keeps its parts but a total of 0.
    if (label.isEmpty())
        return parts;
    parts.total = int(std::lround(kWeightLength * parts.length + kWeightWords * parts.words +
                                  kWeightSound * parts.sound + kWeightZone * parts.zone +
                                  kWeightCharacters * parts.characters));
    return parts;
}
