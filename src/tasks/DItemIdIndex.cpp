#include "DItemIdIndex.h"

std::size_t DItemIdIndex::slotOf(qint32 id) const {
    // Every bit of the id is mixed into the top bits, which pick the slot. A list read by name
    // gives the ids in strides (one row per zone of the same word), and a hash that keeps runs
    // of ids together piles such strides into long probe runs while the table fills; mixed,
    // the ids land evenly whatever order they come in.
    quint64 key = static_cast<quint32>(id);
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key >> (64 - m_bits));
}

void DItemIdIndex::grow() {
    std::vector<TaskItem*> old = std::move(m_slots);
    m_bits = old.empty() ? 6 : m_bits + 1;
    m_slots.assign(std::size_t(1) << m_bits, nullptr);
    // The ids are unique already: each goes in the first free slot of its run.
    const std::size_t mask = m_slots.size() - 1;
    for (TaskItem* item : old) {
        if (!item)
            continue;
        std::size_t i = slotOf(item->id);
        while (m_slots[i])
            i = (i + 1) & mask;
        m_slots[i] = item;
    }
}

void DItemIdIndex::insert(TaskItem* item) {
    if (!item)
        return;
    // Kept at most three quarters full, so that probes stay short.
    if (static_cast<std::size_t>(m_count + 1) * 4 > m_slots.size() * 3)
        grow();
    // An id above every id indexed so far (a new row's) cannot be there yet: the items met on
    // the way need not be read, which spares a cache miss for each.
    const bool newer = m_count == 0 || item->id > m_highest;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = slotOf(item->id);; i = (i + 1) & mask) {
        TaskItem* slot = m_slots[i];
        if (!slot) {
            m_slots[i] = item;
            ++m_count;
            if (newer)
                m_highest = item->id;
            return;
        }
        if (!newer && slot->id == item->id)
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

int DItemIdIndex::probesToFind(qint32 id) const {
    if (m_slots.empty())
        return 0;
    const std::size_t mask = m_slots.size() - 1;
    int probes = 1;
    for (std::size_t i = slotOf(id); m_slots[i] && m_slots[i]->id != id; i = (i + 1) & mask)
        ++probes;
    return probes;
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
    m_highest = 0;
}
