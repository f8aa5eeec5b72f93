#pragma once

#include <QString>
#include <QtGlobal>

// What the list updates report while they work, from the worker thread, and how they learn
// that the user cancelled. The desktop shows a progress dialog that stays hidden until Show();
// the command line draws a bar.
class DUpdateProgress {
public:
    virtual ~DUpdateProgress() = default;

    // Makes the progress visible (without taking the focus).
    virtual void Show() = 0;
    // Range 0 to max, caption replaced.
    virtual void SetRange(quint32 max, const QString& caption) = 0;
    virtual void SetStep(const QString& text, quint32 position) = 0;
    virtual bool isCancelled() const = 0;
};

// Shows nothing and is never cancelled.
class DSilentUpdateProgress : public DUpdateProgress {
public:
    void Show() override {}
    void SetRange(quint32, const QString&) override {}
    void SetStep(const QString&, quint32) override {}
    bool isCancelled() const override { return false; }
};
