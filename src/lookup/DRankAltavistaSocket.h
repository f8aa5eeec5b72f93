#pragma once

#include "DWhoIsSocket.h"

// The AltaVista and AllTheWeb link counts over HTTP: the first of the two stages pending for
// the item is asked.
class DRankAltavistaSocket : public DWhoIsSocket {
public:
    DRankAltavistaSocket(DQuerySocketHost* host, const QuerySettings& settings,
                         QObject* parent = nullptr);

    static QByteArray AltavistaRequest(const QByteArray& name, const QByteArray& host);
    static QByteArray AllTheWebRequest(const QByteArray& name, const QByteArray& host);

protected:
    int WhoIs(QueryTask* task) override;
    QByteArray BuildRequest() override;
    quint16 DefaultPort() const override { return 80; }
    void OnSend(int error) override;
};
