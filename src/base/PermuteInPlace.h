#pragma once

#include <QtGlobal>

#include <span>
#include <utility>
#include <vector>

// Puts the first order.size() elements of a vector in a new order where they lie: element i
// becomes the one that was at order[i]. order names each place below its size once. Nothing
// but a bit a place is allocated, as the vectors put in order hold millions of elements.
template <class T>
void permuteInPlace(std::vector<T>& elements, std::span<const quint32> order) {
    std::vector<bool> placed(order.size());
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start])
            continue;
        // Along one cycle, each place takes the element its order names; the first waits
        // meanwhile for the place whose order names it.
        T waiting = std::move(elements[start]);
        size_t to = start;
        for (;;) {
            placed[to] = true;
            const size_t from = order[to];
            if (from == start || from >= order.size() || placed[from])
                break;
            elements[to] = std::move(elements[from]);
            to = from;
        }
        elements[to] = std::move(waiting);
    }
}
