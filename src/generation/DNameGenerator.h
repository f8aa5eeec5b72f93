#pragma once

#include "StoredName.h"
#include "TaskBuilderSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class DCandidateReceiver;
class DGenerationProgress;
class ZoneTable;
struct DDictionaries;

// Alternative kinds of the alternatives expansion.
enum AlternativeKind : int {
    AltAcronyms = 1,
    AltThesaurus = 2,
    AltNetSpeak = 4,
    AltPopular = 8,
    AltGroupRef = 16,
    AltWildcard = 32,
};

// Turns the task builder's settings into candidate names: the four modes, the word
// alternatives, the hyphen rule, the limits and the zones. A run works on the calling thread
// (the progress dialog's worker) and hands every accepted candidate to the receiver at once;
// nothing is collected first.
class DNameGenerator {
public:
    static constexpr quint32 kNoLimit = 0xFFFFFFFFu;

    DNameGenerator(DDictionaries& dictionaries, ZoneTable& zones, DCandidateReceiver& receiver);

    // Runs the generator of the mode (0 Direct, 1 Simple words, 2 Dictionaries, 3 Advanced) with
    // the given settings; returns the number of accepted candidates. Any other mode does nothing.
    quint32 Run(int mode, const TaskBuilderSettings& settings, DGenerationProgress& progress);
    // Why a run of the mode with these settings gives no names, when the reason is one the
    // user can mend ("The dictionaries are empty"); empty when there is no such reason.
    QString ZeroReason(int mode, const TaskBuilderSettings& settings) const;
    // Candidates the last run dropped as no valid host name (see NameFault), and a line that
    // says how many for each reason (empty when none was dropped).
    quint32 skipped() const;
    QString skippedSummary() const;

private:
    struct ZoneEntry {
        QString name;
        int min_length = 0;
        bool selected = false;
    };
    using Action = std::function<void(const QStringList&)>;

    quint32 GenerateDirect();
    quint32 GenerateSimpleWords();
    quint32 GenerateDictionaries();
    quint32 GenerateAdvanced();

    void AddWithZones(const QString& stem, const QString& display, quint32& counter);
    bool AcceptCandidate(const QString& name, const QString& display);
    void EmitItems(const QStringList& items);
    void EmitName(const QStringList& words, const std::vector<char>& hyphens);
    void EnumeratePermutations(const QStringList& items, quint32 kmin, quint32 kmax,
                               const Action& action);
    void ApplyPhraseAlternatives(const QStringList& words);
    void SegmentPhrases(int kind, const QStringList& words, qsizetype start, QStringList& segments,
                        QList<int>& flags, bool found);
    void ExpandAlternatives(int kind, const QStringList& items, const QList<int>& flags);
    void EmitWithSynonyms(const QStringList& words);

    bool dictionaryHasPhrase(int kind, QString& phrase) const;
    bool limitReached() const { return m_accepted >= m_resultLimit; }
    bool cancelSeen();
    void advance(quint32 steps);

    DDictionaries& m_dictionaries;
    ZoneTable& m_zoneTable;
    DCandidateReceiver& m_receiver;

    // Run state, valid during one run.
    const TaskBuilderSettings* m_settings = nullptr;
    DGenerationProgress* m_progress = nullptr;
    std::vector<ZoneEntry> m_zones;
    bool m_showSpaces = true;
    bool m_showUpperCase = true;
    bool m_cancelled = false;
    int m_mode = 0;
    quint32 m_accepted = 0;
    static constexpr int kFaultKinds = static_cast<int>(NameFault::Length) + 1;
    std::array<quint32, kFaultKinds> m_skipped{};
    quint32 m_progressPos = 0;
    quint32 m_resultLimit = kNoLimit;
};
