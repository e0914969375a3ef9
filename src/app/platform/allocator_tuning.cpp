#include "app/platform/allocator_tuning.h"

#include <malloc.h>

namespace {

// Larger allocations (decoded images, big textures) are mapped on their own and unmapped when freed.
constexpr int MmapThresholdBytes = 4 * 1024 * 1024;
// Free memory at the top of the heap kept for reuse: room for several frames' scene memory.
constexpr int TrimThresholdBytes = 32 * 1024 * 1024;

} // namespace

void keepFrameMemoryForReuse()
{
    // Setting either threshold also stops the allocator from moving them by itself.
    mallopt(M_MMAP_THRESHOLD, MmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, TrimThresholdBytes);
}

void returnFreeMemoryToSystem() { malloc_trim(0); }
