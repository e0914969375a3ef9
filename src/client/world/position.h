// One square of the game world: x grows east, y south, z down (floor 0 is the highest). A plain value,
// copied freely on any thread. The highest floor is the game configuration's "max-z".
#pragma once

#include <cstdint>
#include <string>

#include "client/world/game_enums.h"

class Position
{
public:
    Position() = default;
    Position(int32_t x, int32_t y, uint8_t z) : x(x), y(y), z(z) {}

    bool isValid() const;
    // isValid against a given highest floor: inline, for callers that ask on every map change.
    bool isValidFor(int maxZ) const
    {
        // A negative coordinate is a large unsigned one.
        return static_cast<uint32_t>(x) < 65535 && static_cast<uint32_t>(y) < 65535 && z <= maxZ;
    }
    // Euclidean distance in the x/y plane; floors are ignored.
    double distance(const Position& other) const;
    // Radians in [0, 2*pi), east 0 and north pi/2; -1 for the same x and y.
    double getAngleFromPos(const Position& other) const;
    Vtr::Direction getDirectionFromPos(const Position& other) const;
    // The neighbouring square in the direction (north y - 1, east x + 1, ...); itself for an invalid one.
    Position translatedToDirection(Vtr::Direction direction) const;

    // Each changes the position only when it succeeds.
    bool up(int8_t n = 1);
    bool coveredUp(int8_t n = 1);
    bool coveredDown(int8_t n = 1);

    // "x,y,z"
    std::string toString() const;
    // The key of the path searches' hash sets.
    uint64_t hash() const { return ((static_cast<uint64_t>(x) * 8192) + static_cast<uint64_t>(y)) * 16 + z; }

    bool operator==(const Position& other) const = default;

    int32_t x{65535};
    int32_t y{65535};
    uint8_t z{255};
};

struct PositionHasher
{
    size_t operator()(const Position& position) const { return static_cast<size_t>(position.hash()); }
};
