/*
 * Checks that TaskBuilderSettings survive a load and save through a DSettingsStore tree of keys
 * and named values. load sets every field, using its default where the value is absent or of
 * another type. save writes each field under a fixed key path. Given the state as it was read,
 * save writes only the fields changed since then, so two processes sharing one file keep each
 * other's values. Groups are stored as a GroupsCount value plus one numbered subkey per group.
 */
#include "base/DSettingsStore.h"
#include "generation/TaskBuilderSettings.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

TEST(TaskBuilderSettings, EmptyTreeGivesDefaults) {
    DSettingsStore store;
    TaskBuilderSettings s;
    // The value set before load must not survive it: load replaces every field rather than merging
    // into the object.
    s.WordsList = u"left over"_s;
    s.load(store);
    EXPECT_EQ(s, TaskBuilderSettings());
    // These are the defaults that an empty tree yields.
    EXPECT_EQ(s.MaxWordsAlternatives, 3u);
    EXPECT_EQ(s.UseAllWords, 1u);
    EXPECT_EQ(s.UsePhraseDictionary, 1u);
    EXPECT_EQ(s.Hyphens, 2u);
    EXPECT_EQ(s.MaxWords, 2u);
    EXPECT_EQ(s.MaxResults, 100u);
    EXPECT_EQ(s.MaxLength, 60u);
}

TEST(TaskBuilderSettings, WritesEveryValueUnderItsKey) {
    DSettingsStore store;
    TaskBuilderSettings s;
    s.DomainsList = u"a b"_s;
    s.WordsList = u"c"_s;
    s.MaxWordsAlternatives = 5;
    s.UseAllWords = 0;
    s.PatternsList = u"d*"_s;
    s.UsePhraseDictionary = 0;
    // Each group holds its words, a position and an optional flag, in that order.
    s.Groups = {{u"best top"_s, POS_START, 0}, {u"deals"_s, POS_END, 1}};
    s.Hyphens = 0;
    s.MaxWords = 4;
    s.MaxResults = 7;
    s.MaxLength = 30;
    s.AllResults = 1;
    s.Acronyms = 1;
    s.Thesaurus = 1;
    s.NetSpeakWords = 1;
    s.PopularAlternatives = 1;
    s.CurrentTab = 2;
    s.PreferencesCurrentTab = 4;
    s.LanguagesPath = u"/lang"_s;
    s.LanguageFileName = u"Deutsch.lng"_s;
    s.save(store);

    struct Expect {
        QString key;
        QString value;
        QVariant data;
    };
    // Group subkeys are named "Group" plus an eight-digit, zero-padded index. Positions are stored
    // as numbers: POS_START as 0 and POS_END as 2.
    const Expect expected[] = {
        {u"TaskBuilder\\TabDirect"_s, u"DomainsList"_s, u"a b"_s},
        {u"TaskBuilder\\TabSimpleWords"_s, u"WordsList"_s, u"c"_s},
        {u"TaskBuilder\\TabSimpleWords"_s, u"MaxWordsAlternatives"_s, 5u},
        {u"TaskBuilder\\TabSimpleWords"_s, u"UseAllWords"_s, 0u},
        {u"TaskBuilder\\TabDictionaries"_s, u"PatternsList"_s, u"d*"_s},
        {u"TaskBuilder\\TabDictionaries"_s, u"UsePhraseDictionary"_s, 0u},
        {u"TaskBuilder\\TabAdnanced"_s, u"GroupsCount"_s, 2u},
        {u"TaskBuilder\\TabAdnanced\\Group00000000"_s, u"Words"_s, u"best top"_s},
        {u"TaskBuilder\\TabAdnanced\\Group00000000"_s, u"Position"_s, 0u},
        {u"TaskBuilder\\TabAdnanced\\Group00000000"_s, u"Optional"_s, 0u},
        {u"TaskBuilder\\TabAdnanced\\Group00000001"_s, u"Position"_s, 2u},
        {u"TaskBuilder\\GroupNameGeneration"_s, u"Hyphens"_s, 0u},
        {u"TaskBuilder\\GroupNameGeneration"_s, u"MaxWords"_s, 4u},
        {u"TaskBuilder\\GroupNameGeneration"_s, u"MaxResults"_s, 7u},
        {u"TaskBuilder\\GroupNameGeneration"_s, u"MaxLength"_s, 30u},
        {u"TaskBuilder\\GroupNameGeneration"_s, u"AllResults"_s, 1u},
        {u"TaskBuilder\\GroupWordAlternatives"_s, u"Acronyms"_s, 1u},
        {u"TaskBuilder\\GroupWordAlternatives"_s, u"Thesaurus"_s, 1u},
        {u"TaskBuilder\\GroupWordAlternatives"_s, u"NetSpeakWords"_s, 1u},
        {u"TaskBuilder\\GroupWordAlternatives"_s, u"PopularAlternatives"_s, 1u},
        {u"TaskBuilder"_s, u"CurrentTab"_s, 2u},
        {u"MainPreferences"_s, u"CurrentTab"_s, 4u},
        {u"Languages"_s, u"LanguagesPath"_s, u"/lang"_s},
        {u"Languages"_s, u"LanguageFileName"_s, u"Deutsch.lng"_s},
    };
    for (const Expect& e : expected) {
        const auto value = store.value(e.key, e.value);
        ASSERT_TRUE(value.has_value()) << e.key.toStdString() << " " << e.value.toStdString();
        // Both sides are compared as strings, so a stored 5 matches the expected 5u whatever
        // number type the store keeps.
        EXPECT_EQ(value->data.toString(), e.data.toString()) << e.value.toStdString();
    }

    TaskBuilderSettings back;
    back.load(store);
    // Loading what was just saved must give back an equal object, field for field.
    EXPECT_EQ(back, s);
}

