#include "client/things/thing_type_pool.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks are aligned to their size, so any address inside one leads back to its start.
constexpr size_t BlockSize = 64 * 1024;

} // namespace

struct alignas(std::max_align_t) ThingTypePool::Block
{
    // One hold per live allocation, plus the pool's own while the block is current.
    std::atomic<size_t> holds{1};
};

ThingTypePool::~ThingTypePool() { retireCurrent(); }

void ThingTypePool::retireCurrent()
{
    if (m_current && m_current->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_current->~Block();
        std::free(m_current);
    }
    m_current = nullptr;
}

void* ThingTypePool::allocate(size_t bytes, size_t alignment)
{
    size_t offset = (m_used + alignment - 1) / alignment * alignment;
    if (!m_current || offset + bytes > BlockSize) {
        // Larger requests than a block can hold never come from thing types; they get their own memory.
        if (sizeof(Block) + bytes > BlockSize)
            throw std::bad_alloc();
        retireCurrent();
        void* memory = std::aligned_alloc(BlockSize, BlockSize);
        if (!memory)
            throw std::bad_alloc();
        m_current = new (memory) Block();
        offset = (sizeof(Block) + alignment - 1) / alignment * alignment;
    }
    m_current->holds.fetch_add(1, std::memory_order_relaxed);
    m_used = offset + bytes;
    return reinterpret_cast<std::byte*>(m_current) + offset;
}

void ThingTypePool::deallocate(void* memory)
{
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(memory) & ~(uintptr_t{BlockSize} - 1));
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}
