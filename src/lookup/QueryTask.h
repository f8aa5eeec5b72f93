#pragma once

#include "storage/ProxySettings.h"

#include <QByteArray>

class TaskItem;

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

// One query of one item on one socket. The proxy is copied in, so the item may get its next
// proxy while the query still runs.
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
    TaskItem* item = nullptr;
    // RDAP only: the HTTP status of the answer (0 when none came) and the wait its Retry-After
    // header asked for (-1 when none).
    int httpStatus = 0;
    int retryAfterSeconds = -1;

    bool isFinal() const { return status == TASK_DONE || status == TASK_FAILED; }
};
