#include "core/random.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace stdext {

namespace {

std::mt19937 makeSeededGenerator()
{
    std::random_device device;
    std::array<std::random_device::result_type, 8> entropy;
    std::generate(entropy.begin(), entropy.end(), std::ref(device));
    std::seed_seq sequence(entropy.begin(), entropy.end());
    return std::mt19937(sequence);
}

} // namespace

std::mt19937& random_generator()
{
    thread_local std::mt19937 generator = makeSeededGenerator();
    return generator;
}

int32_t random_range(int32_t a, int32_t b)
{
    std::mt19937& generator = random_generator();
    const auto lo = static_cast<uint32_t>(std::min(a, b));
    const auto hi = static_cast<uint32_t>(std::max(a, b));
    const uint32_t span = hi - lo;
    if (span == UINT32_MAX)
        return static_cast<int32_t>(lo + static_cast<uint32_t>(generator()));

    // Multiply-and-shift with rejection of the few low products that would bias the result.
    const uint32_t n = span + 1;
    uint64_t m = uint64_t{static_cast<uint32_t>(generator())} * n;
    if (static_cast<uint32_t>(m) < n) {
        const uint32_t threshold = static_cast<uint32_t>(-n) % n;
        while (static_cast<uint32_t>(m) < threshold)
            m = uint64_t{static_cast<uint32_t>(generator())} * n;
    }
    return static_cast<int32_t>(lo + static_cast<uint32_t>(m >> 32));
}

float random_rangef(float a, float b)
{
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    const uint32_t u = static_cast<uint32_t>(random_generator()()) >> 8;
    // Double keeps hi - lo finite for any pair of finite floats.
    const auto value = static_cast<float>(
        static_cast<double>(lo) + u * 0x1p-24 * (static_cast<double>(hi) - static_cast<double>(lo)));
    // Rounding to float can land on hi when the bounds are close; the range stays half-open.
    if (value >= hi && lo < hi)
        return std::nextafter(hi, lo);
    return value;
}

} // namespace stdext
