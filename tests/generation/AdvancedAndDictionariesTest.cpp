/*
 * Runs the generator in advanced, dictionary and simple-words modes from a table of cases and
 * compares the exact ordered list of stored names each run yields, duplicates included. Each case
 * pairs a label, a mode, a setup callback that fills the fixture's settings and dictionaries, and
 * the expected names. The parameterized test sets MaxResults to 1000 and turns hyphens off before
 * the callback runs, so a case may override either. A separate test gives seventy words a
 * thesaurus alternative each and ends the run through the progress object's cancel check.
 */
#include "support/GenerationFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One parameterized case: what labels the failure message, setup runs after the shared defaults so
// it can change any of them, and expected lists the names in the order the run must produce them.
struct ModeCase {
    const char* what;
    int mode;
    std::function<void(GenerationFixture&)> setup;
    QStringList expected;  // stored names
};

// Keeps the text before the first '|' of each result entry, so "a.com|x" becomes "a.com"; an entry
// with no '|' is kept whole.
QStringList storedNames(const QStringList& got) {
    QStringList names;
    for (const QString& entry : got)
        names.append(entry.section(u'|', 0, 0));
    return names;
}

void addWords(DWordTable& table, const QStringList& words) {
    for (const QString& w : words)
        table.Insert(w);
}

// Inserts the short form and the full form on the pair's two sides and links the two ids; the full
// form may be several words, as "a b" behind "sab".
void linkShortForm(DPairDictionary& pair, DPairLinks& links, const QString& shortForm,
                   const QString& full) {
    links.Link(pair.InsertFirst(shortForm), pair.InsertSecond(full));
}

// A word is inserted only when IdOf returns 0, so a word already in the table keeps its id and two
// groups that share a word point to the same entry.
void addGroup(DWordTable& members, DWordGroups& groups, const QStringList& words) {
    QList<int> ids;
    for (const QString& w : words) {
        int id = members.IdOf(w);
        if (id == 0)
            id = members.Insert(w);
        ids.append(id);
    }
    groups.AddGroup(ids);
}

class ModeSequences : public ::testing::TestWithParam<ModeCase> {};

// The case's setup runs after the defaults, and storedNames strips each entry down to its name
// before the ordered comparison.
TEST_P(ModeSequences, ProduceExactSequence) {
    GenerationFixture f;
    f.settings.MaxResults = 1000;
    f.settings.Hyphens = HYPHENS_NEVER;
    GetParam().setup(f);
    EXPECT_EQ(storedNames(f.run(GetParam().mode)), GetParam().expected) << GetParam().what;
}

