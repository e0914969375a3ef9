// A game world for the sound manager without a map: a listener position, the item ids of each tile and how
// far tiles reach. Tests and benchmarks only.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "sound/sound_world.h"

class FakeSoundWorld : public SoundWorld
{
public:
    std::optional<Position> listenerPosition() const override { return listener; }
    bool itemIds(const Position& position, std::vector<uint32_t>& ids) const override
    {
        ids.clear();
        const auto it = tiles.find(position);
        if (it == tiles.end())
            return false;
        ids = it->second;
        return true;
    }
    int64_t tileReach() const override { return reach; }

    std::optional<Position> listener;
    std::unordered_map<Position, std::vector<uint32_t>, PositionHasher> tiles;
    int64_t reach = 1000;
};
