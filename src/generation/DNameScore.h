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
        qint32 node = -1;
        for (qsizetype i = begin; i < text.size(); ++i) {
            const int letter = text[i] - 'a';
            if (letter < 0 || letter >= 26)
                return;
            if (i == begin)
                node = m_first[letter];
            else if (i == begin + 1)
                node = m_second[(text[begin] - 'a') * 26 + letter];
            else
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

    std::vector<Node> m_nodes;
    std::array<qint32, 26> m_first;        // the node of each first letter
    std::array<qint32, 26 * 26> m_second;  // the node of each first two letters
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
