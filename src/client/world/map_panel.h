// What the client asks of the game interface's map widget, the one with the id "gameMapPanel": the map
// view's widget implements it next to UIWidget, and the client finds it in the widget tree. Held by shared
// pointer (the client keeps the one it found). The draw calls come from the pool preparations of a frame,
// which run on several threads at once; the rest from the logic thread.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/draw_pool_type.h"

class MapPanel
{
public:
    virtual ~MapPanel() = default;

    // The widget was destroyed: the client lets go of it.
    virtual bool isDestroyed() const = 0;
    // Draws the map's share of one draw pool.
    virtual void draw(DrawPoolType type) = 0;
    // Passes the widget's rectangle to its map view.
    virtual void updateMapRect() = 0;
    // The map view prepares its visible tiles.
    virtual void preLoad() = 0;
    virtual bool isDrawingLights() const = 0;
    // Saves what the map pool shows, with the given margins around the map, as a PNG.
    virtual void doMapScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY) = 0;
    virtual void setDrawViewportEdge(bool enabled) = 0;
    virtual bool isDrawingViewportEdge() const = 0;
};
