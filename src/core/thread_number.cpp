#include "core/thread_number.h"

#include <atomic>

#include <unistd.h>

namespace {

// The last number handed out. 0 belongs to the main thread whenever it asks, so a thread that happens
// to ask before the main thread (a pool worker started during static initialisation) cannot take it.
constinit std::atomic<int16_t> s_lastNumber{0};

bool isMainThread() { return gettid() == getpid(); }

} // namespace

namespace stdext {

int16_t threadNumber()
{
    thread_local int16_t number = -1;
    if (number == -1)
        number = isMainThread() ? 0 : static_cast<int16_t>(s_lastNumber.fetch_add(1, std::memory_order_relaxed) + 1);
    return number;
}

} // namespace stdext

// Whatever the order of static initialisation across files, a read before this runs sees the zero it is
// about to be given.
const int16_t g_mainThreadNumber = stdext::threadNumber();
