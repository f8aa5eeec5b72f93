/*
 * Starts an external daemon with spawnQuietly on a port chosen in advance, waits until that port
 * accepts TCP connections, and stops the daemon with SIGTERM, then SIGKILL, when the object is
 * destroyed. Each factory picks the port, writes any config into the peer's temporary folder and
 * calls start. A failure is left in m_error for the caller to check with ok(); the peer is still
 * returned, never null.
 */
#include "TestPeer.h"
#include "Spawn.h"

#include "base/AnsiText.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

QByteArray currentUser() {
    const passwd* pw = getpwuid(getuid());
    // Falls back to "root" when the account has no passwd entry.
    return pw ? QByteArray(pw->pw_name) : QByteArray("root");
}

}  // namespace

TestPeer::~TestPeer() {
    // A peer that never spawned a child, or whose child was already reaped in start, has no
    // process to stop.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Gives the daemon up to 200 polls of 10 ms, about two seconds, to exit on SIGTERM; waitpid
    // also reaps it.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        QThread::msleep(10);
    }
    // Blocks after SIGKILL until the child is reaped.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

quint16 TestPeer::freePort() {
    // A port free for both TCP and UDP (the DNS server takes both).
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Port 0 lets the system pick a free TCP port, and the UDP bind then checks the same
        // number; a clash retries with a new pick, up to 50 times. Both sockets close on return,
        // which frees the port for the daemon, and 0 means every attempt failed.
        QTcpServer tcp;
        tcp.setProxy(QNetworkProxy::NoProxy);
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

QString TestPeer::writeFile(const QString& name, const QByteArray& text) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A file that cannot be opened is not written, but its path is returned all the same.
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

bool TestPeer::start(const QString& program, const QStringList& arguments) {
    QString path = QStandardPaths::findExecutable(program);
    // Falls back to /usr/sbin and /sbin, which may be absent from PATH.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/sbin"_s});
    if (path.isEmpty()) {
        m_error = program + u" is not installed (./test installs it)"_s;
        return false;
    }
    std::vector<QByteArray> args;
    // spawnQuietly does no PATH search, so the first argument is the full path found above.
    args.push_back(Ansi::fromWide(path));
    for (const QString& a : arguments)
        args.push_back(Ansi::fromWide(a));
    m_pid = spawnQuietly(std::move(args));
    if (m_pid == 0) {
        m_error = program + u" did not start"_s;
        return false;
    }
    // The daemon counts as ready once it accepts a TCP connection on m_port, checked for up to 10
    // seconds; a child that exits during that time is reaped and reported instead.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            m_error = program + u" ended at once"_s;
            return false;
        }
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            // The probe connection is dropped at once, since only its acceptance matters.
            probe.abort();
            return true;
        }
        QThread::msleep(20);
    }
    m_error = program + u" did not open its port"_s;
    return false;
}

std::unique_ptr<TestPeer> TestPeer::dnsmasq(const QStringList& registeredZones,
                                            const QStringList& nsOnlyNames) {
    std::unique_ptr<TestPeer> peer(new TestPeer);
    peer->m_port = freePort();
    // --local=/test/ keeps every name under .test local, so a name with no --address or --dns-rr
    // line gets "no such name" instead of being forwarded; --no-resolv and --no-hosts leave no
    // other source of answers. --user names the current account, so the daemon does not switch to
    // another user.
    QStringList args{u"--keep-in-foreground"_s,
                     u"--conf-file=/dev/null"_s,
                     u"--port=%1"_s.arg(peer->m_port),
                     u"--listen-address=127.0.0.1"_s,
                     u"--bind-interfaces"_s,
                     u"--no-resolv"_s,
                     u"--no-hosts"_s,
                     u"--no-negcache"_s,
                     u"--pid-file="_s,
                     u"--log-facility=/dev/null"_s,
                     u"--cache-size=10000"_s,
                     u"--dns-forward-max=1000"_s,
                     u"--user="_s + Ansi::toWide(currentUser()),
                     u"--local=/test/"_s};
    for (const QString& zone : registeredZones)
        args << u"--address=/%1/127.0.0.1"_s.arg(zone);
    // Record type 2 (NS) with the wire form of "ns1.test" as its data.
    for (const QString& name : registeredZones + nsOnlyNames)
        args << u"--dns-rr=%1,2,036e7331047465737400"_s.arg(name);
    // The result of start is kept only in m_error, and callers check ok() on the returned peer.
    peer->start(u"dnsmasq"_s, args);
    return peer;
}

std::unique_ptr<TestPeer> TestPeer::dante() {
    std::unique_ptr<TestPeer> peer(new TestPeer);
    peer->m_port = freePort();
    const QByteArray user = currentUser();
    const QByteArray config =
        "logoutput: /dev/null\n"
        "internal: 127.0.0.1 port = " +
        QByteArray::number(peer->m_port) +
        "\n"
        "external: 127.0.0.1\n"
        "socksmethod: none\n"
        "clientmethod: none\n"
        "user.privileged: " +
        user + "\nuser.unprivileged: " + user +
        "\n"
        "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
        "socks pass {\n from: 127.0.0.0/8 to: 127.0.0.0/8\n protocol: tcp\n command: connect\n}\n"
        "socks block {\n from: 0.0.0.0/0 to: 0.0.0.0/0\n}\n";
    const QString conf = peer->writeFile(u"danted.conf"_s, config);
    peer->start(u"danted"_s,
                {u"-f"_s, conf, u"-p"_s, peer->m_dir.filePath(u"danted.pid"_s), u"-N"_s, u"1"_s});
    return peer;
}

std::unique_ptr<TestPeer> TestPeer::microsocks(const QByteArray& user, const QByteArray& password) {
    std::unique_ptr<TestPeer> peer(new TestPeer);
    peer->m_port = freePort();
    // -i and -p set the listen address and port; -u and -P set the one account it accepts.
    peer->start(u"microsocks"_s, {u"-i"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(peer->m_port),
                                  u"-u"_s, Ansi::toWide(user), u"-P"_s, Ansi::toWide(password)});
    return peer;
}

std::unique_ptr<TestPeer> TestPeer::tinyproxy(const QList<quint16>& connectPorts,
                                              const QByteArray& user, const QByteArray& password) {
    std::unique_ptr<TestPeer> peer(new TestPeer);
    peer->m_port = freePort();
    const QByteArray account = currentUser();
    QByteArray config = "Port " + QByteArray::number(peer->m_port) +
                        "\nListen 127.0.0.1\nTimeout 30\nMaxClients 100\nAllow 127.0.0.1\n"
                        "LogLevel Critical\nUser " +
                        account + "\nGroup " + account + "\n";
    // Without any ConnectPort line every port would be allowed.
    for (quint16 p : connectPorts)
        config += "ConnectPort " + QByteArray::number(p) + '\n';
    // With an empty user no BasicAuth line is written, so the proxy asks for no credentials.
    if (!user.isEmpty())
        config += "BasicAuth " + user + ' ' + password + '\n';
    const QString conf = peer->writeFile(u"tinyproxy.conf"_s, config);
    // -d keeps tinyproxy in the foreground, so m_pid stays the daemon's own process.
    peer->start(u"tinyproxy"_s, {u"-d"_s, u"-c"_s, conf});
    return peer;
}
