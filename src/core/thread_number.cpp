#include "core/thread_number.h"

#include <atomic>
#include <cstdint>

#include <unistd.h>

namespace {

// How many numbers other threads drew; wide enough never to wrap in the life of a process.
constinit std::atomic<uint64_t> s_drawn{0};

bool isMainThread() { return gettid() == getpid(); }

} // namespace

namespace stdext {

int16_t threadNumberForDraw(uint64_t draw)
{
    // 0 is the main thread's and negative numbers mean "not assigned" to the logger and the Lua thread
    // check, so other threads go round 1..32767.
    constexpr uint64_t Numbers = INT16_MAX;
    return static_cast<int16_t>(1 + draw % Numbers);
}

constinit thread_local int16_t detail::t_threadNumber = -1;

int16_t detail::drawThreadNumber()
{
    // 0 belongs to the main thread whenever it asks, so a thread that happens to ask before the main
    // thread (a pool worker started during static initialisation) cannot take it.
    t_threadNumber = isMainThread() ? 0 : threadNumberForDraw(s_drawn.fetch_add(1, std::memory_order_relaxed));
    return t_threadNumber;
}

} // namespace stdext

// Whatever the order of static initialisation across files, a read before this runs sees the zero it is
// about to be given.
const int16_t g_mainThreadNumber = stdext::threadNumber();
