#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <mutex>

class QTcpServer;

// A small proxy on 127.0.0.1, on its own thread. As a SOCKS 4A proxy it reads the request,
// records the host name it was given and relays to that port on 127.0.0.1 (it never reaches
// another address). The other modes misbehave the way broken proxies do.
class ProxyFixtureServer {
public:
    enum class Mode {
        Socks4aRelay,
        Reject,   // a SOCKS 4 "request rejected" reply
        Garbage,  // an answer in no proxy protocol
        Hang,     // accepts and never answers
    };

    explicit ProxyFixtureServer(Mode mode);
    ~ProxyFixtureServer();

    quint16 port() const { return m_port.load(); }
    QList<QByteArray> requestedHosts() const;

private:
    void run();

    Mode m_mode;
    QThread m_thread;
    std::atomic<bool> m_stop{false};
    QTcpServer* m_server = nullptr;
    std::atomic<quint16> m_port{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_hosts;
};
