#pragma once

#include <QByteArray>
#include <QString>

// Takes the candidates a generation run accepts: the stored ASCII name (8-bit) and the display
// name (wide). The active task manager is the real one, reached through its hand-over; it also
// keeps the display options.
class DCandidateReceiver {
public:
    virtual ~DCandidateReceiver() = default;

    virtual void AddCandidate(const QByteArray& name, const QString& display) = 0;
    // Called once when a run has handed over its last candidate, cancelled or not.
    virtual void EndCandidates() {}
    virtual bool DomainNamesShowSpaces() const { return true; }
    virtual bool DomainNamesShowUpperCase() const { return true; }
};
