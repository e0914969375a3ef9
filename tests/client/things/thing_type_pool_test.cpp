// Sprite id lists in the loader's pool: small lists are cut from its blocks, large ones and lists without a
// pool use the heap, and a list moved or assigned keeps the memory it came with. A block goes back to the
// heap with its last allocation, whether that goes while the pool still cuts from the block or after.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' count of the bytes their allocator holds for the program (GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <numeric>
#include <vector>

#include "client/things/thing_type.h"
#include "client/things/thing_type_pool.h"

namespace {

using Ids = ThingType::SpriteIdList;
using IdAllocator = ThingTypePoolAllocator<uint32_t>;

Ids countingIds(size_t count, const IdAllocator& allocator)
{
    Ids ids(allocator);
    ids.resize(count);
    std::iota(ids.begin(), ids.end(), 1u);
    return ids;
}

// Blocks may come from the heap's arena or be mapped on their own. A sanitizer's allocator replaces
// glibc's, whose statistics then stay at 0: ask the sanitizer instead.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace

TEST(ThingTypePool, BlocksGoBackToTheHeapWithTheirLastAllocation)
{
    std::vector<void*> outliving;
    outliving.reserve(3000);
    const size_t before = heapInUse();
    {
        ThingTypePool pool;
        // All of the current block's allocations freed while it is current: it stays, and serves the next.
        void* first = pool.allocate(64, 8);
        ThingTypePool::deallocate(first);
        ThingTypePool::deallocate(pool.allocate(64, 8));
        void* again = pool.allocate(64, 8);
        EXPECT_EQ(static_cast<std::byte*>(again) - static_cast<std::byte*>(first), 128);
        ThingTypePool::deallocate(again);
        // Blocks retired with allocations alive, and the current one outliving the pool.
        for (int i = 0; i < 3000; ++i)
            outliving.push_back(pool.allocate(64, 8));
        EXPECT_GT(heapInUse(), before + 2 * 64 * 1024);
    }
    for (void* memory : outliving)
        ThingTypePool::deallocate(memory);
    EXPECT_EQ(heapInUse(), before);

    // A block left with nothing alive is freed when it retires, and with the pool.
    {
        ThingTypePool pool;
        for (int i = 0; i < 3000; ++i)
            ThingTypePool::deallocate(pool.allocate(64, 8));
    }
    EXPECT_EQ(heapInUse(), before);
}

TEST(ThingTypePool, ListsOfEverySizeGrowMoveAndFreeWithTheirOwnMemory)
{
    ThingTypePool pool;
    constexpr size_t Pooled = IdAllocator::MaxPooledBytes / sizeof(uint32_t);
    for (const size_t count : {size_t{0}, size_t{1}, Pooled, Pooled + 1, 3 * Pooled}) {
        SCOPED_TRACE(count);
        Ids pooled = countingIds(count, IdAllocator(pool));
        Ids heap = countingIds(count, IdAllocator());
        ASSERT_EQ(pooled, heap);
        // Growing past the limit moves a pooled list to the heap, and frees the pooled piece.
        pooled.push_back(0);
        heap.push_back(0);
        EXPECT_EQ(pooled, heap);

        // Assignment takes the source's allocator along: the memory is freed where it came from.
        Ids target(IdAllocator{});
        target = std::move(pooled);
        EXPECT_EQ(target.get_allocator().pool(), &pool);
        EXPECT_EQ(target, heap);
        heap = target;
        EXPECT_EQ(heap.get_allocator().pool(), &pool);
    }
}

TEST(ThingTypePool, ATypeMadeForAPoolKeepsItsSpritesThere)
{
    ThingTypePool pool;
    const ThingType pooled(pool);
    EXPECT_EQ(pooled.getSprites().get_allocator().pool(), &pool);
    EXPECT_EQ(ThingType().getSprites().get_allocator().pool(), nullptr);
}
