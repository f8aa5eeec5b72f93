#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of a session or terminal) into a Qt
// signal on the thread that made this object, so that the program can save and end cleanly
// instead of being cut off. The handler only writes the signal's number into a pipe. One
// instance at a time; the previous handlers come back when it goes.
class DQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit DQuitSignals(QObject* parent = nullptr);
    ~DQuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};
