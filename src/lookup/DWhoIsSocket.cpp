/*
 * Runs one WHOIS query over an asynchronous socket. Start takes ownership of a task, WhoIs copies
 * its server, name and proxy and connects (through a proxy layer when one is set), OnConnect sends
 * the request, OnReceive gathers the answer into m_buffer, and OnClose hands it to the host. Each
 * end (done, failed, timed out, cut) goes through finalReport, which moves m_task out, so a task
 * gets at most one final report. m_closing marks a close already under way, so a close event
 * arriving during it is ignored. A single-shot timer armed in Start bounds the whole exchange.
 */
#include "DWhoIsSocket.h"

#include "DProxySocketLayer.h"
#include "DQuerySocketHost.h"
#include "storage/ProxyList.h"

#include <QThread>
#include <QTimer>
#include "base/LogCategories.h"

#include <cerrno>

namespace {

// The answer is read in pieces of this size, as it arrives.
constexpr qint64 kReceiveChunk = 1023;

// Text stored as the task's message when no connection could be made: the server, the error number
// and its system message, joined by CR LF.
QByteArray formatConnectFailure(const QByteArray& server, int error, const QByteArray& message) {
    return "Error while connecting to server (" + server +
           ")\r\nError = " + QByteArray::number(error) + "\r\n(" + message + ')';
}

QByteArray formatReceiveFailure(const QByteArray& server, const QByteArray& message) {
    return "\r\nError while receiving data from server (" + server + ")\r\n(" + message + ")\r\n";
}

// Maps the proxy layer's error codes to message text; only a failed request carries the proxy's
// own text, and any other code falls to the unknown-error text.
QByteArray proxyErrorText(int code, const QByteArray& text) {
    switch (code) {
        case PROXY_ERR_NOCONN:
            return "\r\nProxy Error: No connection";
        case PROXY_ERR_REQUESTFAILED:
            return "\r\nProxy Error: Reuest failed\r\n" + text;
        case PROXY_ERR_AUTHTYPEUNKNOWN:
            return "\r\nProxy Error: Authentification type unknown";
        case PROXY_ERR_AUTHFAILED:
            return "\r\nProxy Error: Authentification failed";
        case PROXY_ERR_AUTHNOLOGON:
            return "\r\nProxy Error: Authentification no logon";
        case PROXY_ERR_CANTRESOLVEHOST:
            return "\r\nProxy Error: cant resolve host";
        default:
            return "\r\nProxy Error: Unknown proxy error";
    }
}

}  // namespace

// A plain WHOIS socket is the QUERY_WHOIS kind.
DWhoIsSocket::DWhoIsSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent)
    : DWhoIsSocket(QUERY_WHOIS, host, settings, parent) {}

DWhoIsSocket::DWhoIsSocket(int kind, DQuerySocketHost* host, const QuerySettings& settings,
                           QObject* parent)
    : DAsyncSocket(parent),
      m_kind(kind),
      m_host(host),
      m_settings(settings),
      m_timer(new QTimer(this)) {
    // Single-shot: one deadline per Start; OnTimeout does nothing once the task has been reported.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimeout(); });
}

DWhoIsSocket::~DWhoIsSocket() = default;

// Counters are reset before connecting, because a task may be reported and released during WhoIs
// itself.
void DWhoIsSocket::Start(std::unique_ptr<QueryTask> task) {
    m_task = std::move(task);
    m_received = 0;
    m_closing = 0;
    StartTimer();
    WhoIs(m_task.get());
    // WhoIs left the socket idle while the task was never reported: the timer is stopped and the
    // task is handed back to the host with no report.
    if (m_task && state() == SOCKET_IDLE) {
        // Nothing to do for this task and nothing reported: let it go.
        StopTimer();
        const std::unique_ptr<QueryTask> idle = std::move(m_task);
        m_host->TaskReleased(*idle);
    }
}

