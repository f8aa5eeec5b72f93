#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <mutex>

#include <functional>

class QTcpServer;

// A line-oriented server on 127.0.0.1 for WHOIS and rank answers, running on its own thread.
// It reads a request up to its terminator, then behaves as the reply for that request says.
class WhoisFixtureServer {
public:
    struct Reply {
        enum class Mode {
            Answer,      // send data (after delayMs) and close
            CloseEarly,  // close as soon as the connection is accepted
            Silent,      // read the request and never answer nor close
            Endless,     // send data over and over until the client goes
        };
        Mode mode = Mode::Answer;
        QByteArray data;
        int delayMs = 0;
    };
    using Handler = std::function<Reply(const QByteArray& request)>;

    // terminator: what ends a request ("\r\n" for WHOIS).
    explicit WhoisFixtureServer(Handler handler, QByteArray terminator = "\r\n");
    ~WhoisFixtureServer();

    quint16 port() const { return m_port.load(); }
    QByteArray hostAndPort() const;
    QList<QByteArray> requests() const;
    int maxConcurrent() const;
    int connections() const;

private:
    void run();

    Handler m_handler;
    QByteArray m_terminator;
    QThread m_thread;
    std::atomic<bool> m_stop{false};
    QTcpServer* m_server = nullptr;
    std::atomic<quint16> m_port{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    int m_current = 0;
    int m_max = 0;
    int m_total = 0;
};
