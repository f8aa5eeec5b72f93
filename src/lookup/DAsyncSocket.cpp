/*
 * Wraps a QTcpSocket in a callback interface. Create makes the socket and routes its signals to
 * private handlers, and Connect starts the connection. The handlers turn the connected, readyRead,
 * bytesWritten, disconnected and error signals into OnConnect, OnReceive, OnSend and OnClose
 * calls, filtered by the event bits in m_events. When a proxy layer is added, each signal goes to
 * the layer until layerEstablished or layerFailed is called, and m_connected only becomes true
 * after layerEstablished. Errors are kept as errno values in m_lastError.
 */
#include "DAsyncSocket.h"

#include "DProxySocketLayer.h"
#include "base/AnsiText.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <netdb.h>

#include <cerrno>

DAsyncSocket::DAsyncSocket(QObject* parent) : QObject(parent) {}

DAsyncSocket::~DAsyncSocket() {
    // The socket is a child of this object and is deleted later by QObject's destructor, so its
    // signals are disconnected here to keep them from reaching the handlers of a half-destroyed
    // object.
    m_layer.reset();
    if (m_tcp)
        disconnect(m_tcp, nullptr, this, nullptr);
}

void DAsyncSocket::AddLayer(std::unique_ptr<DProxySocketLayer> layer) {
    m_layer = std::move(layer);
}

bool DAsyncSocket::IsLayerEstablished() const {
    return m_layer && m_layer->isEstablished();
}

bool DAsyncSocket::Create(int events) {
    // Calling Create again closes the previous socket first, so at most one socket is attached.
    if (m_tcp)
        Close();
    m_tcp = new QTcpSocket(this);
    // Every proxy is ours to choose: never one from the environment or the system.
    m_tcp->setProxy(QNetworkProxy::NoProxy);
    m_events = events;
    m_lastError = 0;
    m_connected = false;
    m_closeReported = false;
    connect(m_tcp, &QTcpSocket::connected, this, &DAsyncSocket::onTcpConnected);
    connect(m_tcp, &QTcpSocket::readyRead, this, &DAsyncSocket::onTcpReadyRead);
    connect(m_tcp, &QTcpSocket::bytesWritten, this, &DAsyncSocket::onTcpBytesWritten);
    connect(m_tcp, &QTcpSocket::disconnected, this, &DAsyncSocket::onTcpDisconnected);
    connect(m_tcp, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onTcpError(static_cast<int>(e)); });
    return true;
}

void DAsyncSocket::AsyncSelect(int events) {
    m_events = events;
}

bool DAsyncSocket::Connect(const QByteArray& host, quint16 port) {
    if (!m_tcp) {
        m_lastError = ENOTSOCK;
        return false;
    }
    if (host.isEmpty()) {
        m_lastError = EAI_NONAME;
        return false;
    }
    if (m_layer) {
        m_layer->start(m_tcp, host, port);
    } else {
        m_tcp->connectToHost(Ansi::toWide(host), port);
    }
    // The connection never completes inside this call, so a start is reported as false with
    // EWOULDBLOCK, as a non-blocking connect does, and the result arrives in OnConnect.
    m_lastError = EWOULDBLOCK;
    return false;
}

qint64 DAsyncSocket::Send(const char* data, qint64 length) {
    // m_connected stays false through a proxy handshake, so nothing can be sent through the tunnel
    // before it is up.
    if (!m_tcp || !m_connected || m_tcp->state() != QAbstractSocket::ConnectedState) {
        m_lastError = ENOTCONN;
        return -1;
    }
    const qint64 n = m_tcp->write(data, length);
    if (n < 0) {
        m_lastError = ErrorCodeOf(static_cast<int>(m_tcp->error()));
        return -1;
    }
    return n;
}

qint64 DAsyncSocket::Receive(char* buffer, qint64 length) {
    if (!m_tcp || !m_connected) {
        m_lastError = ENOTCONN;
        return -1;
    }
    const qint64 n = m_tcp->read(buffer, length);
    if (n > 0)
        return n;
    if (n < 0) {
        if (m_tcp->state() != QAbstractSocket::ConnectedState)
            return 0;
        m_lastError = ErrorCodeOf(static_cast<int>(m_tcp->error()));
        return -1;
    }
    // A read of 0 bytes means an empty buffer: with the socket no longer connected it is the end
    // of the stream (0), otherwise the caller must wait (-1 with EWOULDBLOCK).
    if (m_tcp->state() != QAbstractSocket::ConnectedState)
        return 0;
    m_lastError = EWOULDBLOCK;
    return -1;
}

