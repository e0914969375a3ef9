/*
 * Refills the cache on a miss, keeping only found types, stamped with the generation read before
 * the look-up.
 */
#include "client/things/thing_type_cache.h"

ThingType* ThingTypeCache::lookUp(uint16_t id, ThingCategory category) const
{
    const uint32_t generation = g_things.getGeneration();
    ThingType* type = g_things.getRawThingType(id, category);
    if (type) {
        m_type.store(type, std::memory_order_relaxed);
        // Release after the pointer store, so a get() that sees this generation also sees its
        // pointer.
        m_generation.store(generation, std::memory_order_release);
    }
    return type;
}
