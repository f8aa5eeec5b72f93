#pragma once

#include "DManagerActiveTaskList.h"

// Where the manager's sockets pool reports: every report, prefix question and release goes to
// the manager.
class DManagerActiveTaskList::PoolSink : public DSocketsPoolSink {
public:
    explicit PoolSink(DManagerActiveTaskList& manager) : m_manager(manager) {}

    void OnTaskResponse(QueryTask* task) override { m_manager.onReport(task); }
    QByteArray QueryPrefixFor(const QByteArray& server) override {
        return m_manager.prefixFor(server);
    }
    void OnTaskReleased() override { m_manager.onReleased(); }
    LaneLimit LimitFor(int kind, const QByteArray& host) override {
        return m_manager.laneLimitFor(kind, host);
    }

private:
    DManagerActiveTaskList& m_manager;
};
