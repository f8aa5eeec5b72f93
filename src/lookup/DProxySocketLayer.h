#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;
class DAsyncSocket;

// Proxy layer error codes, reported through the socket's layer callback.
enum ProxyLayerError : int {
    PROXY_ERR_NOCONN = 1,
    PROXY_ERR_REQUESTFAILED = 2,
    PROXY_ERR_AUTHREQUIRED = 3,
    PROXY_ERR_AUTHTYPEUNKNOWN = 4,
    PROXY_ERR_AUTHFAILED = 5,
    PROXY_ERR_AUTHNOLOGON = 6,
    PROXY_ERR_CANTRESOLVEHOST = 7,
};

// What one reply of a proxy says, read from the bytes received so far. Kept apart from the
// socket so that a reply can be read without one.
struct ProxyReply {
    enum Kind { Socks4, Socks5Method, Socks5Auth, Socks5Connect, HttpConnect };

    // The bytes the reply takes; 0 while it is incomplete (and error is 0).
    qsizetype length = 0;
    // 0 when the proxy agreed, else a ProxyLayerError with an optional text.
    int error = 0;
    QByteArray text;
    // For Socks5Method: the proxy chose the user name and password method.
    bool wantsLogin = false;

    // The most a reply of that kind may take: a reader never needs more bytes than this.
    static qsizetype MaxLength(Kind kind);
    // auth: whether a user name and password were given for the proxy.
    static ProxyReply Read(Kind kind, QByteArrayView data, bool auth);
};

// Opens a connection to a target through a SOCKS 4, SOCKS 4A, SOCKS 5 (with the user name and
// password method) or HTTP/1.1 CONNECT proxy. It connects its socket to the proxy, runs the
// exchange and then hands the socket over as if it were connected to the target; it reads only
// the proxy's own reply, so tunnel data that arrives with it stays for the socket.
class DProxySocketLayer : public QObject {
public:
    explicit DProxySocketLayer(DAsyncSocket* owner);
    ~DProxySocketLayer() override;

    void SetProxy(int type, const QByteArray& host, quint16 port);
    void SetProxy(int type, const QByteArray& host, quint16 port, const QByteArray& user,
                  const QByteArray& password);

    int type() const { return m_type; }
    const QByteArray& host() const { return m_host; }
    quint16 port() const { return m_port; }
    bool usesAuthentication() const { return m_auth; }
    bool isEstablished() const { return m_stage == Stage::Established; }

private:
    friend class DAsyncSocket;
    enum class Stage {
        Idle,
        ConnectingToProxy,
        Resolving,
        Socks4Reply,
        Socks5Method,
        Socks5Auth,
        Socks5Reply,
        HttpReply,
        Established,
        Failed,
    };

    void detach() {
        m_stage = Stage::Failed;
        m_tcp = nullptr;
    }
    void start(QTcpSocket* tcp, const QByteArray& targetHost, quint16 targetPort);
    void onConnected();
    void onReadyRead();
    void onTcpError(int qtSocketError);

    void sendSocks4(quint32 ipv4, const QByteArray& hostForProxy);
    void sendSocks5Connect();
    void sendHttpConnect();
    void sendSocks5Login();
    bool readReply(ProxyReply::Kind kind);
    void fail(int code, const QByteArray& text = {});
    void succeed();

    DAsyncSocket* m_owner;
    QTcpSocket* m_tcp = nullptr;
    int m_type = 0;
    QByteArray m_host;
    quint16 m_port = 0;
    QByteArray m_user;
    QByteArray m_password;
    bool m_auth = false;
    QByteArray m_targetHost;
    quint16 m_targetPort = 0;
    Stage m_stage = Stage::Idle;
    int m_lookupId = -1;
};
