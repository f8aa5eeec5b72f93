#pragma once

#include "DManagerActiveTaskList.h"

// The manager's sockets pool: hands every report and prefix question to the manager.
class DManagerActiveTaskList::Pool : public DSocketsPool {
public:
    Pool(DManagerActiveTaskList& manager, const QuerySettings& settings)
        : DSocketsPool(10, settings), m_manager(manager) {}
    ~Pool() override { StopAllWorkAndGetOut(); }

protected:
    void OnTaskResponse(QueryTask* task) override { m_manager.onReport(task); }
    QByteArray QueryPrefixFor(const QByteArray& server) override {
        return m_manager.prefixFor(server);
    }
    void OnTaskReleased() override { m_manager.onReleased(); }

private:
    DManagerActiveTaskList& m_manager;
};
