// Recycled memory for the objects a map description makes and drops by the thousand (items and tiles, each
// with its shared pointer's control block): a freed block goes on the freeing thread's own list of blocks
// of its size, and the next object of that size made on the thread takes it back, instead of a round trip
// through malloc. Every block is a plain operator new allocation, so a block freed on another thread than
// the one that made it is simply kept by that thread; a list keeps at most MaxKeptBlocks and frees the rest,
// and a thread's lists are freed when it ends.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept block is off limits until it is handed out again, so a stale pointer into it is still reported.
#define MORLIXA_POISON_KEPT_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define MORLIXA_UNPOISON_KEPT_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define MORLIXA_POISON_KEPT_BLOCK(block, size) ((void)(block), (void)(size))
#define MORLIXA_UNPOISON_KEPT_BLOCK(block, size) ((void)(block), (void)(size))
#endif

template<size_t Size>
class MapObjectBlocks
{
public:
    // 4096 item blocks are about 1.4 MiB: enough for the squares of any description, not a pinned peak.
    static constexpr size_t MaxKeptBlocks = 4096;

    static void* take()
    {
        if (Node* node = t_list.head) {
            MORLIXA_UNPOISON_KEPT_BLOCK(node, Size);
            t_list.head = node->next;
            --t_list.count;
            return node;
        }
        return ::operator new(Size);
    }

    static void give(void* block) noexcept
    {
        // Once the thread's lists are drained (objects dropped while the thread ends), blocks go straight back.
        if (t_list.count >= MaxKeptBlocks || t_list.drained) {
            ::operator delete(block);
            return;
        }
        if (!t_list.drainRegistered) {
            t_list.drainRegistered = true;
            registerDrain();
        }
        Node* node = static_cast<Node*>(block);
        node->next = t_list.head;
        t_list.head = node;
        ++t_list.count;
        MORLIXA_POISON_KEPT_BLOCK(node, Size);
    }

private:
    struct Node
    {
        Node* next;
    };
    static_assert(Size >= sizeof(Node));
    // Trivial, so it stays usable while the thread's other thread-locals are destroyed.
    struct List
    {
        Node* head;
        size_t count;
        bool drainRegistered;
        bool drained;
    };
    struct Drain
    {
        ~Drain()
        {
            t_list.drained = true;
            while (Node* node = t_list.head) {
                MORLIXA_UNPOISON_KEPT_BLOCK(node, Size);
                t_list.head = node->next;
                ::operator delete(node);
            }
            t_list.count = 0;
        }
    };
    static void registerDrain()
    {
        thread_local Drain drain;
        (void)drain;
    }

    static inline thread_local constinit List t_list{};
};

// The allocator for std::allocate_shared: single objects (with their control block) come from the blocks of
// their size; anything else, and over-aligned types, from operator new.
template<typename T>
class MapObjectAllocator
{
public:
    using value_type = T;

    MapObjectAllocator() = default;
    template<typename U>
    MapObjectAllocator(const MapObjectAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return static_cast<T*>(MapObjectBlocks<sizeof(T)>::take());
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* object, size_t count) noexcept
    {
        if (count == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            MapObjectBlocks<sizeof(T)>::give(object);
        else
            std::allocator<T>().deallocate(object, count);
    }

    template<typename U>
    bool operator==(const MapObjectAllocator<U>&) const noexcept
    {
        return true;
    }
};
