// What an appearance's numbers are held to where they are read: the appearances format carries them as 32-bit
// unsigned fields, while a thing type keeps them in 8 or 16 bits, as it does those of a dat file. Values past
// their bound are clamped to it; counts past theirs refuse the appearance, as no shape they could be cut to
// matches the sprite ids that follow them. Constants and a pure function: any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace appearance_bounds {

// The dat's unsigned 16-bit displacement: x and y each 0 to 65535.
constexpr uint32_t MaxShift = 65535;
// Elevation, light intensity and light colour: 8 bits in the type, as the dat reader keeps them.
constexpr uint32_t MaxByte = 255;
// A phase's minimum and maximum milliseconds: 16 bits in the animator, as the dat reader keeps them.
constexpr uint32_t MaxDuration = 65535;
// Pattern x, y and z, layers, and the phases of a frame group and of all of them: 8 bits in the type.
constexpr uint32_t MaxCount = 255;

constexpr uint32_t clamped(uint32_t value, uint32_t bound) { return std::min(value, bound); }

} // namespace appearance_bounds
