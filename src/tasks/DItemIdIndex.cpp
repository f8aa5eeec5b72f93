#include "DItemIdIndex.h"

std::size_t DItemIdIndex::slotOf(qint32 id) const {
    // Row ids come in dense runs: a run fills neighbouring slots without a collision, and
    // items added or looked up one after another touch neighbouring memory. Higher bits are
    // folded in so that ids far apart do not pile up on the same slots.
    const quint64 key = static_cast<quint32>(id);
    return static_cast<std::size_t>(key ^ (key >> m_bits) ^ (key >> (2 * m_bits))) &
           (m_slots.size() - 1);
}

void DItemIdIndex::grow() {
    std::vector<TaskItem*> old = std::move(m_slots);
    m_bits = old.empty() ? 6 : m_bits + 1;
    m_slots.assign(std::size_t(1) << m_bits, nullptr);
    m_count = 0;
    for (TaskItem* item : old) {
        if (item)
            insert(item);
    }
}

void DItemIdIndex::insert(TaskItem* item) {
    if (!item)
        return;
    // Kept at most three quarters full, so that probes stay short.
    if (static_cast<std::size_t>(m_count + 1) * 4 > m_slots.size() * 3)
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(item->id);; i = (i + 1) & mask) {
        TaskItem* slot = m_slots[i];
        if (!slot) {
            m_slots[i] = item;
            ++m_count;
            return;
        }
        if (slot->id == item->id)
            return;
    }
}

TaskItem* DItemIdIndex::find(qint32 id) const {
    if (m_slots.empty())
        return nullptr;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(id);; i = (i + 1) & mask) {
        TaskItem* slot = m_slots[i];
        if (!slot || slot->id == id)
            return slot;
    }
}

void DItemIdIndex::erase(const TaskItem* item) {
    if (m_slots.empty() || !item)
        return;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slotOf(item->id);
    while (m_slots[i] != item) {
        if (!m_slots[i])
            return;
        i = (i + 1) & mask;
    }
    m_slots[i] = nullptr;
    --m_count;
    // Moves back the entries that follow in the same probe run, so no search stops early.
    for (std::size_t j = (i + 1) & mask; m_slots[j]; j = (j + 1) & mask) {
        const std::size_t home = slotOf(m_slots[j]->id);
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!between) {
            m_slots[i] = m_slots[j];
            m_slots[j] = nullptr;
            i = j;
        }
    }
}

void DItemIdIndex::clear() {
    m_slots.clear();
    m_bits = 0;
    m_count = 0;
}
