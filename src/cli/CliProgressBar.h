#pragma once

#include "generation/DGenerationProgress.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdio>

// The generation progress of the command line: a bar with the count on standard error, drawn
// only on a terminal and only once a run has lasted a moment, at most ten times a second.
// Cancelled when the user presses Ctrl+C (the caller forwards the signal with cancel()).
class CliProgressBar : public DGenerationProgress {
public:
    explicit CliProgressBar(std::FILE* stream, bool terminal);
    ~CliProgressBar() override;

    void SetRange(quint32 max, const QString& caption) override;
    void Update(quint32 count, quint32 position) override;
    bool isCancelled() const override { return m_cancelled.load(std::memory_order_relaxed); }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // Removes the bar from the terminal.
    void finish();

    // The line drawn for a count and a position in a range (exposed for tests).
    static QString line(quint32 count, quint32 position, quint32 max, int width);

private:
    void draw(bool force);

    std::FILE* m_stream;
    bool m_terminal;
    std::atomic<bool> m_cancelled{false};
    QMutex m_mutex;
    QElapsedTimer m_started;
    qint64 m_lastDrawMs = -1;
    bool m_drawn = false;
    quint32 m_max = 0;
    quint32 m_count = 0;
    quint32 m_position = 0;
    quint32 m_lastCount = 0xFFFFFFFFu;
    quint32 m_lastPosition = 0xFFFFFFFFu;
};
