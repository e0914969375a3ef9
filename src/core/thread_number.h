// Small per-thread numbers: each thread draws one on first use and keeps it for its life. The dispatchers
// choose a posting buffer by it; the logger and the Lua calls recognise the logic loop's thread by it.
// Any thread may call.
#pragma once

#include <cstdint>

namespace stdext {

// 0 for the process's main thread, 1, 2, ... for the other threads in the order they first ask.
// Numbers are never reused.
int16_t threadNumber();

} // namespace stdext

// The main thread's number (always 0), recorded during static initialisation.
extern const int16_t g_mainThreadNumber;
