/*
 * Tests the Direct and Simple words modes through GenerationFixture. f.run returns the handed-over
 * names in order, each as the ASCII name and the display text joined by '|'. A parameterized suite
 * checks the exact sequence for each case. Further tests check that the returned count matches
 * what was handed over, that a cancel through the progress object keeps and counts what was
 * already handed over, how the progress range saturates, and which malformed names are skipped and
 * counted by reason.
 */
#include "support/GenerationFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// what labels the case in failure output, mode picks the generator mode, setup adjusts the fixture
// before the run, and expected is the exact ordered list of "name|display" strings.
struct ModeCase {
    const char* what;
    int mode;
    std::function<void(GenerationFixture&)> setup;
    QStringList expected;
};

// One-character words, so that many of them still make a label of at most 63 characters.
QStringList letters(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString(QChar(i < 26 ? u'a' + i : u'0' + (i - 26))));
    return list;
}

QStringList words(int count, const QString& prefix = u"w"_s) {
    // Each word is the prefix plus a two-digit, zero-padded index: words(3) gives "w00", "w01",
    // "w02".
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(prefix + QStringLiteral("%1").arg(i, 2, 10, QChar(u'0')));
    return list;
}

class DirectAndSimpleWords : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DirectAndSimpleWords, ProducesExactSequence) {
    GenerationFixture f;
    // A high Max.results keeps most cases from being cut short; the cases that test the limit set
    // their own value.
    f.settings.MaxResults = 1000;
    GetParam().setup(f);
    EXPECT_EQ(f.run(GetParam().mode), GetParam().expected) << GetParam().what;
}

