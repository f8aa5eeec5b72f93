#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// A UDP DNS server on 127.0.0.1 of our own, running on its own thread. Each question gets the
// answer the handler chooses for its name and type, sent after a fixed delay (a stand-in for
// the latency of a real resolver); answers are sent in the order the questions came.
class DnsFixtureServer {
public:
    enum class Answer {
        Record,    // one record of the asked type (NS, SOA or A)
        NoData,    // no error, no record
        NxDomain,  // no such name
        ServFail,
        Refused,
        Silent,  // no answer at all
    };
    struct Question {
        QByteArray name;
        int type = 0;
    };
    using Handler = std::function<Answer(const Question& question)>;

    static constexpr int kTypeA = 1;
    static constexpr int kTypeNs = 2;
    static constexpr int kTypeSoa = 6;

    explicit DnsFixtureServer(Handler handler, int delayMs = 0);
    ~DnsFixtureServer();
    DnsFixtureServer(const DnsFixtureServer&) = delete;
    DnsFixtureServer& operator=(const DnsFixtureServer&) = delete;

    bool ok() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    QByteArray hostAndPort() const;
    QList<Question> questions() const;
    // The most questions that waited for their answer at the same time.
    int maxWaiting() const { return m_maxWaiting.load(); }

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        QByteArray reply;
        QByteArray peer;  // sockaddr_in bytes
    };

    void run();
    QByteArray replyTo(const QByteArray& query, bool* silent);

    Handler m_handler;
    const std::chrono::milliseconds m_delay;
    int m_fd = -1;
    int m_wakeFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_maxWaiting{0};
    mutable std::mutex m_mutex;
    QList<Question> m_questions;
    std::thread m_thread;
};
