/*
 * Runs one RDAP domain query for a queued item over HTTP through Qt's network access manager.
 * WhoIs resets the item, checks the server URL, maps the item's proxy and starts a GET request.
 * onReadyRead collects the body up to the reader's limit. onFinished or OnTimeout ends the query,
 * and finishAnswer stores the status and Retry-After wait on the task before reporting the finish.
 * m_reply is the one live request; dropReply detaches and aborts it, so signals from an abandoned
 * reply never reach the handlers.
 */
#include "DRdapSocket.h"

#include "DRdapReader.h"
#include "storage/ProxyList.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include "base/LogCategories.h"

namespace {

// Any network error other than the two named ones reads as "No connection".
QByteArray proxyErrorText(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return "\r\nProxy Error: Authentification failed";
        case QNetworkReply::UnknownProxyError:
            return "\r\nProxy Error: Unknown proxy error";
        default:
            return "\r\nProxy Error: No connection";
    }
}

}  // namespace

DRdapSocket::DRdapSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent)
    : DWhoIsSocket(QUERY_RDAP, host, settings, parent) {}

// Dropping the reply disconnects it first, so its abort cannot call back into a socket being
// destroyed.
DRdapSocket::~DRdapSocket() {
    dropReply();
}

const QByteArray& DRdapSocket::Socks4Refusal() {
    static const QByteArray text(
        "\r\nProxy Error: a SOCKS 4 proxy cannot carry an RDAP query; use a SOCKS 5 or HTTP "
        "proxy, or WHOIS lookups\r\n");
    return text;
}

// m_reply is cleared and the signals disconnected before abort, because abort emits finished and
// the handlers test m_reply.
void DRdapSocket::dropReply() {
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

// Every per-query field of the task is reset before any early return, so a refused URL or proxy
// reports over a clean task. Returns 1 once a request is in flight and 0 after reporting a
// failure.
int DRdapSocket::WhoIs(QueryTask* task) {
    SetState(SOCKET_STARTING);
    dropReply();
    CopyProxy(*task);
    m_server = task->server;
    m_buffer.clear();
    task->response.clear();
    task->message.clear();
    task->proxy_failed = 0;
    task->httpStatus = 0;
    task->retryAfterSeconds = -1;

    // StrictMode rejects server text with malformed encoding. After that, only http and https URLs
    // that have a host go on.
    const QUrl url = QUrl::fromEncoded(m_server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        SetState(SOCKET_IDLE);
        ReportFailure("Error while connecting to server (" + m_server + ")\r\n(not an RDAP URL)");
        return 0;
    }

    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    switch (m_proxy.type) {
        case PROXYTYPE_NOPROXY:
            break;
        case PROXYTYPE_SOCKS5:
        case PROXYTYPE_HTTP11: {
            proxy = QNetworkProxy(m_proxy.type == PROXYTYPE_SOCKS5 ? QNetworkProxy::Socks5Proxy
                                                                   : QNetworkProxy::HttpProxy,
                                  QString::fromLatin1(m_proxy.host),
                                  static_cast<quint16>(m_proxy.port));
            if (m_proxy.use_auth) {
                // The stored password is unscrambled with the configured key, or with the default
                // key when none is set.
                const QByteArray key =
                    settings().proxyKey.isEmpty() ? ProxyList::defaultKey() : settings().proxyKey;
                proxy.setUser(QString::fromLocal8Bit(m_proxy.user));
                proxy.setPassword(
                    QString::fromLocal8Bit(ProxyList::unscramble(m_proxy.password, key)));
            }
            break;
        }
        default:
            // SOCKS 4 and 4A carry no host names for HTTPS here: refuse rather than go direct.
            SetState(SOCKET_IDLE);
            ReportFailure(Socks4Refusal());
            return 0;
    }

    // The manager is created once and reused. Its proxy is set on every query because each item
    // may carry a different proxy.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_network->setProxy(proxy);

    SetState(SOCKET_CONNECTING);
    if (m_proxy.type == PROXYTYPE_NOPROXY)
        ReportProgress("Connecting (directly)...\r\n");
    else
        ReportProgress("Connecting (PROXY " + m_proxy.host + ':' +
                       QByteArray::number(m_proxy.port) + ")...\r\n");

    QNetworkRequest request(url);
    // Some registries refuse a request that accepts only the RDAP type.
    request.setRawHeader("Accept", "application/rdap+json, application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Orvandel/" ORVANDEL_VERSION));
    // Redirects to another server are followed for up to five hops; a longer chain ends with an
    // error.
    request.setMaximumRedirectsAllowed(5);
    // The lambdas have this as their context object, so they stop firing once the socket is
    // destroyed.
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    return 1;
}

