#pragma once

#include "storage/ProxySettings.h"
#include "storage/TaskItem.h"

#include <QByteArray>

#include <memory>

// Query kinds: which socket class carries a task.
enum QueryKind : int {
    QUERY_WHOIS = 0,
    QUERY_DNS = 1,
    QUERY_RANK = 2,            // Google PageRank or Alexa rank
    QUERY_RANK_ALTAVISTA = 3,  // AltaVista or AllTheWeb link count
    QUERY_RDAP = 4,            // RDAP domain query over HTTP(S); the server is the full URL
};

// Task status: 3 created, 2 in progress, 1 failed, 0 done.
enum QueryStatus : int {
    TASK_DONE = 0,
    TASK_FAILED = 1,
    TASK_PROGRESS = 2,
    TASK_CREATED = 3,
};

// One query of one item on one socket. It carries copies of what the query and the reading of
// its answer need (the proxy, the item's stage marks and earlier results), never the item
// itself: the item belongs to the thread that queued the task and is found again by its id.
class QueryTask {
public:
    int kind = QUERY_WHOIS;
    ProxySettings proxy;
    QByteArray name;
    QByteArray server;
    QByteArray response;
    int status = TASK_CREATED;
    QByteArray message;
    int proxy_failed = 0;
    qint32 item_id = -1;
    quint32 check_flags = 0;                         // the item's stage marks when queued
    std::shared_ptr<const TaskItemResults> results;  // the item's results when queued, if any
    // RDAP only: the HTTP status of the answer (0 when none came) and the wait its Retry-After
    // header asked for (-1 when none).
    int httpStatus = 0;
    int retryAfterSeconds = -1;
    // Set by the pool's sink while it reads a finished answer: the server refused to answer now
    // because this client asked too often (a WHOIS throttle text, RDAP 429). The pool then
    // slows the lane the query went out on.
    bool throttled = false;
    // When the pool handed the task to a socket, in ms of the pool's steady clock.
    qint64 sentAtMs = 0;
    // The pool's lane of the task, set as it is queued.
    QByteArray lane;

    bool isFinal() const { return status == TASK_DONE || status == TASK_FAILED; }
};
