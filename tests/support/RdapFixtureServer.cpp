/*
 * Turns the WHOIS fixture's raw TCP server into a minimal HTTP server for RDAP tests. Each request
 * is collected up to its blank line and reduced to its path and Host header, then passed to a
 * handler. The handler's status, extra headers and body are framed as an HTTP/1.1 response with
 * Connection: close. The default handler serves a fixed set of domains covering a record with a
 * registrar link, not found, rate limiting, an outage, a binary body, an oversized body and no
 * answer.
 */
#include "RdapFixtureServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Reason phrases for the statuses the handlers use; any other code gets a generic word.
QByteArray reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The path is the second word of the request line: GET /rdap/domain/a.com HTTP/1.1 gives
// /rdap/domain/a.com. A line with fewer than two words gives an empty path.
QByteArray pathOf(const QByteArray& request) {
    const qsizetype lineEnd = request.indexOf("\r\n");
    const QList<QByteArray> words = request.left(lineEnd).split(' ');
    return words.size() >= 2 ? words.at(1) : QByteArray();
}

// Matched case-insensitively. Splitting on LF leaves the CR at the end of the line, and trimmed
// removes it.
QByteArray hostOf(const QByteArray& request) {
    for (const QByteArray& line : request.split('\n')) {
        if (line.toLower().startsWith("host:"))
            return line.mid(5).trimmed();
    }
    return {};
}

}  // namespace

// The \r\n\r\n passed to the WHOIS server marks a request as complete at the blank line that ends
// the HTTP headers. An empty request gets a default-constructed Reply.
RdapFixtureServer::RdapFixtureServer(Handler handler)
    : m_server(std::make_unique<WhoisFixtureServer>(
          [handler = std::move(handler)](const QByteArray& request) {
              using Reply = WhoisFixtureServer::Reply;
              if (request.isEmpty())
                  return Reply{};
              const Response r = handler(pathOf(request), hostOf(request));
              if (r.silent)
                  return Reply{Reply::Mode::Silent, {}, 0};
              // Content-Length is the body's size. r.headers must end in CRLF, as Retry-After does
              // below, because the blank line follows it directly.
              QByteArray data = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                                reasonOf(r.status) +
                                "\r\nContent-Type: application/rdap+json\r\nContent-Length: " +
                                QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n" +
                                r.headers + "\r\n" + r.body;
              return Reply{Reply::Mode::Answer, data, 0};
          },
          "\r\n\r\n")) {}

RdapFixtureServer::RdapFixtureServer()
    : RdapFixtureServer([](const QByteArray& path, const QByteArray& host) -> Response {
          // The registry record's registrar link points back at whatever host the client named, so
          // following that link reaches this server.
          const QByteArray registrar = "http://" + host + "/registrar/domain/taken.com";
          if (path == "/rdap/domain/taken.com")
              return {200, registryRecord(registrar), {}, false};
          if (path == "/registrar/domain/taken.com")
              return {200,
                      R"({"objectClassName":"domain","ldhName":"taken.com",
                          "status":["active"],
                          "entities":[{"objectClassName":"entity","roles":["registrar"],
                            "vcardArray":["vcard",[["version",{},"text","4.0"],
                                                   ["fn",{},"text","MarkMonitor, Inc."]]]}],
                          "events":[{"eventAction":"last changed",
                                     "eventDate":"2024-08-02T02:17:33Z"}]})",
                      {},
                      false};
          if (path == "/rdap/domain/free.com")
              return {404, R"({"errorCode":404,"title":"Not Found"})", {}, false};
          if (path == "/rdap/domain/busy.com")
              return {429, {}, "Retry-After: 17\r\n", false};
          if (path == "/rdap/domain/down.com")
              return {503, "<html>maintenance</html>", {}, false};
          // A body with an embedded NUL and bytes that are not valid UTF-8; the explicit length of
          // 10 keeps the bytes after the NUL.
          if (path == "/rdap/domain/garbage.com")
              return {200, QByteArray("<html>\0\xff\xfe{", 10), {}, false};
          // About 5 MiB of spaces between brackets: valid JSON, only very large.
          if (path == "/rdap/domain/huge.com")
              return {200, "[" + QByteArray(5 * 1024 * 1024, ' ') + "]", {}, false};
          // Silent: no response at all.
          if (path == "/rdap/domain/slow.com")
              return {0, {}, {}, true};
          return {404, {}, {}, false};
      }) {}

QByteArray RdapFixtureServer::baseUrl() const {
    return "http://127.0.0.1:" + QByteArray::number(port()) + "/rdap/";
}

// The path of every recorded request, in the order requests() returns them.
QList<QByteArray> RdapFixtureServer::paths() const {
    QList<QByteArray> out;
    for (const QByteArray& r : requests())
        out.append(pathOf(r));
    return out;
}

// A bootstrap file with a single service that maps every given zone to the one base URL.
QByteArray RdapFixtureServer::bootstrap(const QStringList& zones, const QByteArray& base) {
    QJsonArray entries;
    for (const QString& z : zones)
        entries.append(z);
    QJsonObject file{
        {u"version"_s, u"1.0"_s},
        {u"publication"_s, u"2026-12-01T00:00:00Z"_s},
        {u"services"_s, QJsonArray{QJsonArray{entries, QJsonArray{QString::fromLatin1(base)}}}},
    };
    return QJsonDocument(file).toJson();
}

QByteArray RdapFixtureServer::registryRecord(const QByteArray& relatedUrl) {
    // Recorded from the .com registry's RDAP service (2021-12-17); only the registrar's link is
    // pointed at this server.
    QFile file(QStringLiteral(ORVANDEL_TEST_FIXTURES "/rdap/verisign-google.com.json"));
    // A missing fixture file gives an empty record. Only the exact upper-case link text is
    // replaced.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray record = file.readAll();
    record.replace("https://rdap.markmonitor.com/rdap/domain/GOOGLE.COM", relatedUrl);
    return record;
}
