#pragma once

#include "lookup/QueryTask.h"
#include "tasks/DTaskListObserver.h"

#include <QByteArray>
#include <QList>

// A task list observer that keeps only the failures it is told of: each as the task's name, or
// as "name: message" when made withMessages. Everything else it is told is let go.
class FailureObserver : public DTaskListObserver {
public:
    explicit FailureObserver(bool withMessages = false) : m_withMessages(withMessages) {}

    void onTaskProgress(const QueryTask&) override {}
    void onTaskFailure(const QueryTask& t) override {
        failures.append(m_withMessages ? t.name + ": " + t.message : t.name);
    }
    void onTaskFinished(const QueryTask&) override {}
    void onItemAdded(TaskItem*) override {}
    void onListCleared() override {}
    void onColumnsChanged(quint32) override {}
    void collectItems(QList<TaskItem*>&) override {}
    void onLookupIdle() override {}

    QList<QByteArray> failures;

private:
    bool m_withMessages;
};
