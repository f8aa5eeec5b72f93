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
    // Why the last run gave no names, or fewer than it was asked for, one line each: the mend
    // for a run that gave none (ZeroReason), names that needed more words than Max.words,
    // patterns nothing matched, names longer than Max.length, the Max.results limit, names that
    // are no valid host name. Empty when nothing was left out. Both front ends show these.
    QStringList reasons() const { return m_reasons; }
    // The number of runs so far: a front end that may have been refused a run tells by it
    // whether reasons() are of its own.
    quint64 runs() const { return m_runs; }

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
    // True once Accepted is not below the result limit; a stop for Max.results (not a cancel)
    // is remembered for reasons().
    bool limitReached() {
        const bool reached = m_accepted >= m_resultLimit;
        if (reached && !m_cancelled)
            m_limitStopped = true;
        return reached;
    }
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

    // What the run left out, for reasons().
    void noteUnmatched(const QString& pattern);
    QStringList collectReasons(quint32 result, const TaskBuilderSettings& settings) const;
    quint32 m_wordsRefused = 0;        // names that needed more than Max.words words
    quint32 m_fewestWordsRefused = 0;  // the fewest words such a name needed
    quint32 m_tooLong = 0;             // names longer than Max.length
    quint64 m_overLimit = 0;           // names the Max.results limit left out (Direct)
    bool m_limitStopped = false;       // Max.results ended the run
    QStringList m_unmatched;           // patterns that matched no word or phrase
    qsizetype m_unmatchedCount = 0;
    QStringList m_reasons;
    quint64 m_runs = 0;
};
