/*
 * Serves canned HTTP replies through a WhoisFixtureServer: the server hands each request to
 * answer, which picks a reply by request path from a table that tests fill with set or setReply.
 * Paths not in the table get a 404. One mutex guards the table, which test code and the server's
 * answer callback share.
 */
#include "HttpFixture.h"

using namespace Qt::StringLiterals;

HttpFixture::HttpFixture() {
    // The "\r\n\r\n" passed along is the blank line that ends HTTP request headers.
    m_server = std::make_unique<WhoisFixtureServer>(
        [this](const QByteArray& request) { return answer(request); }, "\r\n\r\n");
}

// Content-Length is the body's byte count; "Connection: close" tells the client that the body ends
// when the connection does.
QByteArray HttpFixture::response(const QByteArray& body, const QByteArray& status) {
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void HttpFixture::set(const QByteArray& path, const QByteArray& body) {
    WhoisFixtureServer::Reply reply;
    reply.data = response(body);
    setReply(path, reply);
}

void HttpFixture::setReply(const QByteArray& path, WhoisFixtureServer::Reply reply) {
    std::lock_guard lock(m_mutex);
    m_routes.insert(path, std::move(reply));
}

QString HttpFixture::url(const QByteArray& path) const {
    return u"http://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(QString::fromLatin1(path));
}

QList<QByteArray> HttpFixture::requestLines() const {
    QList<QByteArray> lines;
    for (const QByteArray& r : m_server->requests())
        lines.append(r.left(r.indexOf("\r\n")));
    return lines;
}

WhoisFixtureServer::Reply HttpFixture::answer(const QByteArray& request) {
    WhoisFixtureServer::Reply notFound;
    notFound.data = response("not found", "404 Not Found");
    if (request.isEmpty())
        return notFound;
    // The path is the second word of the request line, query included: "GET /u?build=23 HTTP/1.1"
    // gives "/u?build=23". Routes must therefore be keyed with their query string. A line with no
    // space gives an empty path, and so a 404.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray path = words.value(1);
    std::lock_guard lock(m_mutex);
    return m_routes.value(path, notFound);
}
