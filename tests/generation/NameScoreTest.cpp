#include "generation/DNameScore.h"
#include "storage/DDatabase.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

DScoreWords someWords() {
    return DScoreWords({"bake", "bread", "bakery", "best", "the", "town", "in", "an", "as", "is",
                        "it", "sun", "shine", "Shine", "caf\xc3\xa9", "bake"});
}

}  // namespace

// The parts that do not depend on the trained letter model, exactly; the sound part within
// its bounds.
TEST(NameScoreTest, PartsByCase) {
    const DScoreWords words = someWords();
    const struct {
        QByteArray name;
        double length, words, zone, characters;
    } cases[] = {
        {"bakebread.com", 1 - 1.0 / 16, 1.0, 1.0, 1.0},
        {"bake.com", 1.0, 1.0, 1.0, 1.0},
        {"bake-bread.net", 1 - 2.0 / 16, 1.0, 0.7, 0.5},
        {"bakebread24.de", 1 - 3.0 / 16, 9.0 / 9.0, 0.5, 0.5},
        {"bakexyz.io", 1.0, 4.0 / 7.0, 0.7, 1.0},
        {"xkqzt.com", 1.0, 0.0, 1.0, 1.0},
        // Four words cover it: 15 % off for each beyond two.
        {"anasisit.com", 1.0, 0.7, 1.0, 1.0},
        // The fewest words for the same cover: "bakery" rather than "bake" + ...
        {"bakerybread.com", 1 - 3.0 / 16, 1.0, 1.0, 1.0},
        {"thebestbakeryintown.com", 1 - 11.0 / 16, 0.55, 1.0, 1.0},
        {"a-b-c-d.org", 1.0, 0.0, 0.7, 0.0},
        {"abcdefghijklmnopqrstuvwxyz.com", 0.0, 0.0, 1.0, 1.0},
        {"sunshine", 1.0, 1.0, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const DNameScoreParts p = DNameScoreOf(c.name, words);
        EXPECT_DOUBLE_EQ(p.length, c.length);
        EXPECT_NEAR(p.words, c.words, 1e-9);
        EXPECT_DOUBLE_EQ(p.zone, c.zone);
        EXPECT_DOUBLE_EQ(p.characters, c.characters);
        EXPECT_GE(p.sound, 0.0);
        EXPECT_LE(p.sound, 1.0);
        EXPECT_GE(p.total, 0);
        EXPECT_LE(p.total, 100);
    }
}

// What a user expects of the order: each pair's first name scores higher.
TEST(NameScoreTest, BetterNamesScoreHigher) {
    const DScoreWords words = someWords();
    const struct {
        QByteArray better, worse;
    } cases[] = {
        {"bakebread.com", "bake-bread.com"},  // a hyphen
        {"bakebread.com", "bakebread2.com"},  // a digit
        {"bakebread.com", "bakebread.net"},   // the zone
        {"bakebread.net", "bakebread.museum"},
        {"bakebread.com", "qxzvkbread.com"},       // words and sound
        {"bread.com", "thebestbakeryintown.com"},  // length
        {"sunbake.com", "xkqzt.com"},
        {"orvandel.com", "xkqztrwp.com"},  // sound alone: no dictionary words in either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.better.toStdString() + " > " + c.worse.toStdString());
        EXPECT_GT(DNameScore(c.better, words), DNameScore(c.worse, words));
    }
    // The letter model alone tells a word-like name from random letters.
    EXPECT_GT(DNameScoreOf("orvandel.com", DScoreWords()).sound, 0.6);
    EXPECT_LT(DNameScoreOf("xkqztrwp.com", DScoreWords()).sound, 0.1);
    EXPECT_EQ(DNameScore("", words), 0);
    EXPECT_EQ(DNameScore(".com", words), 0);
}

// The dictionary is the database's word table; a database without one gives no words.
TEST(NameScoreTest, WordsFromTheDictionaryTable) {
    QTemporaryDir dir;
    DDatabase db(dir.filePath(u"Orvandel.db"_s));
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(DScoreWords::fromDictionary(db).size(), 0);
    db.ExecDml(u"CREATE TABLE Dictionary (id INTEGER PRIMARY KEY, Word TEXT UNIQUE);"_s);
    for (const QString& w : {u"bake"_s, u"Bread"_s, u"it's"_s, u"caf\u00e9"_s, u""_s})
        db.ExecDml(u"INSERT INTO Dictionary (Word) VALUES ('%1');"_s.arg(DDatabase::QuoteText(w)));
    const DScoreWords words = DScoreWords::fromDictionary(db);
    EXPECT_EQ(words.size(), 2);
    EXPECT_DOUBLE_EQ(DNameScoreOf("bakebread.com", words).words, 1.0);
}

// The letter tree finds every word that starts at a place, whatever the words share.
TEST(NameScoreTest, WordsFoundAtEachPlace) {
    const DScoreWords words({"a", "ab", "abc", "abd", "b", "bcd", "xyz", "abcdefghij"});
    EXPECT_EQ(words.size(), 8);
    const struct {
        QByteArray text;
        qsizetype begin;
        QList<qsizetype> ends;
    } cases[] = {
        {"abcdefghij", 0, {1, 2, 3, 10}},
        {"abd", 0, {1, 2, 3}},
        {"abx", 0, {1, 2}},
        {"xbcd", 1, {2, 4}},
        {"xyz", 0, {3}},
        {"xy", 0, {}},
        {"a-b", 0, {1}},
        {"q", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<qsizetype> ends;
        words.forEachWordAt(c.text, c.begin, [&ends](qsizetype end) { ends.append(end); });
        EXPECT_EQ(ends, c.ends);
    }
}
