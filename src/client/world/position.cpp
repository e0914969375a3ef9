/*
 * Implements the position arithmetic. Distance and angle are worked out in doubles, and the
 * direction is one of eight 45-degree sectors of that angle. Floor moves check the result before
 * writing it, against the game configuration's highest floor read at each call. The covered moves
 * also shift x and y by the floor count and check them against 0 to 65535 in 64 bits.
 */
#include "client/world/position.h"

#include <cmath>

#include "client/world/game_config.h"

namespace {

// 2*pi rounded to single precision: angles below zero are lifted by exactly this.
constexpr double FullTurn = 6.2831854820251465;
// The upper bound for a shifted coordinate; 65535 itself passes this check.
constexpr uint32_t MaxCoordinate = 65535;

bool floorInRange(int z)
{
    return z >= 0 && z <= g_gameConfig.getMapMaxZ();
}

// Wide enough that a step from the largest or smallest 32-bit coordinate cannot overflow; the same bounds as
// taking the 32-bit result as unsigned (a negative one fails).
bool coordinateInRange(int64_t coordinate)
{
    return coordinate >= 0 && coordinate <= MaxCoordinate;
}

} // namespace

bool Position::isValid() const
{
    return isValidFor(g_gameConfig.getMapMaxZ());
}

double Position::distance(const Position& other) const
{
    // The differences are taken in double, so coordinates far apart cannot overflow 32 bits.
    const double dx = static_cast<double>(other.x) - x;
    const double dy = static_cast<double>(other.y) - y;
    return std::sqrt(dy * dy + dx * dx);
}

double Position::getAngleFromPos(const Position& other) const
{
    if (x == other.x && y == other.y)
        return -1;
    // y is subtracted the other way round because y grows south: a square one north of this one
    // gives atan2(1, 0) = pi/2.
    double angle = std::atan2(static_cast<double>(y) - other.y, static_cast<double>(other.x) - x);
    if (angle < 0)
        angle += FullTurn;
    return angle;
}

Vtr::Direction Position::getDirectionFromPos(const Position& other) const
{
    const float degreesPerRadian = 180.0f / std::acos(-1.0f);
    const double degrees = getAngleFromPos(other) * degreesPerRadian;
    // Takes 180 / pi from acos(-1). A square one north and one east of this one gives atan2(1, 1)
    // = pi/4, which is 45 degrees and NorthEast.
    if (degrees >= 337.5 || degrees < 22.5)
        return Vtr::East;
    if (degrees >= 22.5 && degrees < 67.5)
        return Vtr::NorthEast;
    if (degrees >= 67.5 && degrees < 112.5)
        return Vtr::North;
    if (degrees >= 112.5 && degrees < 157.5)
        return Vtr::NorthWest;
    if (degrees >= 157.5 && degrees < 202.5)
        return Vtr::West;
    if (degrees >= 202.5 && degrees < 247.5)
        return Vtr::SouthWest;
    if (degrees >= 247.5 && degrees < 292.5)
        return Vtr::South;
    if (degrees >= 292.5 && degrees < 337.5)
        return Vtr::SouthEast;
    return Vtr::InvalidDirection;
}

bool Position::up(int8_t n)
{
    // With z = 0 and n = 1 the result is -1, which fails the floor check and leaves z unchanged.
    const int8_t newZ = static_cast<int8_t>(z - n);
    if (!floorInRange(newZ))
        return false;
    z = static_cast<uint8_t>(newZ);
    return true;
}

bool Position::coveredUp(int8_t n)
{
    // For example, (100, 100, 7) with n = 1 becomes (101, 101, 6), and coveredDown from the same
    // position gives (99, 99, 8).
    const int64_t newX = int64_t{x} + n;
    const int64_t newY = int64_t{y} + n;
    const int newZ = z - n;
    if (!coordinateInRange(newX) || !coordinateInRange(newY))
        return false;
    if (!floorInRange(newZ))
        return false;
    x = static_cast<int32_t>(newX);
    y = static_cast<int32_t>(newY);
    z = static_cast<uint8_t>(newZ);
    return true;
}

bool Position::coveredDown(int8_t n)
{
    const int64_t newX = int64_t{x} - n;
    const int64_t newY = int64_t{y} - n;
    const int8_t newZ = static_cast<int8_t>(z + n);
    if (!coordinateInRange(newX) || !coordinateInRange(newY))
        return false;
    if (!floorInRange(newZ))
        return false;
    x = static_cast<int32_t>(newX);
    y = static_cast<int32_t>(newY);
    z = static_cast<uint8_t>(newZ);
    return true;
}

std::string Position::toString() const
{
    // to_string promotes z to int, so it prints as digits rather than as a character.
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

Position Position::translatedToDirection(Vtr::Direction direction) const
{
    Position next = *this;
    switch (direction) {
    case Vtr::North: --next.y; break;
    case Vtr::East: ++next.x; break;
    case Vtr::South: ++next.y; break;
    case Vtr::West: --next.x; break;
    case Vtr::NorthEast: ++next.x, --next.y; break;
    case Vtr::SouthEast: ++next.x, ++next.y; break;
    case Vtr::SouthWest: --next.x, ++next.y; break;
    case Vtr::NorthWest: --next.x, --next.y; break;
    default: break;
    }
    return next;
}
