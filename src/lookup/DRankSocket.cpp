/*
 * Builds and sends the HTTP requests of two rank stages, Google and Alexa, for a queued item,
 * picking the first whose check flag is set and whose done flag is not. WhoIs chooses the stage
 * and passes a request and a host to StartHttpQuery from the base socket. BuildRequest later turns
 * the stored request into a GET line, and OnSend ends the connection when a send leaves the socket
 * outside its sending state. The Google request carries a checksum of "info:" plus the name: a
 * hash that reads the text twelve bytes at a time into three 32-bit words and mixes them.
 */
#include "DRankSocket.h"

#include "storage/TaskItem.h"

namespace {

// The Alexa request names a fixed client: an identifier in the form of a time stamp and a
// private address.
constexpr char kAlexaUid[] = "20080312143512";
constexpr char kAlexaUserIp[] = "192.168.1.21";

// Scrambles the three state words in place. Each step uses the values left by the one before, so
// reordering any subtraction or shift changes every checksum. All arithmetic wraps modulo 2^32
// because the words are unsigned.
inline void mix(quint32& a, quint32& b, quint32& c) {
    a -= b;
    a -= c;
    a ^= c >> 13;
    b -= c;
    b -= a;
    b ^= a << 8;
    c -= a;
    c -= b;
    c ^= b >> 13;
    a -= b;
    a -= c;
    a ^= c >> 12;
    b -= c;
    b -= a;
    b ^= a << 16;
    c -= a;
    c -= b;
    c ^= b >> 5;
    a -= b;
    a -= c;
    a ^= c >> 3;
    b -= c;
    b -= a;
    b ^= a << 10;
    c -= a;
    c -= b;
    c ^= b >> 15;
}

// A byte of the text taken as signed and widened with its sign.
inline quint32 at(const QByteArray& t, qsizetype i) {
    // Going through signed char makes a byte such as 0xE9 add 0xFFFFFFE9 rather than 0xE9, so
    // bytes above 127 enter the hash sign-extended; changing this alters the checksum of any
    // non-ASCII text.
    return static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(t.at(i))));
}

// Four bytes from position k, lowest byte first: "abcd" gives 0x64636261. The bytes are added
// rather than OR-ed, so a sign-extended byte carries into the higher ones. k+3 must lie inside the
// text.
inline quint32 word(const QByteArray& t, qsizetype k) {
    return at(t, k) + (at(t, k + 1) << 8) + (at(t, k + 2) << 16) + (at(t, k + 3) << 24);
}

}  // namespace

DRankSocket::DRankSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent)
    : DWhoIsSocket(QUERY_RANK, host, settings, parent) {}

// Consumes the text in twelve-byte blocks, one word for each of a, b and c. It then adds the
// length to c and the last 0 to 11 bytes to a, b and c before a final mix, and c is the result.
// For a 14-byte text, one block is mixed, r is left at 2, and only bytes 12 and 13 enter a.
quint32 DRankSocket::Checksum(const QByteArray& text) {
    quint32 a = 0x9E3779B9;
    quint32 b = 0x9E3779B9;
    quint32 c = 0xE6359A60;
    const qsizetype n = text.size();
    qsizetype k = 0;
    qsizetype r = n;
    while (r >= 12) {
        a += word(text, k);
        b += word(text, k + 4);
        c += word(text, k + 8);
        mix(a, b, c);
        k += 12;
        r -= 12;
    }
    // The whole length enters c, not the remainder, so the length is always part of the hash.
    c += static_cast<quint32>(n);
    // Each case falls into the next, so a remainder r adds exactly bytes k to k+r-1. Bytes from
    // k+8 on go into c from its second byte up, above the length.
    switch (r) {
        case 11:
            c += at(text, k + 10) << 24;
            [[fallthrough]];
        case 10:
            c += at(text, k + 9) << 16;
            [[fallthrough]];
        case 9:
            c += at(text, k + 8) << 8;
            [[fallthrough]];
        case 8:
            b += at(text, k + 7) << 24;
            [[fallthrough]];
        case 7:
            b += at(text, k + 6) << 16;
            [[fallthrough]];
        case 6:
            b += at(text, k + 5) << 8;
            [[fallthrough]];
        case 5:
            b += at(text, k + 4);
            [[fallthrough]];
        case 4:
            a += at(text, k + 3) << 24;
            [[fallthrough]];
        case 3:
            a += at(text, k + 2) << 16;
            [[fallthrough]];
        case 2:
            a += at(text, k + 1) << 8;
            [[fallthrough]];
        case 1:
            a += at(text, k);
            break;
        default:
            break;
    }
    mix(a, b, c);
    return c;
}

// The checksum of the query text is printed in decimal after a fixed "6", and the same text is
// appended unescaped as q.
QByteArray DRankSocket::GoogleRequest(const QByteArray& name) {
    const QByteArray info = "info:" + name;
    return "/search?client=navclient-auto&ch=6" + QByteArray::number(Checksum(info)) +
           "&features=Rank&q=" + info;
}

QByteArray DRankSocket::AlexaRequest(const QByteArray& name, const QByteArray& alexaHost) {
    return QByteArray("/data?cli=10&dat=nsa&ver=quirk-searchstatus&uid=") + kAlexaUid +
           "&userip=" + kAlexaUserIp + "&url=http%3A//" + name + '/' + " HTTP/1.1" +
           " Host: " + alexaHost +
           " User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.13) "
           "Gecko/20080311 Firefox/2.0.0.13" +
           " Accept: "
           "text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
           "image/png,*/*;q=0.5" +
           " Accept-Language: en-us,en;q=0.5" + " Accept-Encoding: gzip,deflate" +
           " Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7" + "\r\n";
}

// Starts at most one stage per call, Google before Alexa. It returns 0 when neither is pending, in
// which case nothing is sent. CopyProxy runs before either request is started.
int DRankSocket::WhoIs(QueryTask* task) {
    CopyProxy(*task);
    const quint32 flags = task->check_flags;
    if ((flags & CHECK_GOOGLE) && !(flags & DONE_GOOGLE)) {
        return StartHttpQuery(GoogleRequest(task->name), settings().googleRankHost);
    }
    if ((flags & CHECK_ALEXA) && !(flags & DONE_ALEXA)) {
        return StartHttpQuery(AlexaRequest(task->name, settings().alexaHost), settings().alexaHost);
    }
    return 0;
}

// The request line is only the method and the stored request, ended by one line break.
QByteArray DRankSocket::BuildRequest() {
    return "GET " + m_request + "\r\n";
}

// The send error code is ignored. Any state other than sending after a send closes the connection
// with -1.
void DRankSocket::OnSend(int /*error*/) {
    ReportProgress("OnSend");
    if (state() != SOCKET_SENDING)
        OnClose(-1);
}
