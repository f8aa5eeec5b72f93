#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class QTcpSocket;
class DProxySocketLayer;

// Event bits for AsyncSelect.
enum SocketEvent : int {
    SOCKET_EV_READ = 0x1,
    SOCKET_EV_WRITE = 0x2,
    SOCKET_EV_OOB = 0x4,
    SOCKET_EV_ACCEPT = 0x8,
    SOCKET_EV_CONNECT = 0x10,
    SOCKET_EV_CLOSE = 0x20,
    SOCKET_EV_ALL = 0x3F,
};

// Proxy layer callback type for a failure.
inline constexpr int PROXY_LAYER_ERROR = 1;

// An asynchronous TCP client socket driven by the event loop of the thread that owns it. The
// work is done in the virtual callbacks: OnConnect once the connection (through the proxy layer,
// when one is added) is up or has failed, OnReceive when data arrived, OnSend when written data
// left, OnClose when the peer closed. Errors are errno values (negative ones from the name
// resolver); GetLastError gives the error of the last call.
class DAsyncSocket : public QObject {
public:
    explicit DAsyncSocket(QObject* parent = nullptr);
    ~DAsyncSocket() override;

    DAsyncSocket(const DAsyncSocket&) = delete;
    DAsyncSocket& operator=(const DAsyncSocket&) = delete;

    // The layer sits between this socket and the network; added before Create, owned here.
    void AddLayer(std::unique_ptr<DProxySocketLayer> layer);
    bool Create(int events = SOCKET_EV_ALL);
    void AsyncSelect(int events);
    // False with the error EWOULDBLOCK while the connection is under way (OnConnect follows);
    // false with another error when it could not be started.
    bool Connect(const QByteArray& host, quint16 port);
    qint64 Send(const char* data, qint64 length);
    // A byte count; 0 when the peer has closed and everything was read; -1 with EWOULDBLOCK
    // when nothing is waiting yet, or with another error.
    qint64 Receive(char* buffer, qint64 length);
    // Closes at once and removes the layer; no OnClose follows.
    void Close();
    void TriggerReadEvent();
    int GetLastError() const { return m_lastError; }
    bool IsCreated() const { return m_tcp != nullptr; }

    // The errno value for a Qt socket error.
    static int ErrorCodeOf(int qtSocketError);

protected:
    virtual void OnConnect(int /*error*/) {}
    virtual void OnReceive(int /*error*/) {}
    virtual void OnSend(int /*error*/) {}
    virtual void OnClose(int /*error*/) {}
    virtual int OnLayerCallback(const DProxySocketLayer* /*layer*/, int /*type*/, int /*code*/,
                                const QByteArray& /*text*/) {
        return 1;
    }

    DProxySocketLayer* ProxyLayer() const { return m_layer.get(); }
    bool IsLayerEstablished() const;

private:
    friend class DProxySocketLayer;
    void layerEstablished();
    void layerFailed(int code, const QByteArray& text);

    void onTcpConnected();
    void onTcpReadyRead();
    void onTcpBytesWritten();
    void onTcpDisconnected();
    void onTcpError(int qtSocketError);

    QTcpSocket* m_tcp = nullptr;
    std::unique_ptr<DProxySocketLayer> m_layer;
    int m_events = 0;
    int m_lastError = 0;
    bool m_connected = false;      // the connection to the target is up
    bool m_closeReported = false;  // OnClose (or a failed OnConnect) was delivered
};
