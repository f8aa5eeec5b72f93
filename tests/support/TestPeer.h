#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

// A network daemon started by a test on 127.0.0.1 as the current user, in the foreground, on a
// free port, and killed when the object goes. Nothing it is told to reach lies outside
// 127.0.0.0/8.
class TestPeer {
public:
    ~TestPeer();

    // A DNS server on which each of registeredZones has a name server record and the address
    // 127.0.0.1 (so has every name under it), each of nsOnlyNames has a name server record and
    // no address (a parked name), and every other name under ".test" is "no such name".
    static std::unique_ptr<TestPeer> dnsmasq(const QStringList& registeredZones,
                                             const QStringList& nsOnlyNames = {});
    // SOCKS 4 and 5 without authentication, to 127.0.0.0/8 only.
    static std::unique_ptr<TestPeer> dante();
    // SOCKS 5 with a user name and password.
    static std::unique_ptr<TestPeer> microsocks(const QByteArray& user, const QByteArray& password);
    // HTTP CONNECT to the given ports only, with Basic authentication when a user is given.
    static std::unique_ptr<TestPeer> tinyproxy(const QList<quint16>& connectPorts,
                                               const QByteArray& user = {},
                                               const QByteArray& password = {});

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }

    static quint16 freePort();

private:
    TestPeer() = default;
    bool start(const QString& program, const QStringList& arguments);
    QString writeFile(const QString& name, const QByteArray& text);

    QTemporaryDir m_dir;
    pid_t m_pid = 0;
    quint16 m_port = 0;
    QString m_error;
};
