#pragma once

#include "lookup/DSocketsPool.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

// Records every report a sockets pool sends it.
class PoolRecorder : public DSocketsPoolSink {
public:
    struct Report {
        QByteArray name;
        int kind = 0;
        int status = 0;
        QByteArray message;
        QByteArray response;
        int proxyFailed = 0;
        qint32 itemId = -1;
    };

    QList<Report> reports() const;
    // The final reports (done or failed), in order.
    QList<Report> finals() const;
    int finalCount() const;
    // The messages of one name's reports, in order.
    QList<QByteArray> messagesOf(const QByteArray& name) const;
    void clear();

    void setPrefix(const QByteArray& server, const QByteArray& prefix);
    // Called on the worker thread with every final report, before it is recorded.
    void setOnFinal(std::function<void(QueryTask*)> onFinal);
    // Whether to keep every report (the benchmarks keep only the final ones).
    void setKeepProgress(bool keep);

    // The limit every WHOIS server and RDAP host gets (none unless set).
    void setLimit(const LaneLimit& limit);

    void OnTaskResponse(QueryTask* task) override;
    QByteArray QueryPrefixFor(const QByteArray& server) override;
    LaneLimit LimitFor(int kind, const QByteArray& host) override;

private:
    mutable std::mutex m_mutex;
    QList<Report> m_reports;
    int m_finals = 0;
    bool m_keepProgress = true;
    QHash<QByteArray, QByteArray> m_prefixes;
    std::function<void(QueryTask*)> m_onFinal;
    LaneLimit m_limit;
};

// A sockets pool that records every report it gets, for tests and benchmarks. The recorder is
// the first base, so it is made before the pool and outlives the pool's worker.
class RecordingPool : public PoolRecorder, public DSocketsPool {
public:
    explicit RecordingPool(int maxSockets = 10, const QuerySettings& settings = {})
        : DSocketsPool(static_cast<PoolRecorder&>(*this), maxSockets, settings) {}
};
