// Pixels as draw tests read them back (RGBA bytes), and the plain colours they paint with.
#pragma once

#include <array>
#include <cstdint>

using Pixel = std::array<uint8_t, 4>;

constexpr Pixel Red{255, 0, 0, 255};
constexpr Pixel Green{0, 255, 0, 255};
constexpr Pixel Blue{0, 0, 255, 255};
constexpr Pixel White{255, 255, 255, 255};