const ModeCase kCases[] = {
    {"direct: a stem ending in a zone keeps it and gets the other zones",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         f.setZones({{u".com"}, {u".net"}});
         // Runs of spaces are skipped. "shop.com" already ends in a zone, so it is kept as typed
         // and also gets ".net" added to it; stems follow the input order and zones follow their
         // settings order.
         f.settings.DomainsList = u"shop.com  example"_s;
     },
     {u"shop.com|shop.com"_s, u"shop.com.net|shop.com.net"_s, u"example.com|example.com"_s,
      u"example.net|example.net"_s}},
    {"direct: typed case stays in the display only",
     MODE_DIRECT,
     [](GenerationFixture& f) { f.settings.DomainsList = u"Example"_s; },
     {u"example.com|Example.com"_s}},
    {"direct: the matched zone counts even when it is not selected",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // ".COM" matches ".com" regardless of case, even though that zone is not selected. The
         // name is lower-cased while the display keeps the typed "COM".
         f.setZones({{u".com", 0, 0}, {u".net"}});
         f.settings.DomainsList = u"x.COM"_s;
     },
     {u"x.com|x.COM"_s, u"x.com.net|x.COM.net"_s}},
    {"direct: min_length compares the stem without the zone",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // With a minimum of 3 for ".com", "ab" gets only ".net", and "ab.com" loses its own zone
         // and yields only "ab.com.net". Spaces, '\n' and '\r' all separate stems.
         f.setZones({{u".com", 3}, {u".net"}});
         f.settings.DomainsList = u"ab abc\nab.com\rabc.com"_s;
     },
     {u"ab.net|ab.net"_s, u"abc.com|abc.com"_s, u"abc.net|abc.net"_s, u"ab.com.net|ab.com.net"_s,
      u"abc.com|abc.com"_s, u"abc.com.net|abc.com.net"_s}},
    {"direct: MaxLength counts the zone",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // The zone counts toward the length: "abcdef.com" is 10 characters and passes, while
         // "abcdefg.com" at 11 does not.
         f.settings.MaxLength = 10;
         f.settings.DomainsList = u"abcdef abcdefg"_s;
     },
     {u"abcdef.com|abcdef.com"_s}},
    {"direct: MaxResults stops inside one stem's zones",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // Two stems in four zones would give 8 names; the third zone of the first stem ends the
         // run.
         f.setZones({{u".com"}, {u".net"}, {u".org"}, {u".biz"}});
         f.settings.MaxResults = 3;
         f.settings.DomainsList = u"a b"_s;
     },
     {u"a.com|a.com"_s, u"a.net|a.net"_s, u"a.org|a.org"_s}},
    {"direct: international label",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // The ASCII name is the Punycode form of the label, while the display keeps the typed
         // umlaut.
         f.setZones({{u".de"}});
         f.settings.DomainsList = u"München"_s;
     },
     {u"xn--mnchen-3ya.de|München.de"_s}},
    {"direct: quotes and punctuation make no host name; a tab drops the token",
     MODE_DIRECT,
     [](GenerationFixture& f) { f.settings.DomainsList = u"it's\ta_b it's_b its"_s; },
     {u"its.com|its.com"_s}},
    {"direct: a name that cannot be converted is dropped, not counted",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         // Max.results of 1 still lets "ok" through, because the first token, a 'ü' with a tab
         // inside, is dropped without using up the limit.
         f.settings.MaxResults = 1;
         f.settings.DomainsList = u"\u00fc\tx ok"_s;
     },
     {u"ok.com|ok.com"_s}},
    {"direct: MaxResults 0 accepts nothing",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         f.settings.MaxResults = 0;
         f.settings.DomainsList = u"a"_s;
     },
     {}},
    {"direct: MaxResults 0 with all results",
     MODE_DIRECT,
     [](GenerationFixture& f) {
         f.settings.MaxResults = 0;
         // With AllResults set, a Max.results of 0 no longer stops the run.
         f.settings.AllResults = 1;
         f.settings.DomainsList = u"a"_s;
     },
     {u"a.com|a.com"_s}},
    {"simple: one word first, then two",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = u"red car"_s;
         // With UseAllWords off and the default of two words, single words come first and then
         // every ordered pair. Each word is capitalised in the display and the words are separated
         // by spaces.
         f.settings.UseAllWords = 0;
         f.settings.Hyphens = HYPHENS_NEVER;
     },
     {u"red.com|Red.com"_s, u"car.com|Car.com"_s, u"redcar.com|Red Car.com"_s,
      u"carred.com|Car Red.com"_s}},
    {"simple: all words",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = u"red car"_s;
         // With UseAllWords left on, only selections that use every word are made, in both orders.
         f.settings.Hyphens = HYPHENS_NEVER;
     },
     {u"redcar.com|Red Car.com"_s, u"carred.com|Car Red.com"_s}},
    {"simple: all words falls back to MaxWords",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // '\n' and "\r\n" both separate words. Three words do not fit the default of two, so the
         // run falls back to ordered pairs of two.
         f.settings.WordsList = u"a\nb\r\nc"_s;
         f.settings.Hyphens = HYPHENS_ALWAYS;
         f.receiver.upper = false;
     },
     {u"a-b.com|a-b.com"_s, u"a-c.com|a-c.com"_s, u"b-a.com|b-a.com"_s, u"b-c.com|b-c.com"_s,
      u"c-a.com|c-a.com"_s, u"c-b.com|c-b.com"_s}},
    {"simple: optional hyphens in counter order",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // Hyphen patterns run as a counter whose lowest bit is the first gap: 00 gives "abc", 01
         // "a-bc", 10 "ab-c" and 11 "a-b-c". Max.results 4 stops the run after the first word
         // order.
         f.settings.WordsList = u"a b c"_s;
         f.settings.MaxWords = 3;
         f.settings.MaxResults = 4;
     },
     {u"abc.com|A B C.com"_s, u"a-bc.com|A-B C.com"_s, u"ab-c.com|A B-C.com"_s,
      u"a-b-c.com|A-B-C.com"_s}},
    {"simple: display options off",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = u"Best hotel"_s;
         f.settings.MaxResults = 2;
         f.receiver.spaces = false;
         f.receiver.upper = false;
     },
     {u"besthotel.com|besthotel.com"_s, u"best-hotel.com|best-hotel.com"_s}},
    {"simple: the driver's example",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // For each hyphen pattern every zone is handed over before the next pattern begins.
         f.setZones({{u".com"}, {u".net"}});
         f.settings.WordsList = u"best hotel"_s;
         f.settings.MaxResults = 4;
     },
     {u"besthotel.com|Best Hotel.com"_s, u"besthotel.net|Best Hotel.net"_s,
      u"best-hotel.com|Best-Hotel.com"_s, u"best-hotel.net|Best-Hotel.net"_s}},
    {"simple: duplicates are handed over twice",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // "RED" and "red" become the same name and are not deduplicated; the display is
         // capitalised both times.
         f.settings.WordsList = u"RED red"_s;
         f.settings.MaxWords = 1;
         f.settings.UseAllWords = 0;
     },
     {u"red.com|Red.com"_s, u"red.com|Red.com"_s}},
    {"simple: MaxWords 0 gives nothing",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = u"a b"_s;
         f.settings.MaxWords = 0;
         f.settings.Hyphens = HYPHENS_NEVER;
     },
     {}},
    {"simple: MaxLength 0 rejects every name",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = u"a b"_s;
         // A Max.length of 0 is a real limit that every name exceeds, not a switch that turns the
         // check off.
         f.settings.MaxLength = 0;
     },
     {}},
    {"simple: empty list",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) { f.settings.WordsList = u" \n "_s; },
     {}},
    {"simple: more than twenty words decode without overflow",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = letters(25).join(u' ');
         // Ordering 25 words has 25! possible orders, more than a 64-bit unsigned count holds (21!
         // already is). The expected names are the first three orders in lexicographic order:
         // a..y, then a..w followed by "yx", then a..v followed by "xwy".
         f.settings.MaxWords = 25;
         f.settings.MaxResults = 3;
         f.settings.Hyphens = HYPHENS_NEVER;
         f.receiver.spaces = false;
         f.receiver.upper = false;
         f.settings.MaxLength = 1000;
     },
     {letters(25).join(QString()) + u".com|"_s + letters(25).join(QString()) + u".com"_s,
      letters(23).join(QString()) + u"yx.com|"_s + letters(23).join(QString()) + u"yx.com"_s,
      letters(22).join(QString()) + u"xwy.com|"_s + letters(22).join(QString()) + u"xwy.com"_s}},
    {"simple: hyphen patterns of thirty words",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.WordsList = letters(30).join(u' ');
         // Thirty words leave 29 gaps, so the hyphen counter needs 29 bits. Counter values 0, 1
         // and 2 give no hyphen, a hyphen after "a", and a hyphen after "ab". Max.words above the
         // word count still uses all 30.
         f.settings.MaxWords = 100;
         f.settings.MaxResults = 3;
         f.settings.MaxLength = 1000;
         f.receiver.spaces = false;
         f.receiver.upper = false;
     },
     {letters(30).join(QString()) + u".com|"_s + letters(30).join(QString()) + u".com"_s,
      u"a-"_s + letters(30).mid(1).join(QString()) + u".com|a-"_s +
          letters(30).mid(1).join(QString()) + u".com"_s,
      u"ab-"_s + letters(30).mid(2).join(QString()) + u".com|ab-"_s +
          letters(30).mid(2).join(QString()) + u".com"_s}},
    {"unknown mode runs nothing",
     7,
     [](GenerationFixture& f) { f.settings.DomainsList = u"a"_s; },
     {}},
};

