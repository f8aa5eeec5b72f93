#pragma once

#include "storage/TaskItem.h"

#include <vector>

// Finds a task item by its id without scanning the list: an open-addressing table of item
// pointers keyed by the item's id, one pointer per slot, so a million items cost a few
// megabytes. Items must keep their id while indexed.
class DItemIdIndex {
public:
    // Adds the item unless an item with its id is indexed already (the first one wins).
    void insert(TaskItem* item);
    TaskItem* find(qint32 id) const;
    void erase(const TaskItem* item);
    void clear();
    qsizetype size() const { return m_count; }
    // The slots find looks at for the id, the one that ends the search included.
    int probesToFind(qint32 id) const;

private:
    std::size_t slotOf(qint32 id) const;
    void grow();

    std::vector<TaskItem*> m_slots;
    int m_bits = 0;
    qsizetype m_count = 0;
    qint32 m_highest = 0;  // no indexed item has a higher id (valid while m_count > 0)
};
