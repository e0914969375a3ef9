// Minimap::draw: the blocks around the camera, one textured square per block.
#include <cmath>
#include <mutex>

#include "client/map/minimap.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/scoped_clip_rect.h"

namespace {

constexpr int BlockSize = MinimapBlock::Size;
// Block origins are tile coordinates: a block whose first tile lies outside them holds nothing.
constexpr int HighestBlockOrigin = 65535;

bool isBlockOrigin(int coordinate) { return coordinate >= 0 && coordinate <= HighestBlockOrigin; }

} // namespace

void Minimap::draw(const Rect& rect, const Position& camera, float scale, const Color& color)
{
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    ScopedClipRect clip(*pool, rect);
    g_drawPool.addFilledRect(rect, color);

    const float blockPixels = BlockSize * scale;
    if (!(blockPixels > 1.0f))
        return;

    const int width = rect.width();
    const int height = rect.height();
    const int tilesAcross = stdext::clampedCast<int>(width / scale);
    const int tilesDown = stdext::clampedCast<int>(std::ceil(height / scale));

    if (camera.x < 0 || camera.x >= 65535 || camera.y < 0 || camera.y >= 65535 ||
        camera.z > g_gameConfig.getMapMaxZ())
        return;

    const int firstColumn = camera.x - (tilesAcross - 1) / 2;
    const int firstRow = camera.y - (tilesDown - 1) / 2;
    const int offsetX = firstColumn % BlockSize;
    const int offsetY = firstRow % BlockSize;
    const int firstBlockX = firstColumn - offsetX;
    const int firstBlockY = firstRow - offsetY;

    const int firstScreenX = rect.left() -
        stdext::clampedCast<int>((stdext::clampedCast<int>(tilesAcross * scale) - width) * 0.5) -
        stdext::clampedCast<int>(offsetX * scale);
    const int firstScreenY = rect.top() -
        stdext::clampedCast<int>((stdext::clampedCast<int>(tilesDown * scale) - height) * 0.5) -
        stdext::clampedCast<int>(offsetY * scale);
    const int squareSize = stdext::clampedCast<int>(blockPixels);
    const Rect source(0, 0, BlockSize, BlockSize);

    int blockY = firstBlockY;
    for (int screenY = firstScreenY; screenY < rect.bottom();
         screenY = stdext::clampedCast<int>(screenY + blockPixels), blockY += BlockSize) {
        if (!isBlockOrigin(blockY) || firstScreenX >= rect.right())
            continue;
        int blockX = firstBlockX;
        for (int screenX = firstScreenX; screenX < rect.right();
             screenX = stdext::clampedCast<int>(screenX + blockPixels), blockX += BlockSize) {
            if (!isBlockOrigin(blockX))
                continue;
            MinimapBlockPtr block;
            {
                std::lock_guard guard(m_lock);
                block = findBlock(Position(blockX, blockY, camera.z));
            }
            if (!block)
                continue;
            block->update();
            if (const TexturePtr& texture = block->getTexture()) {
                const Rect dest(Point(screenX, screenY),
                                Point(screenX + squareSize - 1, screenY + squareSize - 1));
                g_drawPool.addTexturedRect(dest, texture, source);
            }
        }
    }
}
