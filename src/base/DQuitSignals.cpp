/*
 * Handlers for SIGTERM, SIGINT and SIGHUP write the signal's number as one byte into a socket
 * pair. A socket notifier on the read end turns each byte into received in the event loop, and the
 * file-level pair ties the handler to one instance.
 */
#include "DQuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int number) {
    // errno is put back for the code that the signal interrupted.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

DQuitSignals::DQuitSignals(QObject* parent) : QObject(parent) {
    // If the pair cannot be made, no handler is installed and m_notifier stays null, which the
    // destructor checks. The write end is non-blocking, so a full buffer drops a byte instead of
    // blocking the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DQuitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &m_previous[i]);
}

DQuitSignals::~DQuitSignals() {
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &m_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void DQuitSignals::readPipe() {
    char byte = 0;
    if (::read(g_pipe[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
