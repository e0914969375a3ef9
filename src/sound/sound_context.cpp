/*
 * Process-wide counters. next hands out 1, 2, 3 and so on, so 0 is never issued and can mean "no
 * context". Relaxed ordering is enough for logic-thread use.
 */
#include "sound/sound_context.h"

#include <atomic>

namespace {

std::atomic<uint64_t> g_currentSoundContext{0};
std::atomic<uint64_t> g_lastSoundContext{0};

} // namespace

namespace soundcontext {

uint64_t current() { return g_currentSoundContext.load(std::memory_order_relaxed); }

void setCurrent(uint64_t number) { g_currentSoundContext.store(number, std::memory_order_relaxed); }

uint64_t next() { return g_lastSoundContext.fetch_add(1, std::memory_order_relaxed) + 1; }

} // namespace soundcontext
