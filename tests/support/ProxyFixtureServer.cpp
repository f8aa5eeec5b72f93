/*
 * Runs a small TCP proxy whose objects all live on its own QThread. The constructor starts the
 * thread, lets run() build the listening server there, and waits until the port is known. For each
 * connection the mode chooses silence, a foreign greeting, or parsing a SOCKS 4 request and
 * relaying bytes both ways to a loopback port. Requested hosts go to a list guarded by m_mutex.
 * Shutdown happens through a flag that the server thread polls.
 */
#include "ProxyFixtureServer.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// The semaphore holds the constructor until run() has set m_port, so port() is valid as soon as
// construction ends.
ProxyFixtureServer::ProxyFixtureServer(Mode mode) : m_mode(mode) {
    QSemaphore ready;
    // A functor connected without a context object runs directly in the emitting thread. run()
    // therefore builds its objects on the new thread.
    QObject::connect(&m_thread, &QThread::started, [this, &ready] {
        run();
        ready.release();
    });
    m_thread.start();
    ready.acquire();
}

ProxyFixtureServer::~ProxyFixtureServer() {
    // The server thread notices this itself; no call crosses threads.
    m_stop.store(true);
    m_thread.wait();
}

QList<QByteArray> ProxyFixtureServer::requestedHosts() const {
    // Copies that share nothing with the server thread's list.
    std::lock_guard lock(m_mutex);
    QList<QByteArray> out;
    for (const QByteArray& r : m_hosts)
        out.append(QByteArray(r.constData(), r.size()));
    return out;
}

void ProxyFixtureServer::run() {
    m_server = new QTcpServer;
    auto* poll = new QTimer(m_server);
    // Checked every 10 ms on the server thread.
    QObject::connect(poll, &QTimer::timeout, m_server, [this] {
        if (!m_stop.load())
            return;
        // Goes when the thread's loop ends, after this call has returned.
        m_server->deleteLater();
        m_thread.quit();
    });
    poll->start(10);
    // NoProxy keeps the server's sockets and the relay sockets clear of any application-wide proxy
    // setting.
    m_server->setProxy(QNetworkProxy::NoProxy);
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            // Each accepted socket deletes itself on disconnect, taking its relay target with it
            // as a child.
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            // Hang: the connection is held open, and nothing is ever read or written.
            if (m_mode == Mode::Hang)
                continue;
            if (m_mode == Mode::Garbage) {
                client->write("220 Welcome to the mail service\r\n");
                continue;
            }
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                // Once relaying has begun this parser steps aside, and the relay's own forwarding
                // takes the bytes.
                if (client->property("relay").toBool())
                    return;
                // peek leaves the bytes in place, so each early return below simply waits for the
                // next readyRead to bring the rest of the request.
                const QByteArray data = client->peek(client->bytesAvailable());
                // VN CD PORT(2) IP(4) USERID NUL [HOST NUL]
                if (data.size() < 9)
                    return;
                // The user id is NUL-terminated and starts at offset 8, after the version,
                // command, port and address.
                const qsizetype userEnd = data.indexOf('\0', 8);
                if (userEnd < 0)
                    return;
                // An address of 0.0.0.x with x non-zero marks SOCKS 4A, in which a host name
                // follows the user id. Otherwise an empty host is recorded.
                const bool withHost =
                    data.at(4) == 0 && data.at(5) == 0 && data.at(6) == 0 && data.at(7) != 0;
                QByteArray host;
                qsizetype end = userEnd + 1;
                if (withHost) {
                    const qsizetype hostEnd = data.indexOf('\0', userEnd + 1);
                    if (hostEnd < 0)
                        return;
                    host = data.mid(userEnd + 1, hostEnd - userEnd - 1);
                    end = hostEnd + 1;
                }
                client->read(end);
                {
                    std::lock_guard lock(m_mutex);
                    m_hosts.append(host);
                }
                // Reject mode, or any version byte other than 4, gets the rejection reply and a
                // close. The host is still recorded.
                if (m_mode == Mode::Reject || data.at(0) != 4) {
                    client->write(QByteArray("\x00\x5B\x00\x00\x00\x00\x00\x00", 8));
                    client->disconnectFromHost();
                    return;
                }
                // Big-endian bytes 2 and 3: 0x1F then 0x90 give port 8080.
                const quint16 port =
                    static_cast<quint16>((static_cast<unsigned char>(data.at(2)) << 8) |
                                         static_cast<unsigned char>(data.at(3)));
                client->setProperty("relay", true);
                // The target is a child of the client. QPointer lets the target's handlers notice
                // when the client is already gone.
                QPointer<QTcpSocket> from(client);
                auto* target = new QTcpSocket(client);
                target->setProxy(QNetworkProxy::NoProxy);
                // The grant reply goes out only once the target is connected, and any bytes the
                // client sent early are forwarded at that moment.
                QObject::connect(target, &QTcpSocket::connected, client, [from, target] {
                    if (!from)
                        return;
                    from->write(QByteArray("\x00\x5A\x00\x00\x00\x00\x00\x00", 8));
                    if (from->bytesAvailable() > 0)
                        target->write(from->readAll());
                });
                QObject::connect(target, &QTcpSocket::errorOccurred, client, [from] {
                    if (from)
                        from->disconnectFromHost();
                });
                QObject::connect(target, &QTcpSocket::readyRead, client, [from, target] {
                    if (from)
                        from->write(target->readAll());
                });
                QObject::connect(target, &QTcpSocket::disconnected, client, [from] {
                    if (from)
                        from->disconnectFromHost();
                });
                // Until the target connects, client bytes stay buffered; the connected handler
                // above sends them.
                QObject::connect(client, &QTcpSocket::readyRead, target, [from, target] {
                    if (from && target->state() == QAbstractSocket::ConnectedState)
                        target->write(from->readAll());
                });
                // Always to loopback on the requested port. The host name is only recorded, never
                // resolved.
                target->connectToHost(QHostAddress::LocalHost, port);
            });
        }
    });
}
