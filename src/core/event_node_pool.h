// Recycled memory for the events posted through one dispatcher buffer. Posting threads take blocks from the
// pool's own free list; whichever thread drops an event's last reference (usually the poller) gives its
// block back to a lock-free list that the posting side takes over whole when its free list runs dry. So
// event memory never goes back to malloc on a thread other than the one that took it: glibc would take the
// posting thread's arena lock for each such free and shrink and regrow that arena at every poll.
//
// Threads: take from any thread (posters sharing a pool serialise on its lock); give from any thread; the
// owner calls orphan once instead of deleting, and the pool frees itself when its last block comes back,
// also when scripts keep events long after their dispatcher is gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "core/spin_lock.h"

class EventNodePool
{
public:
    // Room for an event and its shared pointer's control block.
    static constexpr size_t BlockSize = 192;
    // Blocks a pool makes at most; past them events are allocated plainly, so a burst of posts does not pin
    // its peak memory for the rest of the run (4096 blocks are 768 KiB).
    static constexpr size_t MaxBlocks = 4096;

    static EventNodePool* create() { return new EventNodePool(); }
    EventNodePool(const EventNodePool&) = delete;
    EventNodePool& operator=(const EventNodePool&) = delete;

    // A free block, or null when the pool already made MaxBlocks and none is back yet.
    void* take();
    // Any thread: the block comes back (to be freed when the pool is orphaned).
    void give(void* block) noexcept;
    // The owner is gone: no more takes; the pool deletes itself once every block is back.
    void orphan() noexcept;

private:
    struct Block
    {
        Block* next;
    };
    // One allocation of this many blocks when the free lists are empty.
    static constexpr size_t BlocksPerChunk = 64;

    EventNodePool() = default;
    ~EventNodePool() = default;
    // Drops one count of m_live; the last one deletes the pool.
    void release(size_t count) noexcept;
    static Block* orphanedMark() { return reinterpret_cast<Block*>(alignof(Block)); }

    // Guarded by m_takeLock.
    SpinLock m_takeLock;
    Block* m_free = nullptr;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    size_t m_made = 0;
    // Given-back blocks, pushed by any thread; orphanedMark() once the owner is gone.
    alignas(64) std::atomic<Block*> m_returned{nullptr};
    // Blocks made plus one for the owner: blocks at home are subtracted when the pool is orphaned, blocks
    // given back later one by one.
    std::atomic<size_t> m_live{1};
};

// The allocator allocate_shared uses for a pooled event: it hands out the one block taken beforehand and
// gives blocks back to their pool.
template<typename T>
class EventNodeAllocator
{
public:
    using value_type = T;

    EventNodeAllocator(EventNodePool* pool, void* block) : m_pool(pool), m_block(block) {}
    template<typename U>
    EventNodeAllocator(const EventNodeAllocator<U>& other) : m_pool(other.m_pool), m_block(other.m_block)
    {
    }

    T* allocate(size_t count)
    {
        static_assert(sizeof(T) <= EventNodePool::BlockSize && alignof(T) <= alignof(std::max_align_t),
                      "the pooled event no longer fits a block");
        if (count != 1 || !m_block)
            throw std::bad_alloc();
        void* block = m_block;
        m_block = nullptr;
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t) noexcept { m_pool->give(pointer); }

    template<typename U>
    bool operator==(const EventNodeAllocator<U>& other) const
    {
        return m_pool == other.m_pool;
    }

private:
    template<typename U>
    friend class EventNodeAllocator;

    EventNodePool* m_pool;
    void* m_block;
};

// An object made in a block of `pool` when one is free, plainly otherwise.
template<typename T, typename... Args>
std::shared_ptr<T> makePooledShared(EventNodePool& pool, Args&&... args)
{
    void* block = pool.take();
    if (!block)
        return std::make_shared<T>(std::forward<Args>(args)...);
    return std::allocate_shared<T>(EventNodeAllocator<T>(&pool, block), std::forward<Args>(args)...);
}
