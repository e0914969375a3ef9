/*
 * Blocks are carved from chunks under the take lock onto m_free, handed out, pushed back onto the
 * lock-free m_returned stack by give, and swept onto m_free again when it empties. m_live counts
 * blocks made plus one for the owner, and whichever of give or orphan brings it to zero deletes
 * the pool.
 */
#include "core/event_node_pool.h"

#include <mutex>

void* EventNodePool::take()
{
    std::lock_guard lock(m_takeLock);
    if (!m_free)
        m_free = m_returned.exchange(nullptr, std::memory_order_acquire);
    if (!m_free) {
        if (m_made >= MaxBlocks)
            return nullptr;
        // Not value-initialised: the blocks are raw memory for the events made in them.
        std::unique_ptr<std::byte[]> chunk(new std::byte[BlockSize * BlocksPerChunk]);
        // Carving from the last block to the first leaves m_free at the chunk's first block, so
        // takes walk each chunk in address order.
        for (size_t i = BlocksPerChunk; i-- > 0;)
            m_free = ::new (static_cast<void*>(chunk.get() + i * BlockSize)) Block{m_free};
        m_chunks.push_back(std::move(chunk));
        m_made += BlocksPerChunk;
        m_live.fetch_add(BlocksPerChunk, std::memory_order_relaxed);
    }
    Block* block = m_free;
    m_free = block->next;
    return block;
}

void EventNodePool::give(void* pointer) noexcept
{
    Block* block = ::new (pointer) Block{nullptr};
    Block* head = m_returned.load(std::memory_order_relaxed);
    do {
        // Once orphaned, nobody drains the list, so a returned block only drops its count; its
        // memory goes with the pool's chunks.
        if (head == orphanedMark()) {
            release(1);
            return;
        }
        block->next = head;
    } while (!m_returned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

void EventNodePool::orphan() noexcept
{
    Block* returned = m_returned.exchange(orphanedMark(), std::memory_order_acquire);
    size_t home = 0;
    for (const Block* block = m_free; block; block = block->next)
        ++home;
    for (const Block* block = returned; block; block = block->next)
        ++home;
    release(home + 1);
}

void EventNodePool::release(size_t count) noexcept
{
    if (m_live.fetch_sub(count, std::memory_order_acq_rel) == count)
        delete this;
}