void DAsyncSocket::Close() {
    if (m_layer) {
        // The layer may be the caller (a failure it reported), so it goes later.
        m_layer->detach();
        m_layer.release()->deleteLater();
    }
    if (!m_tcp)
        return;
    QTcpSocket* tcp = m_tcp;
    m_tcp = nullptr;
    m_connected = false;
    // Disconnecting before abort keeps any signal that abort emits from reaching the handlers,
    // which is why no OnClose follows Close.
    disconnect(tcp, nullptr, this, nullptr);
    tcp->abort();
    // We may be inside one of its signals.
    tcp->deleteLater();
}

void DAsyncSocket::TriggerReadEvent() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The state is checked again when the queued call runs, since the socket may have been
            // closed or re-created in between.
            if (m_tcp && m_connected && (m_events & SOCKET_EV_READ))
                OnReceive(0);
        },
        Qt::QueuedConnection);
}

int DAsyncSocket::ErrorCodeOf(int qtSocketError) {
    switch (static_cast<QAbstractSocket::SocketError>(qtSocketError)) {
        case QAbstractSocket::ConnectionRefusedError:
            return ECONNREFUSED;
        case QAbstractSocket::RemoteHostClosedError:
            return ECONNRESET;
        case QAbstractSocket::HostNotFoundError:
            // EAI_NONAME is a resolver code, the negative kind that DErrorHandler::SystemMessage
            // passes to gai_strerror.
            return EAI_NONAME;
        case QAbstractSocket::SocketAccessError:
            return EACCES;
        case QAbstractSocket::SocketResourceError:
            return EMFILE;
        case QAbstractSocket::SocketTimeoutError:
            return ETIMEDOUT;
        case QAbstractSocket::NetworkError:
            return ENETUNREACH;
        case QAbstractSocket::AddressInUseError:
            return EADDRINUSE;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return EADDRNOTAVAIL;
        case QAbstractSocket::UnsupportedSocketOperationError:
            return EAFNOSUPPORT;
        default:
            return EIO;
    }
}

void DAsyncSocket::layerEstablished() {
    m_connected = true;
    if (m_events & SOCKET_EV_CONNECT)
        OnConnect(0);
    // Tunnel data that came with the proxy's reply is waiting already.
    if (m_tcp && m_tcp->bytesAvailable() > 0)
        TriggerReadEvent();
}

void DAsyncSocket::layerFailed(int code, const QByteArray& text) {
    OnLayerCallback(m_layer.get(), PROXY_LAYER_ERROR, code, text);
}

void DAsyncSocket::onTcpConnected() {
    // With a layer, the TCP connection only reaches the proxy, and the layer takes over until
    // layerEstablished is called.
    if (m_layer) {
        m_layer->onConnected();
        return;
    }
    m_connected = true;
    if (m_events & SOCKET_EV_CONNECT)
        OnConnect(0);
}

void DAsyncSocket::onTcpReadyRead() {
    if (m_layer && !m_layer->isEstablished()) {
        m_layer->onReadyRead();
        return;
    }
    if (m_connected && (m_events & SOCKET_EV_READ))
        OnReceive(0);
}

void DAsyncSocket::onTcpBytesWritten() {
    if (m_connected && (m_events & SOCKET_EV_WRITE))
        OnSend(0);
}

void DAsyncSocket::onTcpDisconnected() {
    // A close during the handshake goes to the layer as a remote-close error, and no OnClose is
    // sent from here.
    if (m_layer && !m_layer->isEstablished()) {
        m_layer->onTcpError(static_cast<int>(QAbstractSocket::RemoteHostClosedError));
        return;
    }
    if (!m_connected || m_closeReported)
        return;
    m_closeReported = true;
    OnClose(0);
}

void DAsyncSocket::onTcpError(int qtSocketError) {
    if (m_layer && !m_layer->isEstablished()) {
        m_layer->onTcpError(qtSocketError);
        return;
    }
    if (qtSocketError == static_cast<int>(QAbstractSocket::RemoteHostClosedError))
        return;  // disconnected follows
    // m_closeReported lets the error and disconnect signals deliver at most one OnClose or failed
    // OnConnect between them.
    if (m_closeReported)
        return;
    m_closeReported = true;
    const int code = ErrorCodeOf(qtSocketError);
    m_lastError = code;
    // An error before the connection was up is reported as a failed connect, so
    // ConnectionRefusedError gives OnConnect(ECONNREFUSED).
    if (m_connected)
        OnClose(code);
    else
        OnConnect(code);
}