// Each entry of kCases becomes its own test instance.
INSTANTIATE_TEST_SUITE_P(Cases, DirectAndSimpleWords, ::testing::ValuesIn(kCases));

TEST(GenerationCount, ReturnsWhatWasHandedOver) {
    GenerationFixture f;
    f.setZones({{u".com"}, {u".net"}});
    f.settings.WordsList = u"a b c d"_s;
    f.settings.UseAllWords = 0;
    f.settings.MaxWords = 3;
    f.settings.AllResults = 1;
    // Four words with at most three per name give 4 singles, 4*3 ordered pairs and 4*3*2 ordered
    // triples. A name of n words has 2^(n-1) hyphen patterns, so (4 + 24 + 96) * 2 zones = 248
    // names.
    const QStringList got = f.run(MODE_SIMPLE_WORDS);
    // 4 + 12 + 24 selections, each with 1, 2 or 4 hyphen patterns, each in two zones.
    EXPECT_EQ(got.size(), (4 * 1 + 12 * 2 + 24 * 4) * 2);
    EXPECT_EQ(f.lastCount, static_cast<quint32>(got.size()));
}

// Cancels after a number of progress updates.
class CancellingProgress : public DGenerationProgress {
public:
    // isCancelled turns true once Update has been called after times, so the generator sees a
    // cancel only after that many progress updates.
    explicit CancellingProgress(int after) : m_after(after) {}
    void SetRange(quint32 max, const QString&) override { range = max; }
    void Update(quint32, quint32) override { ++updates; }
    bool isCancelled() const override { return updates >= m_after; }
    quint32 range = 0;
    int updates = 0;

private:
    int m_after;
};

TEST(GenerationCancel, KeepsWhatWasHandedOverAndCountsIt) {
    struct Case {
        int mode;
        int after;
    };
    for (const Case c : {Case{MODE_SIMPLE_WORDS, 1}, Case{MODE_SIMPLE_WORDS, 500},
                         Case{MODE_ADVANCED, 50}, Case{MODE_DIRECT, 10}}) {
        // Every mode gets enough input for far more names than it can hand over before the cancel:
        // 40 words or stems and up to four words per name in two zones, and four Advanced groups,
        // two of them optional.
        GenerationFixture f;
        f.setZones({{u".com"}, {u".net"}});
        f.settings.AllResults = 1;
        f.settings.MaxWords = 4;
        f.settings.UseAllWords = 0;
        f.settings.WordsList = words(40).join(u' ');
        f.settings.DomainsList = words(40).join(u' ');
        f.settings.Groups = {{u"a b c d e f g h"_s, POS_START, 0},
                             {u"i j k l m n o p"_s, POS_MIDDLE, 1},
                             {u"q r s t u v w x"_s, POS_MIDDLE, 1},
                             {u"y z"_s, POS_END, 0}};
        CancellingProgress progress(c.after);
        const QStringList got = f.run(c.mode, &progress);
        // Whatever was handed over before the cancel is kept and counted. The upper bound checks
        // that the run stopped soon after the given number of updates rather than running to its
        // end.
        EXPECT_EQ(f.lastCount, static_cast<quint32>(got.size())) << c.mode;
        EXPECT_GT(got.size(), 0) << c.mode;
        EXPECT_LT(got.size(), 4 * c.after + 10) << c.mode;
    }
}

