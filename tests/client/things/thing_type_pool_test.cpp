// Sprite id lists in the loader's pool: small lists are cut from its blocks, large ones and lists without a
// pool use the heap, and a list moved or assigned keeps the memory it came with.
#include <gtest/gtest.h>

#include <numeric>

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

} // namespace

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
