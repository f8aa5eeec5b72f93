/*
 * Runs the client side of a proxy handshake on a TCP socket, as a state machine kept in m_stage.
 * start connects to the proxy, onConnected sends the first request for the proxy type, and
 * onReadyRead passes peeked bytes to ProxyReply::Read, consuming a reply only once it is whole and
 * then sending the next request. SOCKS5 goes through greeting, optional login and connect, while
 * SOCKS4 and HTTP each need one request. Every outcome passes through fail or succeed, which tell
 * the owner once, and ProxyReply::Read works on bytes alone, without the socket.
 */
#include "DProxySocketLayer.h"

#include "DAsyncSocket.h"
#include "base/AnsiText.h"
#include "storage/ProxySettings.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>

namespace {

// The longest proxy reply header we read; anything longer is not a proxy talking.
constexpr qsizetype kMaxHttpReply = 16 * 1024;

// Text for a nonzero reply byte of a SOCKS5 connect; an unlisted value such as 9 gives "SOCKS5
// error 9".
QByteArray socks5ReplyText(int code) {
    switch (code) {
        case 1:
            return "general SOCKS server failure";
        case 2:
            return "connection not allowed by ruleset";
        case 3:
            return "Network unreachable";
        case 4:
            return "Host unreachable";
        case 5:
            return "Connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "Command not supported";
        case 8:
            return "Address type not supported";
        default:
            return "SOCKS5 error " + QByteArray::number(code);
    }
}

QByteArray socks4ReplyText(int code) {
    switch (code) {
        case 91:
            return "request rejected or failed";
        case 92:
            return "request rejected: the proxy cannot reach the client's identd";
        case 93:
            return "request rejected: the client program and identd report different user-ids";
        default:
            return "SOCKS4 error " + QByteArray::number(code);
    }
}

// High byte first: port 8080 (0x1F90) appends 0x1F and then 0x90.
void appendPort(QByteArray& out, quint16 port) {
    out += static_cast<char>(port >> 8);
    out += static_cast<char>(port & 0xFF);
}

}  // namespace

DProxySocketLayer::DProxySocketLayer(DAsyncSocket* owner) : m_owner(owner) {}