// Saving two groups and then one leaves the Group00000001 subkey in the tree. load must still read
// only GroupsCount groups. A CurrentTab of 7 loads as 3.
TEST(TaskBuilderSettings, GroupsCountGovernsReadingAndCurrentTabIsCapped) {
    DSettingsStore store;
    TaskBuilderSettings s;
    s.Groups = {{u"a"_s, POS_START, 0}, {u"b"_s, POS_END, 0}};
    s.save(store);
    s.Groups.removeLast();
    s.save(store);
    store.openKey(u"TaskBuilder"_s).writeDword(u"CurrentTab"_s, 7);

    // The stale subkey is shown to exist, so it is GroupsCount, not a missing key, that stops the
    // reading.
    EXPECT_TRUE(store.keyExists(u"TaskBuilder\\TabAdnanced\\Group00000001"_s));
    TaskBuilderSettings back;
    back.load(store);
    ASSERT_EQ(back.Groups.size(), 1);
    EXPECT_EQ(back.Groups[0].Words, u"a"_s);
    EXPECT_EQ(back.CurrentTab, 3u);
}

TEST(TaskBuilderSettings, ValueOfAnotherTypeReadsAsDefault) {
    DSettingsStore store;
    store.openKey(u"TaskBuilder\\GroupNameGeneration"_s).writeString(u"MaxWords"_s, u"9"_s);
    // A GroupsCount of 0xFFFFFFFF must load as no groups at all, not as an attempt to read that
    // many subkeys.
    store.openKey(u"TaskBuilder\\TabAdnanced"_s).writeDword(u"GroupsCount"_s, 0xFFFFFFFFu);
    TaskBuilderSettings s;
    s.load(store);
    EXPECT_EQ(s.MaxWords, 2u);
    EXPECT_TRUE(s.Groups.isEmpty());
}

// Another process sets a value that was absent when this one read the tree; saving this
// process's state (with a change of its own) keeps the other's value.
TEST(TaskBuilderSettings, SavesOnlyWhatChangedSinceItWasRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    DSettingsStore mine(file);
    mine.load();
    TaskBuilderSettings s;
    s.load(mine);
    // This copy is the baseline handed to save below. A field equal to its value here counts as
    // unchanged.
    const TaskBuilderSettings read = s;

    DSettingsStore other(file);
    other.load();
    other.openKey(u"TaskBuilder\\GroupNameGeneration"_s).writeDword(u"MaxResults"_s, 7);
    ASSERT_TRUE(other.save());

    s.WordsList = u"mine"_s;
    // MaxResults has not changed since read, so it is not written from this process. After
    // mine.save() the file holds both the other process's 7 and this process's WordsList.
    s.save(mine, &read);
    ASSERT_TRUE(mine.save());

    DSettingsStore after(file);
    after.load();
    TaskBuilderSettings result;
    result.load(after);
    EXPECT_EQ(result.MaxResults, 7u);
    EXPECT_EQ(result.WordsList, u"mine"_s);
}

}  // namespace
