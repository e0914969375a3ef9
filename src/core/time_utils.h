// Clocks, sleeping and dates. The steady readings count from the program's start instant, taken during
// static initialisation. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace stdext {

// Wall-clock seconds since the Unix epoch.
int64_t time();
// Steady-clock microseconds and milliseconds since program start; they never decrease.
int64_t micros();
int64_t millis();

// Sleep until now + the given span; zero or negative does not wait, huge spans saturate.
void microsleep(int64_t us);
void millisleep(int64_t ms);

// The current local time through strftime; throws string_error "Failed to format date-time string"
// when the result would be empty or longer than 127 characters.
std::string date_time_string(const char* pattern = "%b %d %Y %H:%M:%S");

} // namespace stdext
