// The game world's map (`g_map`): for now what the map objects call on it, its central position and the
// removal of a thing; tiles, floors, creatures and missiles come with the map itself. Logic thread only.
#pragma once

#include "client/map/thing.h"
#include "client/world/position.h"

class Map
{
public:
    void setCentralPosition(const Position& position) { m_centralPosition = position; }
    const Position& getCentralPosition() const { return m_centralPosition; }

    // Takes the thing off the map; false when the map does not hold it (a map without tiles holds none).
    bool removeThing(const ThingPtr& thing);

private:
    Position m_centralPosition;
};

extern Map g_map;
