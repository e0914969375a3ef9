// Random numbers from one Mersenne Twister per thread, seeded from the platform's random device on the
// thread's first use. Threads never share a sequence, so no lock is needed.
#pragma once

#include <cstdint>
#include <random>

namespace stdext {

// The calling thread's generator.
std::mt19937& random_generator();

// A uniform integer between the two bounds, both included; the bounds may come in either order.
int32_t random_range(int32_t a, int32_t b);

// A float in [smaller, larger) of the two bounds; equal bounds give that bound.
float random_rangef(float a, float b);

} // namespace stdext
