// A thing's remembered look-up of its type in `g_things`: the pointer is reused while the catalogue keeps
// the generation it was taken in, and looked up again after any reload. Failed look-ups are not kept, so
// they are asked (and logged) each time as before. Owned by value by the thing; the owner calls reset()
// when its id changes (logic thread). get() may also run on the draw threads while the logic thread waits:
// they all store the same pointer for the same generation, and the atomics keep that free of data races.
#pragma once

#include <atomic>
#include <cstdint>

#include "client/things/thing_type_manager.h"

class ThingTypeCache
{
public:
    ThingTypeCache() = default;
    ThingTypeCache(const ThingTypeCache& other) { copyFrom(other); }
    ThingTypeCache& operator=(const ThingTypeCache& other)
    {
        copyFrom(other);
        return *this;
    }

    ThingType* get(uint16_t id, ThingCategory category) const
    {
        if (m_generation.load(std::memory_order_acquire) == g_things.getGeneration())
            return m_type.load(std::memory_order_relaxed);
        return lookUp(id, category);
    }

    void reset() { m_generation.store(NoGeneration, std::memory_order_relaxed); }

private:
    static constexpr uint32_t NoGeneration = 0;

    // Out of line, so that the hit above stays a leaf.
    ThingType* lookUp(uint16_t id, ThingCategory category) const;

    void copyFrom(const ThingTypeCache& other)
    {
        const uint32_t generation = other.m_generation.load(std::memory_order_acquire);
        m_type.store(other.m_type.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_generation.store(generation, std::memory_order_release);
    }

    mutable std::atomic<ThingType*> m_type{nullptr};
    mutable std::atomic<uint32_t> m_generation{NoGeneration};
};
