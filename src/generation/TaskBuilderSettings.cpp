/*
 * Reads and writes the task builder's settings in a tree of keys, one key per tab or group of
 * options, each value a string or a 32-bit number. load starts from the struct's defaults and
 * fills each field from its key, passing the same default to each read so an absent value keeps
 * it. save writes the fields back under the same keys and names, and with a since snapshot it
 * skips every value equal to that snapshot. The usual order is load at start, keep a copy of the
 * result, and pass that copy to save at the end.
 */
#include "TaskBuilderSettings.h"

#include "base/DSettingsStore.h"

using namespace Qt::StringLiterals;

namespace {

// Paths of the keys in the settings tree, with a backslash between a parent key and its child.
// load and save share these names, so changing one leaves the values stored under the old name
// unread.
const QString kTabDirect = u"TaskBuilder\\TabDirect"_s;
const QString kTabSimpleWords = u"TaskBuilder\\TabSimpleWords"_s;
const QString kTabDictionaries = u"TaskBuilder\\TabDictionaries"_s;
const QString kTabAdvanced = u"TaskBuilder\\TabAdnanced"_s;
const QString kNameGeneration = u"TaskBuilder\\GroupNameGeneration"_s;
const QString kWordAlternatives = u"TaskBuilder\\GroupWordAlternatives"_s;
const QString kTaskBuilder = u"TaskBuilder"_s;
const QString kMainPreferences = u"MainPreferences"_s;
const QString kLanguages = u"Languages"_s;

// The key of the Advanced group at index, as eight upper-case hex digits under the advanced tab
// key: index 10 gives Group0000000A, and index 0 gives Group00000000.
QString groupKey(qsizetype index) {
    return kTabAdvanced + u"\\Group"_s +
           QStringLiteral("%1").arg(static_cast<quint32>(index), 8, 16, QChar(u'0')).toUpper();
}

}  // namespace

// Resetting first drops the groups and values of an earlier load, so calling load twice does not
// append the groups again.
void TaskBuilderSettings::load(DSettingsStore& store) {
    *this = TaskBuilderSettings();

    DSettingsKey direct = store.openKey(kTabDirect);
    DomainsList = direct.readString(u"DomainsList"_s);

    DSettingsKey simple = store.openKey(kTabSimpleWords);
    WordsList = simple.readString(u"WordsList"_s);
    MaxWordsAlternatives = simple.readDword(u"MaxWordsAlternatives"_s, 3);
    UseAllWords = simple.readDword(u"UseAllWords"_s, 1);

    DSettingsKey dictionaries = store.openKey(kTabDictionaries);
    PatternsList = dictionaries.readString(u"PatternsList"_s);
    UsePhraseDictionary = dictionaries.readDword(u"UsePhraseDictionary"_s, 1);

    DSettingsKey advanced = store.openKey(kTabAdvanced);
    const quint32 count = advanced.readDword(u"GroupsCount"_s, 0);
    for (quint32 i = 0; i < count; ++i) {
        // A count that names groups never written reads those groups as defaults; only the
        // keys that exist hold anything, so a huge stray count stops at the first missing one.
        if (!store.keyExists(groupKey(i)))
            break;
        DSettingsKey key = store.openKey(groupKey(i));
        // Each group's values fall back to the same defaults as a default-constructed
        // TaskBuilderGroup: position 0 (POS_START) and optional 1.
        TaskBuilderGroup group;
        group.Words = key.readString(u"Words"_s);
        group.Position = key.readDword(u"Position"_s, 0);
        group.Optional = key.readDword(u"Optional"_s, 1);
        Groups.append(group);
    }

    DSettingsKey generation = store.openKey(kNameGeneration);
    Hyphens = generation.readDword(u"Hyphens"_s, 2);
    MaxWords = generation.readDword(u"MaxWords"_s, 2);
    MaxResults = generation.readDword(u"MaxResults"_s, 100);
    MaxLength = generation.readDword(u"MaxLength"_s, 60);
    AllResults = generation.readDword(u"AllResults"_s, 0);

    DSettingsKey alternatives = store.openKey(kWordAlternatives);
    Acronyms = alternatives.readDword(u"Acronyms"_s, 0);
    Thesaurus = alternatives.readDword(u"Thesaurus"_s, 0);
    NetSpeakWords = alternatives.readDword(u"NetSpeakWords"_s, 0);
    PopularAlternatives = alternatives.readDword(u"PopularAlternatives"_s, 0);

    CurrentTab = store.openKey(kTaskBuilder).readDword(u"CurrentTab"_s, 0);
    // Tabs are numbered 0 to 3 like GenerationMode, so a stored 7 becomes 3, the Advanced page.
    if (CurrentTab > 3)
        CurrentTab = 3;
    PreferencesCurrentTab = store.openKey(kMainPreferences).readDword(u"CurrentTab"_s, 0);

    DSettingsKey languages = store.openKey(kLanguages);
    LanguageFileName = languages.readString(u"LanguageFileName"_s);
    LanguagesPath = languages.readString(u"LanguagesPath"_s);
}

