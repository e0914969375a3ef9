#include "client/things/thing_type_pool.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks are aligned to their size, so any address inside one leads back to its start.
constexpr size_t BlockSize = 64 * 1024;
constexpr size_t CacheLine = 64;
// More than a block can ever hand out, so a current block's holds never reach 0 before it retires.
constexpr uint64_t CurrentHolds = uint64_t{1} << 32;
// How far ahead of an allocation its block is fetched for writing.
constexpr size_t PrefetchAhead = 1024;

} // namespace

struct alignas(std::max_align_t) ThingTypePool::Block
{
    // One hold per live allocation, plus the pool's own while the block is current. The current block is
    // given CurrentHolds at once and its allocations are counted by the pool alone: an atomic add per
    // allocation would wait for every store before it, and a load's stores go to memory no cache holds.
    std::atomic<uint64_t> holds{CurrentHolds};
};

ThingTypePool::~ThingTypePool() { retireCurrent(); }

void ThingTypePool::retireCurrent()
{
    // What the block keeps after this: its allocations not yet freed.
    const uint64_t unissued = CurrentHolds - m_issued;
    if (m_current && m_current->holds.fetch_sub(unissued, std::memory_order_acq_rel) == unissued) {
        m_current->~Block();
        std::free(m_current);
    }
    m_current = nullptr;
    m_issued = 0;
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
    ++m_issued;
    m_used = offset + bytes;
    std::byte* const memory = reinterpret_cast<std::byte*>(m_current) + offset;
    // A load writes tens of thousands of types into memory no cache holds: asking for the lines of the next
    // few types now lets their misses overlap instead of stalling each constructor in turn.
    if (m_used + PrefetchAhead < BlockSize) {
        for (size_t line = 0; line < bytes; line += CacheLine)
            __builtin_prefetch(memory + PrefetchAhead + line, 1);
    }
    return memory;
}

void ThingTypePool::deallocate(void* memory)
{
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(memory) & ~(uintptr_t{BlockSize} - 1));
    if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        std::free(block);
    }
}
