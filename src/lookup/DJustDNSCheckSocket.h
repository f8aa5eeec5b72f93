#pragma once

#include "DWhoIsSocket.h"

#include <QHash>

class QSocketNotifier;
class QTimer;
struct ares_channeldata;

// The DNS-only check: asks DNS for the name's name servers (NS), which the registry publishes
// for every delegated name whether or not it has an address. "No such name" (NXDOMAIN) is the
// only answer read as not registered; an answer, or a "no data" answer for an existing name,
// is registered. A server error (SERVFAIL, REFUSED, ...) is asked once more for the name's SOA;
// errors and time-outs end in a failure report, never in a verdict. It makes no connection and
// uses no proxy; the resolver runs asynchronously on the socket's thread, with the system's
// configuration or the DNS servers named in the settings.
class DJustDNSCheckSocket : public DWhoIsSocket {
public:
    DJustDNSCheckSocket(DQuerySocketHost* host, const QuerySettings& settings,
                        QObject* parent = nullptr);
    ~DJustDNSCheckSocket() override;

    static const QByteArray& RegisteredText();     // "DNS Lookup - Registered"
    static const QByteArray& NotRegisteredText();  // "DNS lookup - Not Registered"

protected:
    int WhoIs(QueryTask* task) override;
    void OnTimeout() override;

private:
    static void onSocketState(void* data, int fd, int readable, int writable);
    static void onQueryResult(void* arg, int status, int timeouts, unsigned char* answer,
                              int length);

    bool ensureChannel();
    void ask(int type);
    void process(int readFd, int writeFd);
    void scheduleTimeout();
    void answer(bool resolved);
    void fail(const QByteArray& reason);

    ares_channeldata* m_channel = nullptr;
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    QHash<int, Notifiers> m_notifiers;
    QTimer* m_aresTimer;
    quint64 m_query = 0;  // which query the resolver's answer belongs to
    int m_type = 0;       // the record type asked for
    bool m_destroying = false;
};
