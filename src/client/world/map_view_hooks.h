// What the map tells the views that show it. The map view implements it; the map holds its views as
// shared pointers to this interface. Called on the logic thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/things/thing_type_values.h"
#include "client/world/position.h"

class Thing;
class Tile;
class Creature;

// How a tile changed, as the map reports it to its views.
enum class TileUpdate : uint8_t
{
    Added = 0,
    Removed = 1,
    Cleaned = 2,
};

class MapViewHooks
{
public:
    virtual ~MapViewHooks() = default;

    // A thing was added to or removed from the tile at the position, or the tile was cleaned (no thing).
    virtual void onTileUpdate(const Position& position, const std::shared_ptr<Thing>& thing, TileUpdate operation) = 0;
    // Tiles with a text or timer are drawn over the map.
    virtual void addForegroundTile(const std::shared_ptr<Tile>& tile) = 0;
    virtual void removeForegroundTile(const std::shared_ptr<Tile>& tile) = 0;
    virtual void onGlobalLightChange(const Light& light) = 0;
    // Recompute the visible tiles around the (new) centre.
    virtual void requestRefresh() = 0;
    // Repaint at the next frame.
    virtual void markRefresh() = 0;
    // None stops following.
    virtual void followCreature(const std::shared_ptr<Creature>& creature) = 0;
    virtual void onKeyboardModifiers(int modifiers) = 0;
    // The map shader of that name (none for an empty or unknown name), the old one fading out and the new
    // one in over the times in seconds.
    virtual void setShader(const std::string& name, float fadeIn, float fadeOut) = 0;
};

using MapViewHooksPtr = std::shared_ptr<MapViewHooks>;
