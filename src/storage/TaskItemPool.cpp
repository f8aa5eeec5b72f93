/*
 * Hands out fixed-size blocks from 64 KiB chunks aligned to their own size, each with a Chunk
 * header that keeps a list of returned blocks and a count of blocks carved so far. Chunks with a
 * free block sit on one doubly linked list guarded by a mutex. allocate takes from the front
 * chunk, and release finds a block's chunk by masking the block's address down to the chunk size.
 */
#include "TaskItemPool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Sits at the start of its chunk; a block finds it by rounding its address down.
struct alignas(16) Chunk {
    Chunk* prev = nullptr;
    Chunk* next = nullptr;
    FreeBlock* free = nullptr;
    std::size_t blockSize = 0;
    std::size_t used = 0;
    std::size_t carved = 0;
    std::size_t capacity = 0;
};

struct PoolState {
    std::mutex mutex;
    Chunk* withRoom = nullptr;  // chunks that have a free block
};

PoolState& state() {
    // Never destroyed: items may still be freed while the program's statics go away.
    static PoolState* pool = new PoolState;
    return *pool;
}

void unlink(PoolState& pool, Chunk* chunk) {
    if (chunk->prev)
        chunk->prev->next = chunk->next;
    else
        pool.withRoom = chunk->next;
    if (chunk->next)
        chunk->next->prev = chunk->prev;
    chunk->prev = chunk->next = nullptr;
}

void pushFront(PoolState& pool, Chunk* chunk) {
    chunk->prev = nullptr;
    chunk->next = pool.withRoom;
    if (pool.withRoom)
        pool.withRoom->prev = chunk;
    pool.withRoom = chunk;
}

char* blocksOf(Chunk* chunk) {
    return reinterpret_cast<char*>(chunk) + sizeof(Chunk);
}

}  // namespace

void* TaskItemPool::allocate(std::size_t blockSize) {
    // Sizes are rounded up to a multiple of 16, so every block stays 16-aligned after the
    // 16-aligned header: 72 becomes 80.
    blockSize = (blockSize + 15) & ~std::size_t(15);
    PoolState& pool = state();
    std::lock_guard lock(pool.mutex);
    Chunk* chunk = pool.withRoom;
    if (!chunk) {
        void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (!memory)
            throw std::bad_alloc();
        chunk = new (memory) Chunk;
        chunk->blockSize = blockSize;
        // On a 64-bit build the header takes 64 bytes, so 80-byte blocks give (65536 - 64) / 80 =
        // 818 blocks a chunk.
        chunk->capacity = (kChunkBytes - sizeof(Chunk)) / blockSize;
        pushFront(pool, chunk);
    }
    void* block = nullptr;
    if (chunk->free) {
        block = chunk->free;
        chunk->free = chunk->free->next;
    } else {
        // Blocks never handed out are carved in address order, so a fresh chunk needs no free list
        // built up front.
        block = blocksOf(chunk) + chunk->carved * blockSize;
        ++chunk->carved;
    }
    // A full chunk leaves the list; release puts it back at the front once it has a free block
    // again.
    if (++chunk->used == chunk->capacity)
        unlink(pool, chunk);
    return block;
}

void TaskItemPool::release(void* block) {
    if (!block)
        return;
    PoolState& pool = state();
    std::lock_guard lock(pool.mutex);
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) &
                                           ~std::uintptr_t(kChunkBytes - 1));
    const bool wasFull = chunk->used == chunk->capacity;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = chunk->free;
    chunk->free = freed;
    --chunk->used;
    if (wasFull)
        pushFront(pool, chunk);
    // An emptied chunk is freed only while another chunk is on the list too, so the last chunk
    // with room stays for the next allocation.
    if (chunk->used == 0 && (chunk->prev || chunk->next)) {
        unlink(pool, chunk);
        chunk->~Chunk();
        std::free(chunk);
    }
}