const ModeCase kCases[] = {
    {"advanced: start, middle, end",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // "best Top" gives two start words, and the expected names show the capital folded to
         // "top".
         f.settings.MaxWords = 3;
         f.settings.Groups = {
             {u"best Top"_s, POS_START, 0}, {u"hotel"_s, POS_MIDDLE, 0}, {u"deals"_s, POS_END, 0}};
     },
     {u"besthoteldeals.com"_s, u"tophoteldeals.com"_s}},
    {"advanced: an optional middle is left out last",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // With the middle marked optional, each start word yields its name with the middle before
         // the one without it.
         f.settings.MaxWords = 3;
         f.settings.Groups = {
             {u"best top"_s, POS_START, 0}, {u"hotel"_s, POS_MIDDLE, 1}, {u"deals"_s, POS_END, 0}};
     },
     {u"besthoteldeals.com"_s, u"bestdeals.com"_s, u"tophoteldeals.com"_s, u"topdeals.com"_s}},
    {"advanced: no middle slot covered",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // A start and an end group with nothing for the middle produce no names at all.
         f.settings.Groups = {{u"a"_s, POS_START, 0}, {u"b"_s, POS_END, 0}};
     },
     {}},
    {"advanced: two anywhere groups pair both ways",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         f.settings.Groups = {{u"x"_s, POS_ANYWHERE, 0}, {u"y"_s, POS_ANYWHERE, 0}};
     },
     {u"xy.com"_s, u"yx.com"_s}},
    {"advanced: an optional start/end group is offered only as the end",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // The optional start/end group appears only at the end, so "smo.com" is the sole name.
         f.settings.MaxWords = 3;
         f.settings.Groups = {
             {u"s"_s, POS_START, 0}, {u"m"_s, POS_MIDDLE, 0}, {u"o"_s, POS_START_END, 1}};
     },
     {u"smo.com"_s}},
    {"advanced: middles in both orders",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // Two middle groups are tried in both orders between the same start and end.
         f.settings.MaxWords = 4;
         f.settings.Groups = {{u"s"_s, POS_START, 0},
                              {u"a"_s, POS_MIDDLE, 0},
                              {u"b"_s, POS_MIDDLE, 0},
                              {u"e"_s, POS_END, 0}};
     },
     {u"sabe.com"_s, u"sbae.com"_s}},
    {"advanced: too many words for MaxWords",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // Four groups need four words, one more than MaxWords allows, so nothing is produced.
         f.settings.MaxWords = 3;
         f.settings.Groups = {{u"s"_s, POS_START, 0},
                              {u"a"_s, POS_MIDDLE, 0},
                              {u"b"_s, POS_MIDDLE, 0},
                              {u"e"_s, POS_END, 0}};
     },
     {}},
    {"advanced: positions outside 0 to 6 allow no slot",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // Positions 9 and 0xFFFFFFFF fit no slot, so the middle stays empty and no name results.
         f.settings.Groups = {{u"s"_s, POS_START, 0},
                              {u"m"_s, 9, 0},
                              {u"x"_s, 0xFFFFFFFFu, 0},
                              {u"e"_s, POS_END, 0}};
     },
     {}},
    {"advanced: empty optional middle can only be left out",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // A middle of blanks only holds no word, so the optional slot can only be left out,
         // giving "se.com".
         f.settings.Groups = {
             {u"s"_s, POS_START, 0}, {u"   "_s, POS_MIDDLE, 1}, {u"e"_s, POS_END, 0}};
     },
     {u"se.com"_s}},
    {"advanced: every word of a group is its own item",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         f.settings.MaxWords = 3;
         // With hyphens optional every joint is tried without and then with a hyphen, the later
         // joint changing fastest, first with the middle and then without it.
         f.settings.Hyphens = HYPHENS_OPTIONAL;
         f.settings.Groups = {
             {u"a"_s, POS_START, 0}, {u"m"_s, POS_MIDDLE, 1}, {u"z"_s, POS_END, 0}};
     },
     {u"amz.com"_s, u"a-mz.com"_s, u"am-z.com"_s, u"a-m-z.com"_s, u"az.com"_s, u"a-z.com"_s}},
    {"dictionaries: wildcard tokens, last changes fastest",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Dictionary,
                  {u"sunny"_s, u"sunset"_s, u"shines"_s, u"shiner"_s, u"shine"_s});
         f.settings.UsePhraseDictionary = 0;
         // "sun*" matches sunny and sunset; "shine?" needs exactly one more character, so shines
         // and shiner match but shine does not.
         f.settings.PatternsList = u"sun* shine?"_s;
     },
     {u"sunnyshines.com"_s, u"sunnyshiner.com"_s, u"sunsetshines.com"_s, u"sunsetshiner.com"_s}},
    {"dictionaries: plain tokens stay, capitals match",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Dictionary, {u"books"_s, u"Bookshop"_s});
         f.settings.UsePhraseDictionary = 0;
         // Blank lines and the CRLF are skipped, "my" stays as written, and "BOOK*" matches books
         // and Bookshop regardless of case.
         f.settings.PatternsList = u"\n\nmy BOOK*\r\n"_s;
     },
     {u"mybooks.com"_s, u"mybookshop.com"_s}},
    {"dictionaries: a pattern of wildcards only",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         // '?' needs a one-character word, and neither "ab" nor "cd" is one, so the pattern yields
         // nothing.
         addWords(f.dictionaries.Dictionary, {u"ab"_s, u"cd"_s});
         f.settings.UsePhraseDictionary = 0;
         f.settings.PatternsList = u"* ?"_s;
     },
     {}},
    {"dictionaries: wildcards only with two-letter words",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         // "*" matches both "ab" and "c" while "?" matches only "c", giving "abc" and "cc".
         addWords(f.dictionaries.Dictionary, {u"ab"_s, u"c"_s});
         f.settings.UsePhraseDictionary = 0;
         f.settings.PatternsList = u"* ?"_s;
     },
     {u"abc.com"_s, u"cc.com"_s}},
    {"dictionaries: unmatched wildcard gives nothing",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Dictionary, {u"ab"_s});
         f.settings.UsePhraseDictionary = 0;
         // One token with no match empties the whole pattern even though "ab*" alone would match.
         f.settings.PatternsList = u"x* ab*"_s;
     },
     {}},
    {"dictionaries: a trailing blank stays in the last token",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Dictionary, {u"ab"_s, u"cd "_s});
         f.settings.UsePhraseDictionary = 0;
         // The trailing blank belongs to the token "c* ", which matches "cd " but not "ab"; the
         // name comes out as "xcd.com".
         f.settings.PatternsList = u"x c* "_s;
     },
     {u"xcd.com"_s}},
    {"dictionaries: phrase dictionary with runs of blanks",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Phrases, {u"take it easy"_s, u"take it"_s});
         f.settings.MaxWords = 3;
         // The double blank still matches "take it easy"; "take*" then matches both stored
         // phrases.
         f.settings.PatternsList = u"take  it easy\ntake*"_s;
     },
     {u"takeiteasy.com"_s, u"takeiteasy.com"_s, u"takeit.com"_s}},
    {"dictionaries: quotes are plain characters (the name they make is no host name)",
     MODE_DICTIONARIES,
     [](GenerationFixture& f) {
         addWords(f.dictionaries.Phrases, {u"it's"_s, u"its"_s});
         // "it's" and the lone quote make no host name and are refused, leaving only "its.com".
         f.settings.PatternsList = u"it's\n'\nits"_s;
     },
     {u"its.com"_s}},
    {"alternatives: no acronym stored leaves the permutations",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         f.settings.Acronyms = 1;
         f.settings.WordsList = u"best hotel"_s;
     },
     {u"besthotel.com"_s, u"hotelbest.com"_s}},
    {"alternatives: an acronym and the word itself",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // "x" is stored as the short form of "w"; the capital W in the list still finds it.
         linkShortForm(f.dictionaries.Acronyms, f.dictionaries.AcronymsGroups, u"x"_s, u"w"_s);
         f.settings.Acronyms = 1;
         f.settings.WordsList = u"W"_s;
     },
     {u"x.com"_s, u"w.com"_s, u"w.com"_s}},
    {"alternatives: popular alternatives replace the word",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // "w" and "v" form one group, and the expected names put the alternative "v" before the
         // word itself.
         addGroup(f.dictionaries.AlternativesDictionary, f.dictionaries.Alternatives,
                  {u"w"_s, u"v"_s});
         f.settings.PopularAlternatives = 1;
         f.settings.WordsList = u"w"_s;
     },
     {u"v.com"_s, u"w.com"_s}},
    {"alternatives: cuts depth first, shorter first run first",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // Short forms cover single words and runs of two and three words; MaxResults 14 caps the
         // list at the fourteen names shown.
         auto& pair = f.dictionaries.Acronyms;
         auto& links = f.dictionaries.AcronymsGroups;
         linkShortForm(pair, links, u"sa"_s, u"a"_s);
         linkShortForm(pair, links, u"sb"_s, u"b"_s);
         linkShortForm(pair, links, u"sc"_s, u"c"_s);
         linkShortForm(pair, links, u"sab"_s, u"a b"_s);
         linkShortForm(pair, links, u"sbc"_s, u"b c"_s);
         linkShortForm(pair, links, u"sabc"_s, u"a b c"_s);
         f.settings.Acronyms = 1;
         f.settings.MaxWords = 3;
         f.settings.MaxResults = 14;
         f.settings.WordsList = u"a b c"_s;
     },
     {u"sasbsc.com"_s, u"sasbc.com"_s, u"sabsc.com"_s, u"sabc.com"_s, u"asbsc.com"_s, u"asbc.com"_s,
      u"absc.com"_s, u"abc.com"_s, u"sasbc.com"_s, u"asbc.com"_s, u"sabsc.com"_s, u"sabc.com"_s,
      u"sabc.com"_s, u"abc.com"_s}},
    {"alternatives: a word without alternatives in the phrase pass",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         // "4" stands for "for"; "you" has no alternative and is used unchanged, and MaxResults 3
         // stops after three names.
         linkShortForm(f.dictionaries.NetSpeek, f.dictionaries.NetSpeekGroups, u"4"_s, u"for"_s);
         f.settings.NetSpeakWords = 1;
         f.settings.MaxResults = 3;
         f.settings.WordsList = u"for you"_s;
     },
     {u"4you.com"_s, u"foryou.com"_s, u"foryou.com"_s}},
    {"alternatives: thesaurus subsets within MaxWordsAlternatives",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         addGroup(f.dictionaries.Dictionary, f.dictionaries.Thesaurus, {u"a"_s, u"a2"_s});
         addGroup(f.dictionaries.Dictionary, f.dictionaries.Thesaurus, {u"b"_s, u"b2"_s});
         f.settings.Thesaurus = 1;
         // MaxWordsAlternatives 1 allows at most one word per name to be replaced, so each order
         // gives the plain name and then one name per replaced word.
         f.settings.MaxWordsAlternatives = 1;
         f.settings.WordsList = u"a b"_s;
     },
     {u"ab.com"_s, u"a2b.com"_s, u"ab2.com"_s, u"ba.com"_s, u"b2a.com"_s, u"ba2.com"_s}},
    {"alternatives: thesaurus None keeps the words",
     MODE_SIMPLE_WORDS,
     [](GenerationFixture& f) {
         addGroup(f.dictionaries.Dictionary, f.dictionaries.Thesaurus, {u"a"_s, u"a2"_s});
         f.settings.Thesaurus = 1;
         // MaxWordsAlternatives 0 allows no replacement, so only the word itself is stored.
         f.settings.MaxWordsAlternatives = 0;
         f.settings.WordsList = u"a"_s;
     },
     {u"a.com"_s}},
    {"alternatives: advanced combinations go through the thesaurus",
     MODE_ADVANCED,
     [](GenerationFixture& f) {
         // "top" and "best" share a thesaurus group, so each advanced combination is followed by
         // its "best" form.
         addGroup(f.dictionaries.Dictionary, f.dictionaries.Thesaurus, {u"top"_s, u"best"_s});
         f.settings.Thesaurus = 1;
         f.settings.MaxWords = 3;
         f.settings.Groups = {
             {u"top"_s, POS_START, 0}, {u"hotel"_s, POS_MIDDLE, 1}, {u"deals"_s, POS_END, 0}};
     },
     {u"tophoteldeals.com"_s, u"besthoteldeals.com"_s, u"topdeals.com"_s, u"bestdeals.com"_s}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ModeSequences, ::testing::ValuesIn(kCases));

