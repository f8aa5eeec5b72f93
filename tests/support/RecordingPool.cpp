/*
 * Collects the pool's reports under one mutex, so the worker thread can write while the test
 * thread reads, and each getter returns a copy taken under the lock. OnTaskResponse is the only
 * writer: it counts every final task and records it, and it records progress reports only while
 * keeping progress is on.
 */
#include "RecordingPool.h"

QList<PoolRecorder::Report> PoolRecorder::reports() const {
    std::lock_guard lock(m_mutex);
    return m_reports;
}

QList<PoolRecorder::Report> PoolRecorder::finals() const {
    std::lock_guard lock(m_mutex);
    QList<Report> out;
    for (const Report& r : m_reports) {
        if (r.status == TASK_DONE || r.status == TASK_FAILED)
            out.append(r);
    }
    return out;
}

int PoolRecorder::finalCount() const {
    std::lock_guard lock(m_mutex);
    return m_finals;
}

QList<QByteArray> PoolRecorder::messagesOf(const QByteArray& name) const {
    std::lock_guard lock(m_mutex);
    QList<QByteArray> out;
    for (const Report& r : m_reports) {
        if (r.name == name)
            out.append(r.message);
    }
    return out;
}

void PoolRecorder::clear() {
    std::lock_guard lock(m_mutex);
    m_reports.clear();
    // Resets the reports and the final count only; prefixes, the limit and the final callback stay
    // as they were set.
    m_finals = 0;
}

void PoolRecorder::setPrefix(const QByteArray& server, const QByteArray& prefix) {
    std::lock_guard lock(m_mutex);
    m_prefixes.insert(server, prefix);
}

void PoolRecorder::setOnFinal(std::function<void(QueryTask*)> onFinal) {
    std::lock_guard lock(m_mutex);
    m_onFinal = std::move(onFinal);
}

void PoolRecorder::setLimit(const LaneLimit& limit) {
    std::lock_guard lock(m_mutex);
    m_limit = limit;
}

// Every kind and host get the same limit, copied under the lock.
LaneLimit PoolRecorder::LimitFor(int /*kind*/, const QByteArray& /*host*/) {
    std::lock_guard lock(m_mutex);
    return m_limit;
}

void PoolRecorder::setKeepProgress(bool keep) {
    std::lock_guard lock(m_mutex);
    m_keepProgress = keep;
}

void PoolRecorder::OnTaskResponse(QueryTask* task) {
    // The callback is copied under the lock and run outside it, so it may itself call reports() or
    // finalCount() without deadlocking on m_mutex.
    std::function<void(QueryTask*)> onFinal;
    {
        std::lock_guard lock(m_mutex);
        onFinal = m_onFinal;
    }
    if (task->isFinal() && onFinal)
        onFinal(task);
    std::lock_guard lock(m_mutex);
    // A final task is counted even when progress is not kept; a progress report returns before
    // being appended when keeping progress is off.
    if (task->isFinal())
        ++m_finals;
    else if (!m_keepProgress)
        return;
    m_reports.append({task->name, task->kind, task->status, task->message, task->response,
                      task->proxy_failed, task->item_id});
}

QByteArray PoolRecorder::QueryPrefixFor(const QByteArray& server) {
    std::lock_guard lock(m_mutex);
    // A server with no prefix set gets an empty one from QHash::value.
    return m_prefixes.value(server);
}