void TaskBuilderSettings::save(DSettingsStore& store, const TaskBuilderSettings* since) const {
    // Only what changed since "since" is written: a value left as it was read (a default read
    // for an absent one included) must not put back what another process set meanwhile.
    const auto dword = [&](DSettingsKey& key, const QString& name,
                           quint32 TaskBuilderSettings::*m) {
        // A member pointer lets one lambda serve each field. With since null every value is
        // written; otherwise MaxResults read as 100 and still 100 is skipped, while 150 is
        // written.
        if (!since || since->*m != this->*m)
            key.writeDword(name, this->*m);
    };
    const auto string = [&](DSettingsKey& key, const QString& name,
                            QString TaskBuilderSettings::*m) {
        if (!since || since->*m != this->*m)
            key.writeString(name, this->*m);
    };
    using T = TaskBuilderSettings;

    DSettingsKey direct = store.openKey(kTabDirect);
    string(direct, u"DomainsList"_s, &T::DomainsList);

    DSettingsKey simple = store.openKey(kTabSimpleWords);
    string(simple, u"WordsList"_s, &T::WordsList);
    dword(simple, u"MaxWordsAlternatives"_s, &T::MaxWordsAlternatives);
    dword(simple, u"UseAllWords"_s, &T::UseAllWords);

    DSettingsKey dictionaries = store.openKey(kTabDictionaries);
    string(dictionaries, u"PatternsList"_s, &T::PatternsList);
    dword(dictionaries, u"UsePhraseDictionary"_s, &T::UsePhraseDictionary);

    // Group keys of higher indices from an earlier run stay; GroupsCount governs reading.
    if (!since || since->Groups != Groups) {
        // The groups are written as a whole when any group, or their count, differs from since, so
        // a change to one word list rewrites every group and the count.
        DSettingsKey advanced = store.openKey(kTabAdvanced);
        advanced.writeDword(u"GroupsCount"_s, static_cast<quint32>(Groups.size()));
        for (qsizetype i = 0; i < Groups.size(); ++i) {
            DSettingsKey key = store.openKey(groupKey(i));
            key.writeString(u"Words"_s, Groups[i].Words);
            key.writeDword(u"Position"_s, Groups[i].Position);
            key.writeDword(u"Optional"_s, Groups[i].Optional);
        }
    }

    DSettingsKey generation = store.openKey(kNameGeneration);
    dword(generation, u"Hyphens"_s, &T::Hyphens);
    dword(generation, u"MaxWords"_s, &T::MaxWords);
    dword(generation, u"MaxResults"_s, &T::MaxResults);
    dword(generation, u"MaxLength"_s, &T::MaxLength);
    dword(generation, u"AllResults"_s, &T::AllResults);

    DSettingsKey alternatives = store.openKey(kWordAlternatives);
    dword(alternatives, u"Acronyms"_s, &T::Acronyms);
    dword(alternatives, u"Thesaurus"_s, &T::Thesaurus);
    dword(alternatives, u"NetSpeakWords"_s, &T::NetSpeakWords);
    dword(alternatives, u"PopularAlternatives"_s, &T::PopularAlternatives);

    DSettingsKey builder = store.openKey(kTaskBuilder);
    // Two different keys each hold a value named CurrentTab, and only the key tells them apart.
    dword(builder, u"CurrentTab"_s, &T::CurrentTab);
    DSettingsKey preferences = store.openKey(kMainPreferences);
    dword(preferences, u"CurrentTab"_s, &T::PreferencesCurrentTab);

    DSettingsKey languages = store.openKey(kLanguages);
    string(languages, u"LanguageFileName"_s, &T::LanguageFileName);
    string(languages, u"LanguagesPath"_s, &T::LanguagesPath);
}
