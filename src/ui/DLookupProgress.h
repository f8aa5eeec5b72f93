#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class DLanguageTranslator;

// The counts of one lookup run as the results list hears of it: every item queued in the run,
// and the outcome of each item's check so far. A later outcome of the same item (a check again,
// a retry through the next proxy) replaces the earlier one, so nothing is counted twice.
class DLookupProgress {
public:
    enum class Outcome { Registered, Free, CheckAgain };
    enum class End { Running, Finished, Stopped };

    void begin();
    // Forgets the counts: nothing has been checked (the list was cleared).
    void reset();
    bool hasRun() const { return m_started; }
    void finish(End how);
    bool isRunning() const { return m_end == End::Running && m_started; }

    void addQueued(qint32 id);
    // confirmed: a free outcome that DNS confirmed (no such name).
    void record(qint32 id, Outcome outcome, bool confirmed = false);

    int total() const { return static_cast<int>(m_queued.size()); }
    int checked() const { return static_cast<int>(m_outcomes.size()); }
    int count(Outcome outcome) const;
    // Free outcomes confirmed by DNS.
    int confirmed() const { return static_cast<int>(m_confirmed.size()); }

    // "Checked 45 of 1,000 — 12 registered, 30 free (28 confirmed by DNS), 3 to check again",
    // with what became of the run in front once it has ended; the confirmed count only when
    // some free name was confirmed. Empty before any run. The sentences are the language
    // file's when a translator is given. While the run goes on, the stages' text follows ("DNS:
    // 900 left, registry: 55 left, about 2 min left").
    QString line(const DLanguageTranslator* translator = nullptr, const QString& stages = {}) const;

private:
    bool m_started = false;
    End m_end = End::Running;
    QSet<qint32> m_queued;
    QHash<qint32, Outcome> m_outcomes;
    QSet<qint32> m_confirmed;
    int m_counts[3] = {0, 0, 0};
};
