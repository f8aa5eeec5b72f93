#pragma once

#include <QString>
#include <QtGlobal>

// What a generation run reports while it works and how it learns that the user cancelled. The
// desktop shows it as a modal dialog, the command line as a bar on standard error. Every call
// comes from the generation's worker thread.
class DGenerationProgress {
public:
    virtual ~DGenerationProgress() = default;

    // Range 0 to max, position 0, text empty, caption replaced.
    virtual void SetRange(quint32 max, const QString& caption) = 0;
    // The text shows "Generated %d domains" with count; the bar moves to position. Both are
    // repainted only when they change.
    virtual void Update(quint32 count, quint32 position) = 0;
    // Set once the user cancelled; read by the worker.
    virtual bool isCancelled() const = 0;
};

// A progress that shows nothing and is never cancelled.
class DSilentProgress : public DGenerationProgress {
public:
    void SetRange(quint32, const QString&) override {}
    void Update(quint32, quint32) override {}
    bool isCancelled() const override { return false; }
};