TEST(Alternatives, ManyCapableWordsDoNotOverflowTheSubsetMask) {
    GenerationFixture f;
    QStringList words;
    for (int i = 0; i < 70; ++i) {
        const QString w = u"w"_s + QString::number(i);
        words.append(w);
        addGroup(f.dictionaries.Dictionary, f.dictionaries.Thesaurus, {w, w + u"x"_s});
    }
    f.settings.Thesaurus = 1;
    f.settings.MaxWordsAlternatives = 1;
    // MaxWords 70 lets all seventy words form one name, and MaxLength 1000 lifts the length limit.
    f.settings.MaxWords = 70;
    f.settings.MaxLength = 1000;
    f.settings.MaxResults = 3;
    f.settings.Hyphens = HYPHENS_NEVER;
    f.settings.WordsList = words.join(u' ');
    // Seventy words make no label of at most 63 characters, so every name is refused; the run
    // still walks their alternatives until it is cancelled.
    class CancelAfter : public DGenerationProgress {
    public:
        // Counts Update calls and reports the run cancelled at the two-thousandth, so the run
        // stops before walking every subset.
        void SetRange(quint32, const QString&) override {}
        void Update(quint32, quint32) override { ++updates; }
        bool isCancelled() const override { return updates >= 2000; }
        int updates = 0;
    } progress;
    // No name is stored, and a skipped count above zero shows candidates were built and then
    // refused.
    EXPECT_TRUE(f.run(MODE_SIMPLE_WORDS, &progress).isEmpty());
    EXPECT_GT(f.generator.skipped(), 0u);
}

}  // namespace