// The failure is reported before Close, with the response emptied, so no partial answer reaches
// the host.
void DWhoIsSocket::StopQuery() {
    if (m_task) {
        m_task->response.clear();
        ReportFailure("Stoped");
    }
    QThread::yieldCurrentThread();
    Close();
    m_buffer.clear();
    m_closing = 0;
    SetState(SOCKET_IDLE);
}

void DWhoIsSocket::StartTimer() {
    // A timeout below one second is raised to one: 0 gives 1000 ms, 30 gives 30000 ms.
    m_timer->start(std::max(1, m_settings.timeoutSeconds) * 1000);
}

void DWhoIsSocket::StopTimer() {
    m_timer->stop();
}

void DWhoIsSocket::CopyProxy(const QueryTask& task) {
    m_proxy = task.proxy;
}

// The STARTING state keeps ConnectTo from closing a socket first; the task's previous response and
// message are cleared before the new attempt.
int DWhoIsSocket::WhoIs(QueryTask* task) {
    SetState(SOCKET_STARTING);
    CopyProxy(*task);
    m_server = task->server;
    m_request = task->name;
    m_buffer.clear();
    task->response.clear();
    task->message.clear();
    task->proxy_failed = 0;
    return ConnectToServer();
}

// Returns 0 only after reporting a failure whose error is not EWOULDBLOCK; a pending connect
// returns 1 and its outcome arrives in OnConnect.
int DWhoIsSocket::ConnectToServer() {
    if (!ConnectTo(m_server)) {
        const int error = GetLastError();
        if (error != EWOULDBLOCK) {
            ReportConnectFailure(error);
            return 0;
        }
    }
    return 1;
}

// Reuses the connect path for another request and server; the CONNECTING state makes ConnectTo
// close the current socket first.
int DWhoIsSocket::StartHttpQuery(const QByteArray& request, const QByteArray& server) {
    m_request = request;
    m_server = server;
    m_buffer.clear();
    SetState(SOCKET_CONNECTING);
    return ConnectToServer();
}

void DWhoIsSocket::ReportConnectFailure(int error) {
    SetState(SOCKET_IDLE);
    FormatErrorMessage(error);
    failAndClose(formatConnectFailure(m_server, error, ErrorText()));
}

bool DWhoIsSocket::ConnectTo(const QByteArray& hostAndPort) {
    // Any socket left from an earlier query is closed before a new one is created.
    if (state() != SOCKET_STARTING)
        Close();
    QByteArray host;
    quint16 port = 0;
    // A port out of range is refused, not replaced by the default one.
    if (!QuerySettings::splitHostPort(hostAndPort, host, port, DefaultPort())) {
        ReportFailure("Bad port in the server address " + hostAndPort);
        Close();
        SetState(SOCKET_IDLE);
        return false;
    }
    // SOCKS4 and SOCKS4A get no credentials; SOCKS5 and HTTP/1.1 get the user and the password
    // unscrambled with the settings' key, or the list's default key when that is empty. Other
    // types add a layer with no proxy set.
    if (m_proxy.type != PROXYTYPE_NOPROXY) {
        auto layer = std::make_unique<DProxySocketLayer>(this);
        const quint16 proxyPort = static_cast<quint16>(m_proxy.port);
        switch (m_proxy.type) {
            case PROXYTYPE_SOCKS4:
            case PROXYTYPE_SOCKS4A:
                layer->SetProxy(m_proxy.type, m_proxy.host, proxyPort);
                break;
            case PROXYTYPE_SOCKS5:
            case PROXYTYPE_HTTP11:
                if (m_proxy.use_auth) {
                    const QByteArray key = m_settings.proxyKey.isEmpty() ? ProxyList::defaultKey()
                                                                         : m_settings.proxyKey;
                    layer->SetProxy(m_proxy.type, m_proxy.host, proxyPort, m_proxy.user,
                                    ProxyList::unscramble(m_proxy.password, key));
                } else {
                    layer->SetProxy(m_proxy.type, m_proxy.host, proxyPort);
                }
                break;
            default:
                break;
        }
        AddLayer(std::move(layer));
    }
    if (!Create(SOCKET_EV_ALL)) {
        ReportFailure("Can not create socket");
        Close();
        SetState(SOCKET_IDLE);
        return false;
    }
    SetState(SOCKET_CONNECTING);
    AsyncSelect(SOCKET_EV_ALL);
    if (m_proxy.type == PROXYTYPE_NOPROXY)
        ReportProgress("Connecting (directly)...\r\n");
    else
        ReportProgress("Connecting (PROXY " + m_proxy.host + ':' +
                       QByteArray::number(m_proxy.port) + ")...\r\n");
    return Connect(host, port);
}

