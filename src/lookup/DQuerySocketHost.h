#pragma once

#include <QByteArray>

class QueryTask;

// What a query socket needs from its owner, the sockets pool. Called on the pool's worker.
class DQuerySocketHost {
public:
    virtual ~DQuerySocketHost() = default;

    // Every progress, failure and finish report of a task.
    virtual void ReportTask(QueryTask* task) = 0;
    // The socket let go of its task (after its final report, or without one).
    virtual void TaskReleased(const QueryTask& task) = 0;
    // The text put in front of a name in a query to that WHOIS server.
    virtual QByteArray QueryPrefixFor(const QByteArray& server) = 0;
};
