/*
 * Performs blocking HTTP GETs for callers on any thread. fetch builds one request and runs a local
 * event loop until the reply finishes. It streams each arriving piece of body to a sink callback,
 * which can stop the transfer by refusing a piece. get collects the pieces in memory under a byte
 * limit, while download writes them to a file and deletes that file on failure. split turns an
 * address text into host, path and file name, and Address::url joins them back together.
 */
#include "DHttpClient.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs one GET, handing every piece of the body to sink; false when the request failed, timed
// out, or sink refused a piece.
// timeoutMs bounds a silence of the server, totalMs the whole request.
bool fetch(const QString& url, int timeoutMs, int totalMs,
           const std::function<bool(const QByteArray&)>& sink) {
    const QUrl target(url, QUrl::TolerantMode);
    // An address Qt cannot parse, or one with no host such as a bare path, fails before any
    // network object is made.
    if (!target.isValid() || target.host().isEmpty())
        return false;
    QNetworkAccessManager network;
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, DHttpClient::userAgent());
    request.setRawHeader("Accept", "*/*");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Aborts when no data moves for timeoutMs; the deadline timer below separately caps the whole
    // request at totalMs.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);
    bool ok = true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // ok is cleared before abort, so the finished signal that abort raises ends the loop as a
    // failure.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        ok = false;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (ok && !sink(reply->readAll())) {
            ok = false;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(totalMs);
    // A reply that had already finished would never emit finished again, so the loop is entered
    // only while it is still running.
    if (!reply->isFinished())
        loop.exec();
    // Bytes still unread when finished fired are handed over here, so the sink sees the whole
    // body.
    if (ok && reply->bytesAvailable() > 0 && !sink(reply->readAll()))
        ok = false;
    // A failure to connect or to read fails; an HTTP error status still brings its body.
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy errors below ContentAccessDenied, including the cancel that
    // abort causes; HTTP error codes lie above it and keep ok.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        ok = false;
    // No status code means no HTTP response was parsed at all.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
        ok = false;
    delete reply;
    return ok;
}

}  // namespace

QString DHttpClient::Address::url() const {
    return (https ? u"https://"_s : u"http://"_s) + host + path;
}

std::optional<DHttpClient::Address> DHttpClient::split(const QString& address) {
    const qsizetype slashes = address.indexOf(u'/');
    if (slashes < 0)
        return std::nullopt;
    qsizetype hostStart = slashes;
    while (hostStart < address.size() && address[hostStart] == u'/')
        ++hostStart;
    const qsizetype pathStart = address.indexOf(u'/', hostStart);
    if (pathStart < 0)
        return std::nullopt;
    Address a;
    a.host = address.mid(hostStart, pathStart - hostStart);
    a.path = address.mid(pathStart);
    QString beforeQuery =
        a.path.left(a.path.indexOf(u'?') < 0 ? a.path.size() : a.path.indexOf(u'?'));
    a.fileName = beforeQuery.mid(beforeQuery.lastIndexOf(u'/') + 1);
    a.https = address.startsWith(u"https:"_s, Qt::CaseInsensitive);
    if (a.host.isEmpty() || a.fileName.isEmpty())
        return std::nullopt;
    return a;
}

QByteArray DHttpClient::userAgent() {
    return "Mozilla/4.0 (compatible; )";
}

std::optional<QByteArray> DHttpClient::get(const QString& url, qint64 maxBytes, int timeoutMs) {
    QByteArray body;
    const bool ok = fetch(url, timeoutMs, timeoutMs, [&](const QByteArray& piece) {
        // A piece that would take the body past maxBytes is refused, which aborts the request; a
        // body of exactly maxBytes is accepted.
        if (body.size() + piece.size() > maxBytes)
            return false;
        body += piece;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return body;
}

bool DHttpClient::download(const QString& url, const QString& filePath, qint64 maxBytes,
                           int timeoutMs) {
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 written = 0;
    // A large file may take longer than one time-out, as long as it keeps coming.
    const bool ok = fetch(url, timeoutMs, timeoutMs * 20, [&](const QByteArray& piece) {
        // The count grows before the check, so a piece that crosses maxBytes is never written and
        // ends the transfer; a short write stops it too.
        written += piece.size();
        return written <= maxBytes && file.write(piece) == piece.size();
    });
    file.close();
    // Any failure, whether a refused piece, a time-out or a network error, deletes the partly
    // written file.
    if (!ok)
        file.remove();
    return ok;
}