// With no prefix for the server, the name "example.com" is sent as "example.com\r\n".
QByteArray DWhoIsSocket::BuildRequest() {
    const QByteArray prefix = m_host->QueryPrefixFor(m_server);
    if (!prefix.isEmpty())
        return prefix + m_request + "\r\n";
    return m_request + "\r\n";
}

// A nonzero error means the connect failed; the task is reported failed and the socket closed.
void DWhoIsSocket::OnConnect(int error) {
    if (error != 0) {
        // A connection that could not be made frees the socket with a failure report.
        ReportConnectFailure(error);
        return;
    }
    ReportProgress("Connected successfully\r\n");
    const QByteArray request = BuildRequest();
    SetState(SOCKET_SENDING);
    ReportProgress("\r\nSending query...\r\n");
    // EWOULDBLOCK from Send is not a failure: the data is still on its way.
    if (Send(request.constData(), request.size()) == -1 && GetLastError() != EWOULDBLOCK) {
        FormatErrorMessage(GetLastError());
        SetState(SOCKET_IDLE);
        failAndClose("\r\nError while sending request to server (" + m_server + ")\r\n(" +
                     ErrorText() + ")\r\n");
        return;
    }
    ReportProgress("Sent\r\n");
}

void DWhoIsSocket::OnReceive(int error) {
    if (error != 0) {
        FormatErrorMessage(error);
        SetState(SOCKET_IDLE);
        failAndClose(formatReceiveFailure(m_server, ErrorText()));
        return;
    }
    SetState(SOCKET_RECEIVING);
    // While reading, only the close event is asked for; read, write and close are asked for again
    // once the loop ends.
    AsyncSelect(SOCKET_EV_CLOSE);
    char chunk[kReceiveChunk];
    for (;;) {
        const qint64 n = Receive(chunk, kReceiveChunk);
        if (n > 0) {
            m_received += n;
            // A zero byte or a line feed is stored as CR LF; runs of other bytes go in whole.
            qint64 from = 0;
            for (qint64 i = 0; i < n; ++i) {
                const char c = chunk[i];
                if (c == '\0' || c == '\n') {
                    m_buffer.append(chunk + from, i - from);
                    m_buffer.append("\r\n", 2);
                    from = i + 1;
                }
            }
            m_buffer.append(chunk + from, n - from);
            // Past kMaxAnswerBytes the answer is cut and reported at once; no further receive is
            // made.
            if (m_buffer.size() > kMaxAnswerBytes) {
                finishCut();
                return;
            }
            continue;
        }
        // The loop stops at the first receive that returns no data.
        if (n == -1 && GetLastError() == EWOULDBLOCK && m_closing) {
            // Everything has arrived once the peer closed; our socket never spins here.
            QThread::yieldCurrentThread();
            break;
        }
        break;
    }
    AsyncSelect(SOCKET_EV_READ | SOCKET_EV_WRITE | SOCKET_EV_CLOSE);
    SetState(SOCKET_RECEIVED);
    ReportProgress("Receiving data - finish\r\n");
}