TEST(GenerationProgress, SimpleWordsRangeSaturates) {
    struct Case {
        int words;
        quint32 maxWords;
        quint32 allResults;
        quint32 expected;
    };
    // The range reported through SetRange is expected to be 4 for three words at two per name, to
    // saturate at the 32-bit maximum for thirty words with AllResults on, to be 100 with
    // AllResults off, and to be 0 when Max.words is 0.
    for (const Case c : {Case{3, 2, 1, 2 + 2}, Case{30, 30, 1, 0xFFFFFFFFu}, Case{30, 30, 0, 100},
                         Case{3, 0, 1, 0}}) {
        GenerationFixture f;
        f.settings.WordsList = words(c.words).join(u' ');
        f.settings.MaxWords = c.maxWords;
        f.settings.UseAllWords = 0;
        f.settings.AllResults = c.allResults;
        // Cancelling after the first update keeps the large cases from actually generating their
        // full count.
        CancellingProgress progress(1);
        f.run(MODE_SIMPLE_WORDS, &progress);
        EXPECT_EQ(progress.range, c.expected) << c.words << " " << c.maxWords;
    }
}

}  // namespace

TEST(CandidateChecks, ControlCharactersAndOverlongNamesAreSkipped) {
    GenerationFixture f;
    f.settings.MaxResults = 1000;
    f.settings.MaxLength = 1000;
    // The 63-character label is kept and the 64-character one is skipped. Max.length is raised to
    // 1000 so that these names are skipped by the candidate checks and not by Max.length.
    const QString label63(63, u'a');
    const QString label64(64, u'b');
    // Four labels of 61 with the zone: 251 characters; of 62: 255.
    const QString name251 = QStringList(4, QString(61, u'c')).join(u'.');
    const QString name255 = QStringList(4, QString(62, u'd')).join(u'.');
    // ESC, BEL, an embedded NUL, DEL and the C1 character U+0085 each make a name skipped.
    // fromUtf16 is given an explicit length of 5 so that the NUL stays inside the string.
    f.settings.DomainsList =
        QStringList{u"ab\u001Bcd"_s, u"bell\u0007"_s, QString::fromUtf16(u"nul\0x", 5),
                    u"del\u007F"_s,  u"c1\u0085x"_s,  u"good"_s,
                    label63,         label64,         name251,
                    name255}
            .join(u' ');
    const QStringList got = f.run(MODE_DIRECT);
    EXPECT_EQ(got, (QStringList{u"good.com|good.com"_s, label63 + u".com|"_s + label63 + u".com"_s,
                                name251 + u".com|"_s + name251 + u".com"_s}));
    // Seven skipped: the five names with control characters, the 64-character label and the
    // 255-character name.
    EXPECT_EQ(f.generator.skipped(), 7u);
    EXPECT_EQ(f.lastCount, 3u);
}

TEST(CandidateChecks, NamesNoRegistryTakesAreCountedByReason) {
    GenerationFixture f;
    f.settings.MaxResults = 1000;
    // '&' and '_' are characters a host name cannot hold. "-lead" and "trail-" have a hyphen at a
    // label's edge, "xn--zz" does not decode, and the zero-width space and the emoji are refused
    // by IDNA 2008. "über" is converted to Punycode and kept.
    f.settings.DomainsList =
        u"rock&roll hello_world -lead trail- xn--zz \u00fcber a\u200bb "
        u"\U0001F600 good"_s;
    EXPECT_EQ(f.run(MODE_DIRECT),
              (QStringList{u"xn--ber-goa.com|\u00fcber.com"_s, u"good.com|good.com"_s}));
    EXPECT_EQ(f.generator.skipped(), 7u);
    // The summary gives the total first, then each cause with its count, separated by semicolons.
    EXPECT_EQ(f.generator.skippedSummary(),
              u"7 skipped as no valid host name: 2 with characters a host name cannot hold; "
              u"2 with a hyphen at the start or end of a label, or \"--\" in its third and "
              u"fourth place; 1 with an \"xn--\" label that does not decode; 2 with an "
              u"international label that IDNA 2008 does not allow"_s);
}
