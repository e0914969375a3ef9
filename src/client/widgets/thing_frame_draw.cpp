/*
 * Draws a thing into a widget in two steps: it renders the thing into a square off-screen frame
 * buffer whose edge comes from thingFrameSize, then the current pool places that buffer into the
 * destination rect. The caller computes the frame size first and passes it to drawThingInRect.
 */
#include "client/widgets/thing_frame_draw.h"

#include <algorithm>

#include "client/map/thing.h"
#include "client/world/game_config.h"
#include "graphics/draw_pool_manager.h"

namespace widgetdraw {

int thingFrameSize(Thing& thing, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    ThingType* type = thing.getThingType();
    if (!type)
        return spriteSize;
    // The exact size is taken for layer 0 at the given patterns and phase; the max keeps the
    // square at least one sprite wide.
    return std::max(spriteSize, type->getExactSize(0, xPattern, yPattern, zPattern, animationPhase));
}

void drawThingInRect(Thing& thing, int frameSize, const Rect& dest, uint8_t flip)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    // Without a current pool, nothing is drawn and no frame buffer is bound.
    if (!pool)
        return;
    const int spriteSize = g_gameConfig.getSpriteSize();
    pool->bindFrameBuffer(Size(frameSize, frameSize), Color::white);
    const Point displacement = thing.getDisplacement();
    // The thing's origin sits frameSize − spriteSize in from the buffer's top-left, plus its
    // displacement: a 64 frame with 32 sprites gives (32, 32) plus the displacement.
    thing.draw(Point(frameSize - spriteSize + displacement.x, frameSize - spriteSize + displacement.y), true, nullptr);
    // Everything drawn since the bind lands in the buffer, which the release puts into dest with
    // the given flip, so the two calls must pair.
    pool->releaseFrameBuffer(dest, flip);
}

} // namespace widgetdraw