void DRdapSocket::onReadyRead() {
    if (!m_reply || !task())
        return;
    if (state() != SOCKET_RECEIVING) {
        SetState(SOCKET_RECEIVING);
        ReportProgress("Connected successfully\r\n");
    }
    // One byte past the limit is enough to know the answer is too large.
    const qint64 room = DRdapReader::kMaxBodyBytes + 1 - m_buffer.size();
    if (room > 0)
        m_buffer += m_reply->read(room);
    if (m_buffer.size() > DRdapReader::kMaxBodyBytes) {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray retryAfter = m_reply->rawHeader("Retry-After");
        dropReply();
        finishAnswer(status, retryAfter);
    }
}

void DRdapSocket::onFinished() {
    if (!m_reply || !task())
        return;
    // onReadyRead runs first to take bytes still unread when finished arrives, and it may itself
    // drop the reply because the body is too large.
    onReadyRead();
    if (!m_reply)
        return;  // finished as too large
    QNetworkReply* reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray retryAfter = reply->rawHeader("Retry-After");
    const QString errorText = reply->errorString();
    // The values are copied and the reply detached before finishing, so no later signal from it is
    // handled.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    // Any HTTP status, even an error status, counts as an answer and goes on to be read. Only a
    // failure with no status is reported as a connection error.
    if (status > 0) {
        finishAnswer(status, retryAfter);
        return;
    }
    SetState(SOCKET_IDLE);
    m_buffer.clear();
    qCDebug(lcLookup, "RDAP reply error %d: %s", static_cast<int>(error),
            qUtf8Printable(errorText));
    // Through a proxy, a query that got no HTTP answer failed at the proxy or beyond it, as a
    // WHOIS query's "no connection" does (the network layer reports a refused proxy as an
    // unknown error): the item tries its next proxy.
    if (m_proxy.type != PROXYTYPE_NOPROXY) {
        task()->proxy_failed = 1;
        ReportFailure(proxyErrorText(error));
        return;
    }
    ReportFailure("Error while connecting to server (" + m_server + ")\r\n(" +
                  errorText.toLocal8Bit() + ')');
}

// The task may already be gone; the finish is still reported and the socket goes back to idle
// either way.
void DRdapSocket::finishAnswer(int httpStatus, const QByteArray& retryAfter) {
    if (QueryTask* t = task()) {
        t->httpStatus = httpStatus;
        t->retryAfterSeconds =
            DRdapReader::RetryAfterSeconds(retryAfter, QDateTime::currentDateTimeUtc());
    }
    ReportProgress("Finished - sending data\r\n");
    ReportFinish();
    m_buffer.clear();
    SetState(SOCKET_IDLE);
}

// Status 0 with an empty Retry-After leaves retryAfterSeconds at -1, because an empty value parses
// to -1.
void DRdapSocket::OnTimeout() {
    if (!task())
        return;
    // No answer in time: the query ends without a status, which reads as doubtful.
    dropReply();
    m_buffer.clear();
    ReportProgress("No answer in time\r\n");
    finishAnswer(0, {});
}
