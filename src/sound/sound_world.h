// What the sound manager reads of the game world: the local player's position as a listener and the items
// on a map tile. The default reads the game's local player and the map; tests and benchmarks hand the
// manager a small world of their own. Logic thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/world/position.h"

class SoundWorld
{
public:
    virtual ~SoundWorld() = default;

    // The local player's sound position (its newest pre-walk position while pre-walking); none without a
    // local player. The position may be invalid.
    virtual std::optional<Position> listenerPosition() const = 0;
    // Replaces `ids` with the ids of the tile's items, in stack order; false (ids empty) when the map has no
    // tile there.
    virtual bool itemIds(const Position& position, std::vector<uint32_t>& ids) const = 0;
    // How far from the listener, in tiles on each axis, a tile can exist on the listener's floor.
    virtual int64_t tileReach() const = 0;
};

using SoundWorldPtr = std::shared_ptr<SoundWorld>;

// The game's local player and the map.
SoundWorldPtr makeGameSoundWorld();
