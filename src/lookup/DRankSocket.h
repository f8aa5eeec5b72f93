#pragma once

#include "DWhoIsSocket.h"

// The Google PageRank and Alexa rank queries over HTTP: the first of the two stages pending for
// the item is asked.
class DRankSocket : public DWhoIsSocket {
public:
    DRankSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent = nullptr);

    // The checksum of the rank service's request (lookup2 hash of the text).
    static quint32 Checksum(const QByteArray& text);
    static QByteArray GoogleRequest(const QByteArray& name);
    static QByteArray AlexaRequest(const QByteArray& name, const QByteArray& alexaHost);

protected:
    int WhoIs(QueryTask* task) override;
    QByteArray BuildRequest() override;
    quint16 DefaultPort() const override { return 80; }
    void OnSend(int error) override;
};
