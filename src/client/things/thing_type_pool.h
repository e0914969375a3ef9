// Memory for the thing types a dat load makes: types (with their shared-pointer control blocks) are cut from
// 64 KiB blocks instead of being allocated one by one, so a catalog of tens of thousands of types costs a few
// hundred allocations. A block is freed when the last type cut from it is, on whichever thread drops it.
//
// The pool itself is used by one thread (the loader); releases may come from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

class ThingTypePool
{
public:
    ThingTypePool() = default;
    ~ThingTypePool();
    ThingTypePool(const ThingTypePool&) = delete;
    ThingTypePool& operator=(const ThingTypePool&) = delete;

    void* allocate(size_t bytes, size_t alignment);
    static void deallocate(void* memory);

private:
    struct Block;
    // Gives up the pool's own hold on the current block.
    void retireCurrent();

    Block* m_current = nullptr;
    size_t m_used = 0;
    // Allocations made from the current block.
    size_t m_issued = 0;
};

// A standard allocator over the pool, for std::allocate_shared and for the lists a type keeps. One made
// without a pool, and any request above MaxPooledBytes, uses the heap; the size a container frees with
// tells the two apart. Containers take the allocator along when they are moved or assigned.
template<typename T>
class ThingTypePoolAllocator
{
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    // Well below a block, so that a large list never retires a block that is mostly free.
    static constexpr size_t MaxPooledBytes = 16 * 1024;

    ThingTypePoolAllocator() = default;
    explicit ThingTypePoolAllocator(ThingTypePool& pool) : m_pool(&pool) {}
    template<typename U>
    ThingTypePoolAllocator(const ThingTypePoolAllocator<U>& other) : m_pool(other.pool())
    {
    }

    T* allocate(size_t count)
    {
        if (!m_pool || count > MaxPooledBytes / sizeof(T))
            return std::allocator<T>().allocate(count);
        return static_cast<T*>(m_pool->allocate(sizeof(T) * count, alignof(T)));
    }
    void deallocate(T* memory, size_t count)
    {
        if (!m_pool || count > MaxPooledBytes / sizeof(T))
            std::allocator<T>().deallocate(memory, count);
        else
            ThingTypePool::deallocate(memory);
    }

    ThingTypePool* pool() const { return m_pool; }
    template<typename U>
    bool operator==(const ThingTypePoolAllocator<U>& other) const { return m_pool == other.pool(); }

private:
    ThingTypePool* m_pool = nullptr;
};
