#pragma once

#include <QList>
#include <QtGlobal>

class QueryTask;
class TaskItem;

// Receives what the active task manager reports about the active task list. The manager calls
// it on its own thread, the one that owns the items (the user interface thread), so an
// implementation may read the item's fields and needs no locking of its own. A query report
// names its item by id (FindItem finds it).
class DTaskListObserver {
public:
    virtual ~DTaskListObserver() = default;

    virtual void onTaskProgress(const QueryTask& task) = 0;  // a progress text, "Waiting..." too
    virtual void onTaskFailure(const QueryTask& task) = 0;   // a failure text
    virtual void onTaskFinished(const QueryTask& task) = 0;  // the result was stored
    virtual void onItemAdded(TaskItem* item) = 0;
    virtual void onListCleared() = 0;
    virtual void onColumnsChanged(quint32 mask) = 0;
    // Puts the items into the list in the observer's own row order (used by the export).
    virtual void collectItems(QList<TaskItem*>& items) = 0;
    // Every query queued since the last call has ended: none waits or runs, no result waits to
    // be applied and no re-check is due. Told once per such stretch of work, never after Stop
    // (whoever stops knows).
    virtual void onLookupIdle() = 0;
};