// The answer is cut to kMaxAnswerBytes and marked with kCutMark, then reported as finished like a
// full answer.
void DWhoIsSocket::finishCut() {
    m_buffer.truncate(kMaxAnswerBytes);
    m_buffer.append(kCutMark);
    SetState(SOCKET_RECEIVED);
    // Closed by us: the close that follows is not read as the peer's.
    m_closing = 1;
    Close();
    ReportProgress("Finished - sending data\r\n");
    ReportFinish();
    m_buffer.clear();
    m_closing = 0;
    SetState(SOCKET_IDLE);
}

void DWhoIsSocket::OnSend(int /*error*/) {}

// A close with no error first drains what is still unread through OnReceive; with an error,
// whatever was already received is reported as the answer.
void DWhoIsSocket::OnClose(int error) {
    if (error != 0)
        qCDebug(lcLookup, "connection closed with error %d", error);
    if (m_closing) {
        return;
    }
    m_closing = 1;
    if (error == 0) {
        OnReceive(0);
        // OnReceive cut the answer and finishCut already reported and released the task.
        if (!m_task) {
            m_closing = 0;
            return;  // the answer was refused as too long
        }
    }
    Close();
    ReportProgress("Finished - sending data\r\n");
    ReportFinish();
    m_buffer.clear();
    m_closing = 0;
    SetState(SOCKET_IDLE);
}

// Callbacks of another type or from another layer are ignored; a proxy error marks the task's
// proxy as failed before the failure is reported.
int DWhoIsSocket::OnLayerCallback(const DProxySocketLayer* layer, int type, int code,
                                  const QByteArray& text) {
    if (type != PROXY_LAYER_ERROR || layer == nullptr || layer != ProxyLayer())
        return 1;
    if (m_task)
        m_task->proxy_failed = 1;
    SetState(SOCKET_IDLE);
    failAndClose(proxyErrorText(code, text));
    return 1;
}

// A timeout while starting or connecting is a connect failure with ETIMEDOUT, or a proxy failure
// when the proxy layer never completed its exchange; later it is a receive failure and the partial
// answer is dropped.
void DWhoIsSocket::OnTimeout() {
    if (!m_task)
        return;
    const int s = state();
    if (s == SOCKET_STARTING || s == SOCKET_CONNECTING) {
        // A proxy that never completes its exchange is a failed proxy.
        if (ProxyLayer() != nullptr && !IsLayerEstablished()) {
            OnLayerCallback(ProxyLayer(), PROXY_LAYER_ERROR, PROXY_ERR_NOCONN, {});
            return;
        }
        ReportConnectFailure(ETIMEDOUT);
        return;
    }
    SetState(SOCKET_IDLE);
    m_buffer.clear();
    failAndClose(formatReceiveFailure(m_server, SystemMessage(ETIMEDOUT)));
}

// The socket is closed before the report, so the host gets the task back with the connection
// already shut.
void DWhoIsSocket::failAndClose(const QByteArray& text) {
    Close();
    m_buffer.clear();
    ReportFailure(text);
}

void DWhoIsSocket::ReportProgress(const QByteArray& text) {
    if (!m_task)
        return;
    m_task->message = text;
    m_task->status = TASK_PROGRESS;
    m_host->ReportTask(m_task.get());
}

void DWhoIsSocket::ReportFailure(const QByteArray& text) {
    if (!m_task)
        return;
    m_task->message = text;
    m_task->status = TASK_FAILED;
    finalReport();
}

void DWhoIsSocket::ReportFinish() {
    if (!m_task)
        return;
    m_task->response = m_buffer;
    m_task->status = TASK_DONE;
    finalReport();
}

// With m_task moved out, later ReportFailure or ReportFinish calls return early; the host gets the
// last report, then the task itself.
void DWhoIsSocket::finalReport() {
    StopTimer();
    // The task stays ours until the host has handled its last report.
    std::unique_ptr<QueryTask> task = std::move(m_task);
    m_host->ReportTask(task.get());
    m_host->TaskReleased(*task);
}
