// Small per-thread numbers: each thread draws one on first use and keeps it for its life. The dispatchers
// choose a posting buffer by it; the logger and the Lua calls recognise the logic loop's thread by it.
// Any thread may call.
#pragma once

#include <cstdint>

namespace stdext {

namespace detail {
// The calling thread's number once drawn, -1 before: read inline by threadNumber, which the Lua thread check
// calls on every call-out.
extern constinit thread_local int16_t t_threadNumber;
int16_t drawThreadNumber();
} // namespace detail

// 0 for the process's main thread, 1, 2, ... for the other threads in the order they first ask. Only a
// process that starts more than 32,767 threads sees numbers again: they go round 1..32767, never 0 and
// never negative (the "not assigned" of the logic-thread checks).
inline int16_t threadNumber()
{
    const int16_t number = detail::t_threadNumber;
    return number != -1 ? number : detail::drawThreadNumber();
}

// The number that the draw-th thread other than the main thread receives (draws count from 0).
int16_t threadNumberForDraw(uint64_t draw);

} // namespace stdext

// The main thread's number (always 0), recorded during static initialisation.
extern const int16_t g_mainThreadNumber;
