/*
 * Gives task items of exactly TaskItem's size memory from the pool, copies an item's owned proxy
 * and results into new objects on assignment, and makes the results only when they are first
 * written.
 */
#include "TaskItem.h"

#include "TaskItemPool.h"

void* TaskItem::operator new(std::size_t size) {
    // A type derived from TaskItem has another size and goes to the ordinary heap.
    return size == sizeof(TaskItem) ? TaskItemPool::allocate(size) : ::operator new(size);
}

void TaskItem::operator delete(void* block, std::size_t size) {
    if (size == sizeof(TaskItem))
        TaskItemPool::release(block);
    else
        ::operator delete(block);
}

TaskItem& TaskItem::operator=(const TaskItem& other) {
    if (this == &other)
        return *this;
    id = other.id;
    is_registered = other.is_registered;
    is_checked = other.is_checked;
    check_flags = other.check_flags;
    last_checked = other.last_checked;
    score = other.score;
    domain_name = other.domain_name;
    whois_server_src = other.whois_server_src;
    gui_name = other.gui_name;
    // Each copy gets its own proxy and results, so two items never share them; a null one stays
    // null.
    proxy = other.proxy ? std::make_unique<ProxySettings>(*other.proxy) : nullptr;
    m_results = other.m_results ? std::make_unique<TaskItemResults>(*other.m_results) : nullptr;
    return *this;
}

const TaskItemResults& TaskItem::results() const {
    // One shared empty value answers for every item without results, so reading them allocates
    // nothing.
    static const TaskItemResults empty;
    return m_results ? *m_results : empty;
}

TaskItemResults& TaskItem::mutableResults() {
    if (!m_results)
        m_results = std::make_unique<TaskItemResults>();
    return *m_results;
}
