// The values of the map's path searches: the result codes, the flags of findPath, the record the
// asynchronous search hands back and the entries of the flood that findEveryPath returns. Plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/world/game_enums.h"
#include "client/world/position.h"

namespace Vtr {

enum PathFindResult : uint8_t {
    PathFindOk = 0,
    PathFindSamePosition = 1,
    PathFindImpossible = 2,
    PathFindTooFar = 3,
    PathFindNoWay = 4,
};

} // namespace Vtr

enum PathFindFlag : uint32_t
{
    PathFindAllowUnseen = 1,
    PathFindAllowCreatures = 2,
    PathFindAllowNotPathable = 4,
    PathFindAllowNotWalkable = 8,
    PathFindIgnoreCreatures = 16,
};

// What the asynchronous search answers; shared between the worker that fills it and the callback.
struct PathFindResult
{
    Vtr::PathFindResult status{Vtr::PathFindNoWay};
    std::vector<Vtr::Direction> path;
    uint32_t complexity{0};
    Position start;
    Position destination;
};
using PathFindResultPtr = std::shared_ptr<PathFindResult>;

// One square reached by findEveryPath: the square it was reached from ("" for the start), the direction
// of that step (-1 for the start), the steps from the start and the cost, truncated.
struct EveryPathEntry
{
    std::string predecessor;
    int direction{-1};
    int steps{0};
    int cost{0};

    bool operator==(const EveryPathEntry&) const = default;
};
