/*
 * Runs a QTcpServer on a private thread whose event loop owns the server and all its sockets; the
 * constructor blocks until the server listens, so port() is set when it returns. Each connection's
 * bytes are collected until the terminator appears. The request is then recorded under m_mutex and
 * given to the handler, and the Reply mode decides what is sent. Stopping goes through the atomic
 * m_stop, which a 10 ms timer on the server thread polls.
 */
#include "WhoisFixtureServer.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

WhoisFixtureServer::WhoisFixtureServer(Handler handler, QByteArray terminator)
    : m_handler(std::move(handler)), m_terminator(std::move(terminator)) {
    QSemaphore ready;
    // started is emitted on the new thread and this connection has no receiver object, so run()
    // executes there before the thread's event loop starts; release then wakes the constructor.
    QObject::connect(&m_thread, &QThread::started, [this, &ready] {
        run();
        ready.release();
    });
    m_thread.start();
    ready.acquire();
}

WhoisFixtureServer::~WhoisFixtureServer() {
    // The server thread notices this itself; no call crosses threads.
    m_stop.store(true);
    m_thread.wait();
}

QByteArray WhoisFixtureServer::hostAndPort() const {
    return "127.0.0.1:" + QByteArray::number(m_port);
}

QList<QByteArray> WhoisFixtureServer::requests() const {
    // Copies that share nothing with the server thread's list.
    std::lock_guard lock(m_mutex);
    QList<QByteArray> out;
    for (const QByteArray& r : m_requests)
        out.append(QByteArray(r.constData(), r.size()));
    return out;
}

int WhoisFixtureServer::maxConcurrent() const {
    std::lock_guard lock(m_mutex);
    return m_max;
}

int WhoisFixtureServer::connections() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void WhoisFixtureServer::run() {
    m_server = new QTcpServer;
    auto* poll = new QTimer(m_server);
    QObject::connect(poll, &QTimer::timeout, m_server, [this] {
        if (!m_stop.load())
            return;
        // Goes when the thread's loop ends, after this call has returned.
        m_server->deleteLater();
        // Ending the thread's loop here lets m_thread.wait() in the destructor return.
        m_thread.quit();
    });
    poll->start(10);
    m_server->setProxy(QNetworkProxy::NoProxy);
    // Leaves room for a burst of up to 2000 connections that are accepted but not yet taken, well
    // above Qt's default of 30.
    m_server->setMaxPendingConnections(2000);
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            {
                std::lock_guard lock(m_mutex);
                ++m_total;
                // m_current counts open connections and m_max keeps their peak: three overlapping
                // clients leave m_max at 3 even after all of them close.
                m_max = std::max(m_max, ++m_current);
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                {
                    std::lock_guard lock(m_mutex);
                    --m_current;
                }
                socket->deleteLater();
            });
            // One flag per socket, freed when the socket is destroyed, makes each connection
            // answer only its first complete request.
            auto* answered = new bool(false);
            QObject::connect(socket, &QObject::destroyed, [answered] { delete answered; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answered] {
                if (*answered)
                    return;
                // peek leaves the bytes buffered, so a request split over several readyRead calls
                // is read whole once the terminator has arrived.
                const QByteArray data = socket->peek(socket->bytesAvailable());
                if (!data.contains(m_terminator))
                    return;
                *answered = true;
                const QByteArray request = socket->readAll();
                Reply reply;
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.append(request);
                }
                reply = m_handler(request);
                if (reply.mode == Reply::Mode::Silent)
                    return;
                // The guard lets a delayed send skip a socket that was destroyed in the meantime.
                QPointer<QTcpSocket> guard(socket);
                auto send = [guard, reply] {
                    if (!guard)
                        return;
                    if (reply.mode == Reply::Mode::Endless) {
                        const QByteArray block =
                            reply.data.isEmpty() ? QByteArray(4096, 'x') : reply.data;
                        QObject::connect(guard, &QTcpSocket::bytesWritten, guard, [guard, block] {
                            // Refills each time written bytes drain, keeping under 64 KiB queued
                            // until the client disconnects.
                            if (guard && guard->bytesToWrite() < 65536)
                                guard->write(block);
                        });
                        guard->write(block);
                        return;
                    }
                    guard->write(reply.data);
                    // Answer mode closes after the write; disconnectFromHost waits until the
                    // pending data is sent.
                    guard->disconnectFromHost();
                };
                if (reply.delayMs > 0)
                    QTimer::singleShot(reply.delayMs, socket, send);
                else
                    send();
            });
            // Close-early replies need no request; ask the handler with an empty one.
            if (m_handler({}).mode == Reply::Mode::CloseEarly)
                socket->disconnectFromHost();
        }
    });
}
