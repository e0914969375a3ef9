// Draws one thing of the game world into a widget: through a square frame buffer at least one sprite wide,
// scaled into the widget's padding rect, so things larger than a sprite keep their whole extent.
#pragma once

#include <cstdint>

#include "core/rect.h"

class Thing;

namespace widgetdraw {

// The square's edge: the sprite size, or the thing's exact size when larger.
int thingFrameSize(Thing& thing, int xPattern, int yPattern, int zPattern, int animationPhase);
// Draw preparation of the foreground-UI pool. `flip` as the pool's frame buffer flips.
void drawThingInRect(Thing& thing, int frameSize, const Rect& dest, uint8_t flip = 0);

} // namespace widgetdraw