DProxySocketLayer::~DProxySocketLayer() {
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

void DProxySocketLayer::SetProxy(int type, const QByteArray& host, quint16 port) {
    m_type = type;
    m_host = host;
    m_port = port;
    m_user.clear();
    m_password.clear();
    m_auth = false;
}

void DProxySocketLayer::SetProxy(int type, const QByteArray& host, quint16 port,
                                 const QByteArray& user, const QByteArray& password) {
    SetProxy(type, host, port);
    m_user = user;
    m_password = password;
    m_auth = true;
}

void DProxySocketLayer::start(QTcpSocket* tcp, const QByteArray& targetHost, quint16 targetPort) {
    m_tcp = tcp;
    m_targetHost = targetHost;
    m_targetPort = targetPort;
    m_stage = Stage::ConnectingToProxy;
    if (m_host.isEmpty()) {
        // Reported from the event loop, like every other outcome of a connect.
        QMetaObject::invokeMethod(
            this, [this] { fail(PROXY_ERR_CANTRESOLVEHOST); }, Qt::QueuedConnection);
        return;
    }
    m_tcp->connectToHost(Ansi::toWide(m_host), m_port);
}

// Errors after the handshake has ended are left to the owner. Host-not-found maps to the resolve
// error only while the proxy itself is being reached; any other error, or a later one, counts as a
// lost connection.
void DProxySocketLayer::onTcpError(int qtSocketError) {
    if (m_stage == Stage::Established || m_stage == Stage::Failed)
        return;
    if (qtSocketError == static_cast<int>(QAbstractSocket::HostNotFoundError) &&
        m_stage == Stage::ConnectingToProxy)
        fail(PROXY_ERR_CANTRESOLVEHOST);
    else
        fail(PROXY_ERR_NOCONN);
}

void DProxySocketLayer::onConnected() {
    if (m_stage != Stage::ConnectingToProxy)
        return;
    switch (m_type) {
        case PROXYTYPE_SOCKS4:
        case PROXYTYPE_SOCKS4A: {
            // An IPv4 target is sent as it is. SOCKS4A passes any other target to the proxy as a
            // name. Plain SOCKS4 resolves the target here and sends the first IPv4 address found;
            // a target with only IPv6 addresses, or with none, fails with the resolve error.
            QHostAddress address;
            if (address.setAddress(Ansi::toWide(m_targetHost)) &&
                address.protocol() == QAbstractSocket::IPv4Protocol) {
                sendSocks4(address.toIPv4Address(), {});
            } else if (m_type == PROXYTYPE_SOCKS4A) {
                sendSocks4(1, m_targetHost);  // 0.0.0.1: the proxy resolves the name
            } else {
                m_stage = Stage::Resolving;
                m_lookupId = QHostInfo::lookupHost(
                    Ansi::toWide(m_targetHost), this, [this](const QHostInfo& info) {
                        // Cleared so the destructor does not abort a lookup that has already
                        // finished; if the layer failed or was detached meanwhile, the stage check
                        // drops the result.
                        m_lookupId = -1;
                        if (m_stage != Stage::Resolving)
                            return;
                        for (const QHostAddress& a : info.addresses()) {
                            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                                sendSocks4(a.toIPv4Address(), {});
                                return;
                            }
                        }
                        fail(PROXY_ERR_CANTRESOLVEHOST);
                    });
            }
            break;
        }
        case PROXYTYPE_SOCKS5: {
            // Version 5, a method count and then the methods. With credentials, both no-auth (0)
            // and user name and password (2) are offered; without them, only no-auth is offered.
            QByteArray greeting("\x05", 1);
            if (m_auth) {
                greeting += QByteArray("\x02\x00\x02", 3);
            } else {
                greeting += QByteArray("\x01\x00", 2);
            }
            m_stage = Stage::Socks5Method;
            m_tcp->write(greeting);
            break;
        }
        case PROXYTYPE_HTTP11:
            sendHttpConnect();
            break;
        default:
            fail(PROXY_ERR_REQUESTFAILED, "unknown proxy type");
            break;
    }
}

// The request is version 4, the connect command, the port, four address bytes and an empty user
// id; SOCKS4A adds the name, zero-terminated. The stage is set before writing, so the answer is
// read as a SOCKS4 reply.
void DProxySocketLayer::sendSocks4(quint32 ipv4, const QByteArray& hostForProxy) {
    QByteArray request;
    request += '\x04';
    request += '\x01';
    appendPort(request, m_targetPort);
    request += static_cast<char>((ipv4 >> 24) & 0xFF);
    request += static_cast<char>((ipv4 >> 16) & 0xFF);
    request += static_cast<char>((ipv4 >> 8) & 0xFF);
    request += static_cast<char>(ipv4 & 0xFF);
    request += '\0';  // empty user id
    if (!hostForProxy.isEmpty()) {
        request += hostForProxy;
        request += '\0';
    }
    m_stage = Stage::Socks4Reply;
    m_tcp->write(request);
}

// The request is version 5, connect and a reserved zero, followed by an address type: 1 with four
// bytes, 4 with sixteen, or 3 with a length byte and the name. For "example.com" that is 0x03,
// 0x0B and the 11 bytes, followed by the port. A name is limited to 255 bytes because its length
// must fit in one byte.
void DProxySocketLayer::sendSocks5Connect() {
    QByteArray request("\x05\x01\x00", 3);
    QHostAddress address;
    if (address.setAddress(Ansi::toWide(m_targetHost)) &&
        address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        request += '\x01';
        for (int shift = 24; shift >= 0; shift -= 8)
            request += static_cast<char>((ip >> shift) & 0xFF);
    } else if (!address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR ip = address.toIPv6Address();
        request += '\x04';
        request += QByteArray(reinterpret_cast<const char*>(ip.c), 16);
    } else {
        if (m_targetHost.size() > 255) {
            fail(PROXY_ERR_REQUESTFAILED, "host name too long");
            return;
        }
        request += '\x03';
        request += static_cast<char>(m_targetHost.size());
        request += m_targetHost;
    }
    appendPort(request, m_targetPort);
    m_stage = Stage::Socks5Reply;
    m_tcp->write(request);
}

