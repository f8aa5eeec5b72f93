#pragma once

#include "DWhoIsSocket.h"

#include <QHash>

class QSocketNotifier;
class QTimer;
struct ares_channeldata;

// The DNS-only check: asks the resolver whether the name has an IPv4 address. It makes no
// connection and uses no proxy; the resolver runs asynchronously on the socket's thread, with
// the system's configuration or the DNS servers named in the settings.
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
    static void onHostResult(void* arg, int status, int timeouts, struct hostent* host);

    bool ensureChannel();
    void process(int readFd, int writeFd);
    void scheduleTimeout();
    void answer(bool resolved);

    ares_channeldata* m_channel = nullptr;
    struct Notifiers {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    QHash<int, Notifiers> m_notifiers;
    QTimer* m_aresTimer;
    quint64 m_query = 0;  // which query the resolver's answer belongs to
    bool m_destroying = false;
};
