#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <vector>

class DDatabase;

// The dictionary's words held in memory for scoring: a letter tree whose nodes keep their
// children side by side, with the first two letters found directly, so that the words starting
// at each place of a name are found in a few cache lines and without building a string.
class DScoreWords {
public:
    DScoreWords();
    // Words of the letters a to z; anything else is no word here.
    explicit DScoreWords(QList<QByteArray> words);

    // The words of the Dictionary table; none when the table is missing.
    static DScoreWords fromDictionary(DDatabase& db);
    qsizetype size() const { return m_count; }

    // Calls found(end) for every word text[begin, end) starting at begin.
    template <typename Found>
    void forEachWordAt(QByteArrayView text, qsizetype begin, Found found) const {
        // The first three letters go through tables that stay in the processor's cache; only
        // longer prefixes walk the tree.
        qsizetype prefix = 0;
        qint32 node = -1;
        for (qsizetype i = begin; i < text.size(); ++i) {
            const int letter = text[i] - 'a';
            if (letter < 0 || letter >= 26)
                return;
            const qsizetype depth = i - begin;
            if (depth < kDirectDepth) {
                prefix = prefix * 26 + letter;
                const qsizetype slot = kDirectOffset[depth] + prefix;
                node = m_direct[size_t(slot)];
                if (node < 0)
                    return;
                if (m_directWord[size_t(slot)])
                    found(i + 1);
                continue;
            }
            node = childOf(node, char(letter));
            if (node < 0)
                return;
            if (m_nodes[node].word)
                found(i + 1);
        }
    }

private:
    struct Node {
        qint32 firstChild = 0;
        quint8 children = 0;
        char letter = 0;
        bool word = false;
    };

    qint32 childOf(qint32 node, char letter) const {
        const Node& n = m_nodes[node];
        for (qint32 c = n.firstChild, end = n.firstChild + n.children; c < end; ++c) {
            if (m_nodes[c].letter == letter)
                return c;
        }
        return -1;
    }

    static constexpr qsizetype kDirectDepth = 3;
    static constexpr qsizetype kDirectOffset[kDirectDepth] = {0, 26, 26 + 26 * 26};
    static constexpr qsizetype kDirectSlots = 26 + 26 * 26 + 26 * 26 * 26;

    std::vector<Node> m_nodes;
    // The node of each prefix of one to three letters, and whether it is a word itself.
    std::vector<qint32> m_direct;
    std::vector<bool> m_directWord;
    qsizetype m_count = 0;
};

// How good a name is, from 0 to 100, and the parts it is made of (each from 0 to 1). The name is
// a stored name ("bakebread.com"); its zone is the part from the last dot.
//
//   score = 25 length + 30 words + 25 sound + 10 zone + 10 characters
//
// length: 1 up to 8 characters before the zone, then 1/16 less for each one more.
// words: the share of the letters that dictionary words cover (the cover with the fewest
//   words), 15 % less for each word beyond two.
// sound: how much the letters read like English words, from a letter-trigram model trained on
//   the word list at build time: 1 at the cost of a typical word, 0 at that of random letters.
// zone: .com 1; .net .org .io .co .app .dev .ai 0.7; any other 0.5.
// characters: 1, less 0.5 for each hyphen and 0.25 for each digit.
struct DNameScoreParts {
    double length = 0;
    double words = 0;
    double sound = 0;
    double zone = 0;
    double characters = 0;
    int total = 0;
};

DNameScoreParts DNameScoreOf(QByteArrayView name, const DScoreWords& words);
inline int DNameScore(QByteArrayView name, const DScoreWords& words) {
    return DNameScoreOf(name, words).total;
}