void DProxySocketLayer::sendHttpConnect() {
    // A target containing a colon is taken as an IPv6 literal and put in brackets: "::1" on port
    // 43 gives "[::1]:43", which goes into both the request line and the Host header.
    const QByteArray target = m_targetHost.contains(':')
                                  ? '[' + m_targetHost + "]:" + QByteArray::number(m_targetPort)
                                  : m_targetHost + ':' + QByteArray::number(m_targetPort);
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (m_auth)
        request += "Proxy-Authorization: Basic " + (m_user + ':' + m_password).toBase64() + "\r\n";
    request += "\r\n";
    m_stage = Stage::HttpReply;
    m_tcp->write(request);
}

void DProxySocketLayer::onReadyRead() {
    // Each reply is taken only when it is complete; the rest waits for the next step.
    bool progressed = true;
    // readReply returns false only for an incomplete reply, which ends the loop until more bytes
    // arrive. A failure sets the stage to Failed and ends the loop through the condition, and
    // m_tcp is null after detach.
    while (progressed && m_tcp && m_stage != Stage::Established && m_stage != Stage::Failed) {
        switch (m_stage) {
            case Stage::Socks4Reply:
                progressed = readReply(ProxyReply::Socks4);
                break;
            case Stage::Socks5Method:
                progressed = readReply(ProxyReply::Socks5Method);
                break;
            case Stage::Socks5Auth:
                progressed = readReply(ProxyReply::Socks5Auth);
                break;
            case Stage::Socks5Reply:
                progressed = readReply(ProxyReply::Socks5Connect);
                break;
            case Stage::HttpReply:
                progressed = readReply(ProxyReply::HttpConnect);
                break;
            default:
                // Nothing is expected from the proxy now: it is not speaking the protocol.
                fail(PROXY_ERR_REQUESTFAILED, "unexpected data from the proxy");
                return;
        }
    }
}

// Peeking at most MaxLength bytes and reading only reply.length leaves any tunnel data behind the
// reply in the socket. The reply is consumed before the next request goes out, and the last reply
// of a handshake ends in succeed.
bool DProxySocketLayer::readReply(ProxyReply::Kind kind) {
    const ProxyReply reply =
        ProxyReply::Read(kind, m_tcp->peek(ProxyReply::MaxLength(kind)), m_auth);
    if (reply.error != 0) {
        fail(reply.error, reply.text);
        return true;
    }
    if (reply.length == 0)
        return false;
    m_tcp->read(reply.length);
    switch (kind) {
        case ProxyReply::Socks5Method:
            if (reply.wantsLogin)
                sendSocks5Login();
            else
                sendSocks5Connect();
            break;
        case ProxyReply::Socks5Auth:
            sendSocks5Connect();
            break;
        default:
            succeed();
            break;
    }
    return true;
}

void DProxySocketLayer::sendSocks5Login() {
    // Each length goes into one byte, so a longer user name or password fails before anything is
    // sent.
    if (m_user.size() > 255 || m_password.size() > 255) {
        fail(PROXY_ERR_AUTHFAILED);
        return;
    }
    QByteArray request("\x01", 1);
    request += static_cast<char>(m_user.size());
    request += m_user;
    request += static_cast<char>(m_password.size());
    request += m_password;
    m_stage = Stage::Socks5Auth;
    m_tcp->write(request);
}

// A SOCKS5 connect reply is largest with a 255-byte name: 4 header bytes, a length byte, the name
// and 2 port bytes, 262 in all.
qsizetype ProxyReply::MaxLength(Kind kind) {
    switch (kind) {
        case Socks4:
            return 8;
        case Socks5Method:
        case Socks5Auth:
            return 2;
        case Socks5Connect:
            return 4 + 1 + 255 + 2;
        case HttpConnect:
            return kMaxHttpReply;
    }
    return 0;
}

