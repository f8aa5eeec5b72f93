#include "DProxySocketLayer.h"

#include "DAsyncSocket.h"
#include "base/AnsiText.h"
#include "storage/ProxySettings.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

namespace {

// The longest proxy reply header we read; anything longer is not a proxy talking.
constexpr qsizetype kMaxHttpReply = 16 * 1024;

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
    // Each reader takes its reply only when it is complete and leaves the rest waiting.
    bool progressed = true;
    while (progressed && m_tcp && m_stage != Stage::Established && m_stage != Stage::Failed) {
        switch (m_stage) {
            case Stage::Socks4Reply:
                progressed = readSocks4Reply();
                break;
            case Stage::Socks5Method:
                progressed = readSocks5Method();
                break;
            case Stage::Socks5Auth:
                progressed = readSocks5Auth();
                break;
            case Stage::Socks5Reply:
                progressed = readSocks5Reply();
                break;
            case Stage::HttpReply:
                progressed = readHttpReply();
                break;
            default:
                // Nothing is expected from the proxy now: it is not speaking the protocol.
                fail(PROXY_ERR_REQUESTFAILED, "unexpected data from the proxy");
                return;
        }
    }
}

bool DProxySocketLayer::readSocks4Reply() {
    if (m_tcp->bytesAvailable() < 8)
        return false;
    const QByteArray reply = m_tcp->read(8);
    const int version = static_cast<unsigned char>(reply.at(0));
    const int code = static_cast<unsigned char>(reply.at(1));
    if (version != 0 && version != 4) {
        fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
    } else if (code != 90) {
        fail(PROXY_ERR_REQUESTFAILED, socks4ReplyText(code));
    } else {
        succeed();
    }
    return true;
}

bool DProxySocketLayer::readSocks5Method() {
    if (m_tcp->bytesAvailable() < 2)
        return false;
    const QByteArray reply = m_tcp->read(2);
    const int method = static_cast<unsigned char>(reply.at(1));
    if (reply.at(0) != '\x05') {
        fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
    } else if (method == 0x00) {
        sendSocks5Connect();
    } else if (method == 0x02 && m_auth) {
        if (m_user.size() > 255 || m_password.size() > 255) {
            fail(PROXY_ERR_AUTHFAILED);
            return true;
        }
        QByteArray request("\x01", 1);
        request += static_cast<char>(m_user.size());
        request += m_user;
        request += static_cast<char>(m_password.size());
        request += m_password;
        m_stage = Stage::Socks5Auth;
        m_tcp->write(request);
    } else if (method == 0x02 || (method == 0xFF && !m_auth)) {
        fail(PROXY_ERR_AUTHNOLOGON);
    } else {
        fail(PROXY_ERR_AUTHTYPEUNKNOWN);
    }
    return true;
}

bool DProxySocketLayer::readSocks5Auth() {
    if (m_tcp->bytesAvailable() < 2)
        return false;
    const QByteArray reply = m_tcp->read(2);
    if (reply.at(1) != '\0') {
        fail(PROXY_ERR_AUTHFAILED);
    } else {
        sendSocks5Connect();
    }
    return true;
}

bool DProxySocketLayer::readSocks5Reply() {
    const QByteArray head = m_tcp->peek(5);
    if (head.size() < 5)
        return false;
    if (head.at(0) != '\x05') {
        fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
        return true;
    }
    const int code = static_cast<unsigned char>(head.at(1));
    if (code != 0) {
        fail(PROXY_ERR_REQUESTFAILED, socks5ReplyText(code));
        return true;
    }
    qsizetype length = 0;
    switch (head.at(3)) {
        case '\x01':
            length = 4 + 4 + 2;
            break;
        case '\x04':
            length = 4 + 16 + 2;
            break;
        case '\x03':
            length = 4 + 1 + static_cast<unsigned char>(head.at(4)) + 2;
            break;
        default:
            fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
            return true;
    }
    if (m_tcp->bytesAvailable() < length)
        return false;
    m_tcp->read(length);
    succeed();
    return true;
}

bool DProxySocketLayer::readHttpReply() {
    const QByteArray head = m_tcp->peek(kMaxHttpReply);
    if (!head.startsWith(QByteArray("HTTP/").left(head.size()))) {
        fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
        return true;
    }
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxHttpReply)
            fail(PROXY_ERR_REQUESTFAILED, "invalid reply from the proxy");
        return head.size() >= kMaxHttpReply;
    }
    m_tcp->read(end + 4);
    const QByteArray statusLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = statusLine.split(' ');
    const int code = parts.size() >= 2 ? parts.at(1).toInt() : 0;
    if (code >= 200 && code < 300) {
        succeed();
    } else if (code == 407) {
        fail(m_auth ? PROXY_ERR_AUTHFAILED : PROXY_ERR_AUTHNOLOGON);
    } else {
        fail(PROXY_ERR_REQUESTFAILED, statusLine);
    }
    return true;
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
