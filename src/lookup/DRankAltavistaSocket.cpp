/*
 * Asks one of two search engines over HTTP for a name's link count, taking the first of the two
 * stages the item still has pending. The two static builders return the request text that follows
 * the method word, including headers and the closing blank line. BuildRequest puts "GET " in front
 * of m_request, and OnSend ends the task on a hard send error.
 */
#include "DRankAltavistaSocket.h"

#include "storage/TaskItem.h"

#include <cerrno>

DRankAltavistaSocket::DRankAltavistaSocket(DQuerySocketHost* host, const QuerySettings& settings,
                                           QObject* parent)
    : DWhoIsSocket(QUERY_RANK_ALTAVISTA, host, settings, parent) {}

QByteArray DRankAltavistaSocket::AltavistaRequest(const QByteArray& name, const QByteArray& host) {
    return "/web/results?q=linkdomain:" + name + "&kgs=0&kls=0&avkw=qtrp HTTP/1.1\r\n" +
           "Host: " + host + "\r\n" +
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
           "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
           "application/x-shockwave-flash, */*\r\n"
           "Accept-Language: en-us\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR "
           "1.1.4322)\r\n"
           "\r\n";
}

// Unlike the AltaVista request, this one uses an absolute URI and HTTP/1.0 and sends a Referer of
// the host's root.
QByteArray DRankAltavistaSocket::AllTheWebRequest(const QByteArray& name, const QByteArray& host) {
    return "http://" + host + "/search?cat=web&cs=utf8&q=link%3A" + name +
           "&rys=0&itag=crv&_sb_lang=pref HTTP/1.0\r\n" +
           "User-Agent: Opera/9.26 (Windows NT 5.1; U; en)\r\n" + "Host: " + host + "\r\n" +
           "Accept: text/html, application/xml;q=0.9, application/xhtml+xml, image/png, "
           "image/jpeg, image/gif, image/x-xbitmap, */*;q=0.1\r\n"
           "Accept-Language: uk-UA,uk;q=0.9,en;q=0.8\r\n"
           "Accept-Charset: iso-8859-1, utf-8, utf-16, *;q=0.1\r\n" +
           "Referer: http://" + host + "/\r\n" + "\r\n";
}

// Returns 0 without starting anything when neither stage is pending; otherwise it returns the
// result of StartHttpQuery for that stage's host.
int DRankAltavistaSocket::WhoIs(QueryTask* task) {
    CopyProxy(*task);
    const quint32 flags = task->check_flags;
    if ((flags & CHECK_ALTAVISTA) && !(flags & DONE_ALTAVISTA)) {
        return StartHttpQuery(AltavistaRequest(task->name, settings().altavistaHost),
                              settings().altavistaHost);
    }
    if ((flags & CHECK_ALLTHEWEB) && !(flags & DONE_ALLTHEWEB)) {
        return StartHttpQuery(AllTheWebRequest(task->name, settings().allTheWebHost),
                              settings().allTheWebHost);
    }
    return 0;
}

QByteArray DRankAltavistaSocket::BuildRequest() {
    return "GET " + m_request + "\r\n";
}

// EWOULDBLOCK is not treated as an error. A hard error reports, closes the socket and goes idle;
// otherwise a socket that is no longer sending is made to read at once.
void DRankAltavistaSocket::OnSend(int error) {
    ReportProgress("OnSend");
    if (error != 0 && error != EWOULDBLOCK) {
        ReportFailure("Error sending data");
        Close();
        SetState(SOCKET_IDLE);
        return;
    }
    if (state() != SOCKET_SENDING)
        TriggerReadEvent();
}
