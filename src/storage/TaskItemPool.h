#pragma once

#include <cstddef>

// The memory of task items: blocks of one size (every caller asks for the same size) carved from 64
// KiB chunks, so that a list of a million items pays no allocator header per item. A chunk whose
// blocks are all free goes back to the system, unless it is the last one with room. Safe to use
// from any thread.
class TaskItemPool {
public:
    static void* allocate(std::size_t blockSize);
    static void release(void* block);
};
