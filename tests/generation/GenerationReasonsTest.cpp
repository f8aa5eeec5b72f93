/*
 * Runs the generator once per case through a fresh GenerationFixture. Each case gives a mode and a
 * lambda that fills in settings, zones or dictionary words. The checks are the number of names
 * handed over (lastCount) and the exact, ordered list of reasons the generator reports for leaving
 * names out. The reason texts also show default settings, such as Max.words being 2 when a case
 * does not set it.
 */
#include "support/GenerationFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

// A run that gives no names, or fewer than asked for, says why in its result; a run that left
// nothing out says nothing.
TEST(GenerationReasonsTest, EachCauseIsNamed) {
    // count is the expected lastCount; reasons must match the generator's list entry for entry and
    // in order.
    const struct {
        const char* what;
        int mode;
        std::function<void(GenerationFixture&)> setup;
        quint32 count;
        QStringList reasons;
    } cases[] = {
        {"nothing left out",
         MODE_DIRECT,
         [](GenerationFixture& f) { f.settings.DomainsList = u"shop"_s; },
         1,
         {}},
        {"a mend the user can make says only that",
         MODE_DIRECT,
         [](GenerationFixture& f) {
             // The only zone is given with its last field 0, so no zone is ticked. The run gives
             // no names and reports that single reason, with nothing about what was left out.
             f.setZones({{u".com", 0, 0}});
             f.settings.DomainsList = u"shop"_s;
         },
         0,
         {u"No domain zone is ticked"_s}},
        {"patterns of more words than Max.words",
         MODE_DICTIONARIES,
         [](GenerationFixture& f) {
             f.dictionaries.Dictionary.Insert(u"sky"_s);
             f.settings.UsePhraseDictionary = 0;
             // A pattern of three words cannot fit the default Max.words of 2, so nothing is made
             // even though "sk?" matches "sky".
             f.settings.PatternsList = u"blue sk? hotel"_s;
         },
         0,
         {u"The names need at least 3 words, but Max.words is 2"_s}},
        {"a wildcard no dictionary word matches",
         MODE_DICTIONARIES,
         [](GenerationFixture& f) {
             f.dictionaries.Dictionary.Insert(u"sky"_s);
             f.settings.UsePhraseDictionary = 0;
             // Patterns are split by lines. "sk?" still gives one name, while the pattern that
             // found no word is named in quotes.
             f.settings.PatternsList = u"zz*\nsk?"_s;
         },
         1,
         {u"No dictionary word matches \"zz*\""_s}},
        {"no phrase matched",
         MODE_DICTIONARIES,
         [](GenerationFixture& f) {
             f.dictionaries.Phrases.Insert(u"blue sky"_s);
             // When no phrase matches, every failed pattern is listed in one reason, quoted and
             // separated by commas.
             f.settings.PatternsList = u"red *\ngreen *"_s;
         },
         0,
         {u"No phrase matches \"red *\", \"green *\""_s}},
        {"Advanced groups beyond Max.words",
         MODE_ADVANCED,
         [](GenerationFixture& f) {
             // All three groups have a last field of 0 and must all appear, which needs three
             // words against the default limit of 2.
             f.settings.Groups = {
                 {u"best"_s, POS_START, 0}, {u"bake"_s, POS_MIDDLE, 0}, {u"bread"_s, POS_END, 0}};
         },
         0,
         {u"The combinations of the groups need at least 3 words, but Max.words is 2"_s}},
        {"an optional Advanced group left out by Max.words",
         MODE_ADVANCED,
         [](GenerationFixture& f) {
             // With the middle group optional, the start and end groups alone fit in two words and
             // give names; the one combination that includes the middle group is counted as left
             // out.
             f.settings.Groups = {
                 {u"best"_s, POS_START, 0}, {u"bake"_s, POS_MIDDLE, 1}, {u"bread"_s, POS_END, 0}};
         },
         2,
         {u"1 combinations of the groups left out: they need more words than Max.words (2)"_s}},
        {"Max.results in the Direct mode counts what it left out",
         MODE_DIRECT,
         [](GenerationFixture& f) {
             // Two stems in four zones make 8 candidates; Max.results lets 3 through, and the
             // reason states both numbers.
             f.setZones({{u".com"}, {u".net"}, {u".org"}, {u".biz"}});
             f.settings.MaxResults = 3;
             f.settings.DomainsList = u"a b"_s;
         },
         3,
         {u"3 of 8 (Max.results)"_s}},
        {"Max.results ends a Simple words run",
         MODE_SIMPLE_WORDS,
         [](GenerationFixture& f) {
             // In the Simple words mode, reaching Max.results is reported as the point where the
             // run stopped, not as a count of what was left out.
             f.settings.MaxResults = 5;
             f.settings.WordsList = u"a b c d"_s;
         },
         5,
         {u"Max.results (5) reached: the run stopped there"_s}},
        {"names longer than Max.length, and no host names",
         MODE_DIRECT,
         [](GenerationFixture& f) {
             f.settings.MaxLength = 10;
             // "abcdef.com" is exactly 10 characters and stays; "abcdefg.com" is 11 and is left
             // out. The quote in "it's" puts that name under the host-name reason, so two reasons
             // appear, in this order.
             f.settings.DomainsList = u"abcdef abcdefg it's"_s;
         },
         1,
         {u"1 names longer than Max.length (10) left out"_s,
          u"1 skipped as no valid host name: 1 with characters a host name cannot hold"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fixture, so settings and reasons from one case cannot carry over
        // into the next.
        GenerationFixture f;
        c.setup(f);
        f.run(c.mode);
        EXPECT_EQ(f.lastCount, c.count);
        EXPECT_EQ(f.generator.reasons(), c.reasons);
    }
}
