#pragma once

#include <QList>
#include <QString>

class DSettingsStore;

// Where a word of an Advanced mode group may stand in a name.
enum GroupPosition : quint32 {
    POS_START = 0,
    POS_MIDDLE = 1,
    POS_END = 2,
    POS_ANYWHERE = 3,
    POS_START_MID = 4,
    POS_MID_END = 5,
    POS_START_END = 6,
};

// One Advanced mode group: its words as typed, its position code and whether it may be left out.
struct TaskBuilderGroup {
    QString Words;
    quint32 Position = POS_START;
    quint32 Optional = 1;

    bool operator==(const TaskBuilderGroup&) const = default;
};

// Hyphen rule codes.
enum HyphenRule : quint32 { HYPHENS_NEVER = 0, HYPHENS_ALWAYS = 1, HYPHENS_OPTIONAL = 2 };

// Mode index: the page of the task builder and the number handed to the generator.
enum GenerationMode : int {
    MODE_DIRECT = 0,
    MODE_SIMPLE_WORDS = 1,
    MODE_DICTIONARIES = 2,
    MODE_ADVANCED = 3
};

// Everything the task builder hands to generation, read from the settings tree at start and
// written back at a normal end.
struct TaskBuilderSettings {
    QString DomainsList;
    QString WordsList;
    quint32 MaxWordsAlternatives = 3;
    quint32 UseAllWords = 1;
    QString PatternsList;
    quint32 UsePhraseDictionary = 1;
    QList<TaskBuilderGroup> Groups;
    quint32 Hyphens = HYPHENS_OPTIONAL;
    quint32 MaxWords = 2;
    quint32 MaxResults = 100;
    quint32 MaxLength = 60;
    quint32 AllResults = 0;
    quint32 Acronyms = 0;
    quint32 Thesaurus = 0;
    quint32 NetSpeakWords = 0;
    quint32 PopularAlternatives = 0;
    quint32 CurrentTab = 0;
    quint32 PreferencesCurrentTab = 0;
    QString LanguagesPath;
    QString LanguageFileName;

    bool operator==(const TaskBuilderSettings&) const = default;

    void load(DSettingsStore& store);
    // Writes every value, or with since only those that differ from it (what was read).
    void save(DSettingsStore& store, const TaskBuilderSettings* since = nullptr) const;
};
