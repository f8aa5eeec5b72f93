/*
 * Sets up one process-wide application object, and polls for conditions while serving events.
 */
#include "TestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QThread>

void ensureTestApp() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // These are static because QCoreApplication keeps argc and argv, which must outlive it.
    static int argc = 1;
    static char name[] = "orvandel-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Tests talk to 127.0.0.1 only, never through a proxy of the environment.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
