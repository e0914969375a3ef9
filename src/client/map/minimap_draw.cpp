// Minimap::draw: the blocks around the camera, one textured square per block, looked up only where their
// squares can show.
#include <algorithm>
#include <cmath>
#include <cstdint>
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
// A step this long leaves any int coordinate behind, so longer ones need not be told apart.
constexpr double LongestStep = static_cast<double>(int64_t{1} << 40);

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return q * b < a ? q + 1 : q;
}

// A square's edge past this lies far off any target; cut there, its edges stay ints when the pool adds one.
constexpr int64_t FarthestEdge = int64_t{1} << 30;

int screenEdge(int64_t pixel) { return static_cast<int>(std::clamp(pixel, -FarthestEdge, FarthestEdge)); }

// The screen positions of the squares along one axis: square 0 at `first`, each next one a block length
// further with the sum truncated toward zero. A fractional length thus steps one pixel further while the sum
// stays below zero; the lengths of the widget's zooms are whole and step evenly.
class SquareSteps
{
public:
    SquareSteps(int64_t first, double length)
        : m_first(first), m_long(static_cast<int64_t>(std::ceil(std::min(length, LongestStep)))),
          m_short(static_cast<int64_t>(std::floor(std::min(length, LongestStep))))
    {
        // A whole x plus the length is at least zero once x >= -floor(length).
        m_turn = m_long == m_short ? 0 : std::max<int64_t>(0, ceilDiv(-m_short - m_first, m_long));
    }

    // The side of a square: the length truncated.
    int64_t side() const { return m_short; }

    int64_t at(int64_t square) const
    {
        if (square <= m_turn)
            return m_first + square * m_long;
        return turnPosition() + (square - m_turn) * m_short;
    }

    // The first square (from 0) that starts at or after the pixel.
    int64_t firstFrom(int64_t pixel) const
    {
        const int64_t turn = turnPosition();
        if (pixel <= turn)
            return std::max<int64_t>(0, ceilDiv(pixel - m_first, m_long));
        return m_turn + ceilDiv(pixel - turn, m_short);
    }

    // The last square that starts at or before the pixel; negative when none does.
    int64_t lastUpTo(int64_t pixel) const
    {
        const int64_t turn = turnPosition();
        if (pixel < turn)
            return floorDiv(pixel - m_first, m_long);
        return m_turn + floorDiv(pixel - turn, m_short);
    }

private:
    int64_t turnPosition() const { return m_first + m_turn * m_long; }

    int64_t m_first;
    int64_t m_long;
    int64_t m_short;
    int64_t m_turn; // the first square from which steps are truncated down
};

// The squares along one axis (first..last, none when last < first) that reach the pixels low..high and hold
// a block origin; square i holds the block at firstBlock + i x 64.
struct SquareSpan
{
    int64_t first;
    int64_t last;
};

SquareSpan visibleSquares(const SquareSteps& steps, int64_t firstBlock, int64_t low, int64_t high)
{
    const int64_t first =
        std::max({steps.firstFrom(low - steps.side() + 1), ceilDiv(-firstBlock, BlockSize), int64_t{0}});
    const int64_t last = std::min(steps.lastUpTo(high), floorDiv(HighestBlockOrigin - firstBlock, BlockSize));
    return {first, last};
}

} // namespace

size_t Minimap::draw(const Rect& rect, const Position& camera, float scale, const Color& color)
{
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        return 0;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return 0;
    ScopedClipRect clip(*pool, rect);
    if (clip.isHidden())
        return 0;
    g_drawPool.addFilledRect(rect, color);

    const float blockPixels = BlockSize * scale;
    if (!(blockPixels > 1.0f))
        return 0;

    const int64_t width = int64_t{rect.right()} - rect.left() + 1;
    const int64_t height = int64_t{rect.bottom()} - rect.top() + 1;
    const int tilesAcross = stdext::clampedCast<int>(static_cast<float>(width) / scale);
    const int tilesDown = stdext::clampedCast<int>(std::ceil(static_cast<float>(height) / scale));

    if (camera.x < 0 || camera.x >= 65535 || camera.y < 0 || camera.y >= 65535 ||
        camera.z > g_gameConfig.getMapMaxZ())
        return 0;

    const int firstColumn = camera.x - (tilesAcross - 1) / 2;
    const int firstRow = camera.y - (tilesDown - 1) / 2;
    const int offsetX = firstColumn % BlockSize;
    const int offsetY = firstRow % BlockSize;
    const int firstBlockX = firstColumn - offsetX;
    const int firstBlockY = firstRow - offsetY;

    const int64_t firstScreenX = rect.left() -
        int64_t{stdext::clampedCast<int>((stdext::clampedCast<int>(tilesAcross * scale) - width) * 0.5)} -
        stdext::clampedCast<int>(offsetX * scale);
    const int64_t firstScreenY = rect.top() -
        int64_t{stdext::clampedCast<int>((stdext::clampedCast<int>(tilesDown * scale) - height) * 0.5)} -
        stdext::clampedCast<int>(offsetY * scale);
    const SquareSteps columns(firstScreenX, blockPixels);
    const SquareSteps rows(firstScreenY, blockPixels);
    // Squares start left of the rect's last column and above its last row.
    const Rect& visible = clip.getVisibleArea();
    const SquareSpan columnSpan = visibleSquares(columns, firstBlockX, visible.left(),
                                                 std::min<int64_t>(visible.right(), int64_t{rect.right()} - 1));
    const SquareSpan rowSpan = visibleSquares(rows, firstBlockY, visible.top(),
                                              std::min<int64_t>(visible.bottom(), int64_t{rect.bottom()} - 1));
    const Rect source(0, 0, BlockSize, BlockSize);

    size_t visited = 0;
    for (int64_t row = rowSpan.first; row <= rowSpan.last; ++row) {
        const auto blockY = static_cast<int>(firstBlockY + row * BlockSize);
        const int64_t screenY = rows.at(row);
        for (int64_t column = columnSpan.first; column <= columnSpan.last; ++column) {
            const auto blockX = static_cast<int>(firstBlockX + column * BlockSize);
            ++visited;
            MinimapBlockPtr block;
            {
                std::lock_guard guard(m_lock);
                block = findBlock(Position(blockX, blockY, camera.z));
            }
            if (!block)
                continue;
            block->update();
            if (const TexturePtr& texture = block->getTexture()) {
                const int64_t screenX = columns.at(column);
                const Rect dest(Point(screenEdge(screenX), screenEdge(screenY)),
                                Point(screenEdge(screenX + columns.side() - 1), screenEdge(screenY + rows.side() - 1)));
                g_drawPool.addTexturedRect(dest, texture, source);
            }
        }
    }
    return visited;
}
