#pragma once

#include "DWhoIsSocket.h"

class QNetworkAccessManager;
class QNetworkReply;

// An RDAP domain query: an HTTP(S) GET of the task's server, which holds the whole query URL,
// through the item's SOCKS 5 or HTTP proxy when it has one. The answer's status, Retry-After
// and body go into the task; an answer that does not come within the query time-out finishes
// the task without a status, which reads as doubtful. A proxy that cannot carry HTTP (SOCKS 4
// and 4A) fails the query: it is never bypassed.
class DRdapSocket : public DWhoIsSocket {
public:
    DRdapSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent = nullptr);
    ~DRdapSocket() override;

    static const QByteArray& Socks4Refusal();

protected:
    int WhoIs(QueryTask* task) override;
    void OnTimeout() override;

private:
    void onReadyRead();
    void onFinished();
    void dropReply();
    void finishAnswer(int httpStatus, const QByteArray& retryAfter);

    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
};
