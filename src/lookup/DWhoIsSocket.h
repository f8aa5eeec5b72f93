#pragma once

#include "DAsyncSocket.h"
#include "DErrorHandler.h"
#include "QuerySettings.h"
#include "QueryTask.h"
#include "storage/ProxySettings.h"

#include <QByteArray>

#include <atomic>
#include <memory>

class DQuerySocketHost;
class QTimer;

// Socket states: any but SOCKET_IDLE counts as busy.
enum QuerySocketState : int {
    SOCKET_IDLE = 0,
    SOCKET_STARTING = 1,
    SOCKET_CONNECTING = 2,
    SOCKET_SENDING = 3,
    SOCKET_RECEIVING = 4,
    SOCKET_RECEIVED = 5,
};

// A WHOIS query on port 43, and the shared life cycle of every query socket: connect (directly
// or through the proxy layer), send the request, collect the answer until the server closes,
// and report progress, failure and the finished answer to the host. Each query is bounded by
// the time-out of the settings.
class DWhoIsSocket : public DAsyncSocket, public DErrorHandler {
public:
    DWhoIsSocket(DQuerySocketHost* host, const QuerySettings& settings, QObject* parent = nullptr);
    ~DWhoIsSocket() override;

    int kind() const { return m_kind; }
    int state() const { return m_state.load(std::memory_order_relaxed); }
    bool hasTask() const { return m_task != nullptr; }

    // Takes the task and starts it; the socket holds it until its final report.
    void Start(std::unique_ptr<QueryTask> task);
    // Ends a running query with the failure "Stoped" and closes.
    void StopQuery();

    // The most answer bytes a query keeps: a longer answer is cut there, marked with kCutMark,
    // and read as it is, so that a huge or endless answer neither fills the memory and the
    // database nor ends without a verdict.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    static constexpr const char* kCutMark = "\r\n[answer cut after 1 MiB]\r\n";

protected:
    DWhoIsSocket(int kind, DQuerySocketHost* host, const QuerySettings& settings, QObject* parent);

    virtual int WhoIs(QueryTask* task);
    // The request text sent in OnConnect, and the port when the server names none.
    virtual QByteArray BuildRequest();
    virtual quint16 DefaultPort() const { return 43; }
    virtual void OnTimeout();

    bool ConnectTo(const QByteArray& hostAndPort);
    void CopyProxy(const QueryTask& task);
    // Reports a failed start of a connection (the error of the last call).
    void ReportConnectFailure(int error);
    // Connects to m_server: 1 when the connection is under way, 0 when it failed and was reported.
    int ConnectToServer();
    // Starts an HTTP query to server; request is what BuildRequest sends after the method.
    int StartHttpQuery(const QByteArray& request, const QByteArray& server);

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;
    int OnLayerCallback(const DProxySocketLayer* layer, int type, int code,
                        const QByteArray& text) override;

    void ReportProgress(const QByteArray& text);
    void ReportFailure(const QByteArray& text);
    void ReportFinish();
    void SetState(int state) { m_state.store(state, std::memory_order_relaxed); }
    QueryTask* task() const { return m_task.get(); }
    const QuerySettings& settings() const { return m_settings; }
    DQuerySocketHost* host() const { return m_host; }
    void StartTimer();
    void StopTimer();

    int m_kind = QUERY_WHOIS;
    QByteArray m_server;
    QByteArray m_request;
    QByteArray m_buffer;
    ProxySettings m_proxy;
    int m_closing = 0;

private:
    void finalReport();
    void failAndClose(const QByteArray& text);
    // Ends the query with the answer cut at kMaxAnswerBytes.
    void finishCut();

    DQuerySocketHost* m_host;
    QuerySettings m_settings;
    std::unique_ptr<QueryTask> m_task;
    std::atomic<int> m_state{SOCKET_IDLE};
    QTimer* m_timer;
    qint64 m_received = 0;
};
