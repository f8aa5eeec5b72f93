/*
 * A loopback UDP DNS server for tests. The constructor binds a free port and starts a thread whose
 * loop reads queries, parses each question, records it, asks the handler which kind of answer to
 * give, and queues the reply with a due time. Replies leave once due, in arrival order. An eventfd
 * lets the destructor wake the loop so it can stop. The list of questions is shared with the
 * test's thread under m_mutex.
 */
#include "DnsFixtureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

namespace {

// The question starts right after the fixed DNS header.
constexpr int kHeaderSize = 12;

// Writes in network order: 0x1234 becomes the byte 0x12 followed by 0x34.
void putU16(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void putU32(QByteArray& out, quint32 value) {
    putU16(out, static_cast<int>(value >> 16));
    putU16(out, static_cast<int>(value & 0xFFFF));
}

// A record of the given type for the name at offset 12 of the reply (the question's name).
QByteArray record(int type) {
    QByteArray rr;
    putU16(rr, 0xC00C);
    putU16(rr, type);
    // Class 1 with a TTL of 3600 seconds. The data length has to follow the data, so it is written
    // at the end.
    putU16(rr, 1);
    putU32(rr, 3600);
    QByteArray data;
    // Any type other than A and SOA, NS included, gets a single name as its data.
    if (type == DnsFixtureServer::kTypeA) {
        data = QByteArray("\x7F\x00\x00\x01", 4);
    } else if (type == DnsFixtureServer::kTypeSoa) {
        data = QByteArray("\x03ns1\xC0\x0C\x0Ahostmaster\xC0\x0C", 18);
        for (quint32 v : {1u, 7200u, 900u, 1209600u, 300u})
            putU32(data, v);
    } else {
        data = QByteArray("\x03ns1\xC0\x0C", 6);
    }
    putU16(rr, static_cast<int>(data.size()));
    return rr + data;
}

}  // namespace

DnsFixtureServer::DnsFixtureServer(Handler handler, int delayMs)
    : m_handler(std::move(handler)), m_delay(delayMs) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket was bound to port 0, so the kernel picks the port and getsockname reads it back.
    // On any failure m_fd is -1, ok() turns false and no thread starts; the destructor's joinable
    // check relies on that.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { run(); });
}

DnsFixtureServer::~DnsFixtureServer() {
    if (m_thread.joinable()) {
        // The flag is set before the wake-up write, so the loop sees it as soon as ppoll returns.
        m_stop.store(true);
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray DnsFixtureServer::hostAndPort() const {
    return "127.0.0.1:" + QByteArray::number(m_port);
}

QList<DnsFixtureServer::Question> DnsFixtureServer::questions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

// Returns the reply bytes. It sets silent and returns nothing for a query too short, one that is
// itself a response (QR bit set), a malformed question or a Silent choice by the handler.
QByteArray DnsFixtureServer::replyTo(const QByteArray& query, bool* silent) {
    *silent = true;
    if (query.size() < kHeaderSize || (query.at(2) & 0x80) != 0)
        return {};
    // The question: labels up to the root, then type and class.
    Question question;
    qsizetype pos = kHeaderSize;
    while (pos < query.size()) {
        const int length = static_cast<unsigned char>(query.at(pos));
        if (length == 0 || length > 63)
            break;
        if (!question.name.isEmpty())
            question.name += '.';
        question.name += query.mid(pos + 1, length);
        pos += 1 + length;
    }
    // Needs the root byte plus two bytes of type and two of class. The class is skipped, not read.
    if (pos + 5 > query.size() || query.at(pos) != 0)
        return {};
    question.type = (static_cast<unsigned char>(query.at(pos + 1)) << 8) |
                    static_cast<unsigned char>(query.at(pos + 2));
    const qsizetype questionEnd = pos + 5;
    {
        // Recorded before the handler is asked, so Silent questions appear in questions() too.
        std::lock_guard lock(m_mutex);
        m_questions.append(question);
    }
    const Answer answer = m_handler(question);
    if (answer == Answer::Silent)
        return {};
    *silent = false;
    int rcode = 0;
    switch (answer) {
        case Answer::NxDomain:
            rcode = 3;
            break;
        case Answer::ServFail:
            rcode = 2;
            break;
        case Answer::Refused:
            rcode = 5;
            break;
        default:
            break;
    }
    // The reply echoes the query's header, ID included, and its question.
    QByteArray reply = query.left(questionEnd);
    reply[2] = static_cast<char>(0x80 | (query.at(2) & 0x79));  // response, opcode and RD kept
    reply[3] = static_cast<char>(0x80 | rcode);                 // recursion available
    // The counts become one question and no answer, authority or additional records. A Record
    // answer then raises the answer count's low byte to 1.
    reply.replace(4, 8, QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8));
    if (answer == Answer::Record) {
        reply[7] = 1;
        reply += record(question.type);
    }
    return reply;
}

void DnsFixtureServer::run() {
    std::deque<Pending> pending;
    char buffer[1500];
    while (!m_stop.load()) {
        // Woken when the next answer is due, to the microsecond.
        timespec timeout{};
        timespec* wait = nullptr;
        // With nothing queued, ppoll waits with no time-out. Otherwise it waits until the front
        // reply is due, clamped to zero when that time has passed.
        if (!pending.empty()) {
            const auto left = std::max<std::chrono::nanoseconds::rep>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(
                       pending.front().due - std::chrono::steady_clock::now())
                       .count());
            // For example, 1,500,000,000 ns left gives 1 s and 500,000,000 ns.
            timeout.tv_sec = static_cast<time_t>(left / 1000000000);
            timeout.tv_nsec = static_cast<long>(left % 1000000000);
            wait = &timeout;
        }
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        ::ppoll(fds, 2, wait, nullptr);
        if (fds[0].revents & POLLIN) {
            // Reads until the non-blocking socket is empty (n < 0), so one wake-up handles a whole
            // burst.
            for (;;) {
                sockaddr_in peer{};
                socklen_t peerLength = sizeof peer;
                const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&peer), &peerLength);
                if (n <= 0)
                    break;
                bool silent = false;
                QByteArray reply = replyTo(QByteArray(buffer, static_cast<qsizetype>(n)), &silent);
                if (silent)
                    continue;
                // Every reply gets the same delay, so due times rise with arrival and the deque
                // stays sorted; only its front needs checking.
                pending.push_back({std::chrono::steady_clock::now() + m_delay, std::move(reply),
                                   QByteArray(reinterpret_cast<const char*>(&peer), sizeof peer)});
            }
            // Taken after a burst is read and before anything is sent, so this is the largest
            // queue seen.
            if (static_cast<int>(pending.size()) > m_maxWaiting.load())
                m_maxWaiting.store(static_cast<int>(pending.size()));
        }
        const auto now = std::chrono::steady_clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            const Pending& p = pending.front();
            ::sendto(m_fd, p.reply.constData(), static_cast<size_t>(p.reply.size()), 0,
                     reinterpret_cast<const sockaddr*>(p.peer.constData()),
                     static_cast<socklen_t>(p.peer.size()));
            pending.pop_front();
        }
    }
}
