#pragma once

#include <QByteArrayView>

#include <array>
#include <vector>

class DDatabase;

// The dictionary's words held in memory for scoring: a letter tree, so that the words starting
// at each place of a name are found without building a string.
class DScoreWords {
public:
    DScoreWords();

    // Adds a word of the letters a to z; anything else is no word here.
    void add(QByteArrayView word);
    // The words of the Dictionary table; none when the table is missing.
    static DScoreWords fromDictionary(DDatabase& db);
    qsizetype size() const { return m_count; }

    // Calls found(end) for every word text[begin, end) starting at begin.
    template <typename Found>
    void forEachWordAt(QByteArrayView text, qsizetype begin, Found found) const {
        qint32 node = -1;
        for (qsizetype i = begin; i < text.size(); ++i) {
            const int letter = text[i] - 'a';
            if (letter < 0 || letter >= 26)
                return;
            node = node < 0 ? m_first[letter] : childOf(node, char(letter));
            if (node < 0)
                return;
            if (m_nodes[node].word)
                found(i + 1);
        }
    }

private:
    struct Node {
        qint32 firstChild = -1;
        qint32 nextSibling = -1;
        char letter = 0;
        bool word = false;
    };

    qint32 childOf(qint32 node, char letter) const {
        for (qint32 c = m_nodes[node].firstChild; c >= 0; c = m_nodes[c].nextSibling) {
            if (m_nodes[c].letter == letter)
                return c;
        }
        return -1;
    }

    std::vector<Node> m_nodes;
    std::array<qint32, 26> m_first;  // the node of each first letter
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