// A default reply (length 0, error 0) means more bytes are needed; failed fills in the error and
// returns a copy of the reply.
ProxyReply ProxyReply::Read(Kind kind, QByteArrayView data, bool auth) {
    ProxyReply reply;
    const auto failed = [&reply](int code, QByteArray text = {}) {
        reply.error = code;
        reply.text = std::move(text);
        return reply;
    };
    const auto byte = [&data](qsizetype i) { return static_cast<unsigned char>(data.at(i)); };
    switch (kind) {
        case Socks4: {
            if (data.size() < 8)
                return reply;
            // A version byte of 0 or 4 is accepted; any second byte other than 90 is a refusal,
            // described by socks4ReplyText.
            if (byte(0) != 0 && byte(0) != 4)
                return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            if (byte(1) != 90)
                return failed(PROXY_ERR_REQUESTFAILED, socks4ReplyText(byte(1)));
            reply.length = 8;
            return reply;
        }
        case Socks5Method: {
            if (data.size() < 2)
                return reply;
            const int method = byte(1);
            if (byte(0) != 0x05)
                return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            // Method 2 with credentials asks for the login. Method 2 without credentials, or 0xFF
            // without credentials, is a missing logon. 0xFF with credentials falls through to an
            // unknown method, and 0 is accepted whether or not credentials were given.
            if (method == 0x02 && auth)
                reply.wantsLogin = true;
            else if (method == 0x02 || (method == 0xFF && !auth))
                return failed(PROXY_ERR_AUTHNOLOGON);
            else if (method != 0x00)
                return failed(PROXY_ERR_AUTHTYPEUNKNOWN);
            reply.length = 2;
            return reply;
        }
        case Socks5Auth:
            if (data.size() < 2)
                return reply;
            if (byte(1) != 0)
                return failed(PROXY_ERR_AUTHFAILED);
            reply.length = 2;
            return reply;
        case Socks5Connect: {
            if (data.size() < 5)
                return reply;
            if (byte(0) != 0x05)
                return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            if (byte(1) != 0)
                return failed(PROXY_ERR_REQUESTFAILED, socks5ReplyText(byte(1)));
            qsizetype length = 0;
            // A name's length is in byte 4, which is why five bytes are needed first. For an
            // 11-byte name the reply takes 4 + 1 + 11 + 2 = 18 bytes; with fewer bytes received,
            // the length stays 0 and the reader waits.
            switch (byte(3)) {
                case 0x01:
                    length = 4 + 4 + 2;
                    break;
                case 0x04:
                    length = 4 + 16 + 2;
                    break;
                case 0x03:
                    length = 4 + 1 + byte(4) + 2;
                    break;
                default:
                    return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            }
            if (data.size() >= length)
                reply.length = length;
            return reply;
        }
        case HttpConnect: {
            const QByteArrayView head = data.first(std::min(data.size(), kMaxHttpReply));
            // Only as many bytes as have arrived are compared, so "HT" waits for more while "X"
            // fails at once.
            if (!QByteArrayView("HTTP/").startsWith(
                    head.first(std::min(head.size(), qsizetype(5)))))
                return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            const qsizetype end = head.indexOf("\r\n\r\n");
            // Without the blank line that ends the header, 16 KiB already received means the peer
            // is not giving a proxy reply.
            if (end < 0) {
                if (head.size() >= kMaxHttpReply)
                    return failed(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
                return reply;
            }
            const QByteArrayView statusLine = head.first(head.indexOf("\r\n"));
            const QList<QByteArray> parts = statusLine.toByteArray().split(' ');
            // "HTTP/1.1 200 Connection established" gives code 200 and a length up to and
            // including the blank line. A status that is not a number reads as 0 and fails, with
            // the status line as its text.
            const int code = parts.size() >= 2 ? parts.at(1).toInt() : 0;
            if (code == 407)
                return failed(auth ? PROXY_ERR_AUTHFAILED : PROXY_ERR_AUTHNOLOGON);
            if (code < 200 || code >= 300)
                return failed(PROXY_ERR_REQUESTFAILED, statusLine.toByteArray());
            reply.length = end + 4;
            return reply;
        }
    }
    return failed(PROXY_ERR_REQUESTFAILED, "unknown proxy type");
}

void DProxySocketLayer::fail(int code, const QByteArray& text) {
    if (m_stage == Stage::Failed || m_stage == Stage::Established)
        return;
    m_stage = Stage::Failed;
    m_owner->layerFailed(code, text);
}

void DProxySocketLayer::succeed() {
    m_stage = Stage::Established;
    m_owner->layerEstablished();
}
