// The minimap and satellite draws within the clip already set on the pool (a clipping parent's): blocks are
// looked up, and chunks read, only where they can show, and what shows is what the whole draw would show.
#include <cmath>
#include <limits>

#include "core/clamped_cast.h"
#include "minimap_draw_fixture.h"

using ::testing::AllOf;
using ::testing::Ge;
using ::testing::IsEmpty;
using ::testing::Le;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

const Position Camera(32768, 32768, 7);
// Zoom -5: a block is two pixels square, the most blocks a view can hold.
constexpr float FarthestOut = 1.0f / 32;
// The largest side a script may give a widget.
constexpr int LargestSide = 1048576;

// A square `side` pixels wide centred on the point.
Rect squareAround(const Point& center, int side) { return {center.x - side / 2, center.y - side / 2, side, side}; }

// Tiles of varied colours in the blocks within `across` blocks left and right and `down` blocks up and down
// of the position's block.
void paintBlocksAround(const Position& center, int across, int down)
{
    const int firstX = (center.x / MinimapBlock::Size - across) * MinimapBlock::Size;
    const int firstY = (center.y / MinimapBlock::Size - down) * MinimapBlock::Size;
    for (int by = 0; by <= 2 * down; ++by) {
        for (int bx = 0; bx <= 2 * across; ++bx) {
            const Position origin(firstX + bx * MinimapBlock::Size, firstY + by * MinimapBlock::Size, center.z);
            const MinimapBlockPtr block = g_minimap.getBlock(origin);
            for (int y = 0; y < MinimapBlock::Size; ++y) {
                for (int x = 0; x < MinimapBlock::Size; ++x) {
                    const Position tile(origin.x + x, origin.y + y, center.z);
                    block->getTile(tile).color = static_cast<uint8_t>(1 + (tile.x * 7 + tile.y * 13) % 215);
                }
            }
            block->setNeedsRedraw(true);
        }
    }
}

} // namespace

TEST_F(MinimapDrawTest, LookupsFollowTheVisiblePartNotTheRect)
{
    // A visible span of 200 pixels holds 100 two-pixel squares, 101 when they do not line up with it.
    const auto squaresOf = [](int across, int down) {
        return AllOf(Ge(static_cast<size_t>(across * down)), Le(static_cast<size_t>((across + 1) * (down + 1))));
    };
    const Point center(400, 300);
    const Rect largest = squareAround(center, LargestSide);
    const struct
    {
        const char* what;
        Rect rect;
        Rect parentClip; // null: none
        bool rotated;
        ::testing::Matcher<size_t> lookups;
    } cases[] = {
        {"a 200-pixel minimap", squareAround(center, 200), Rect(), false, squaresOf(100, 100)},
        {"the largest minimap in a 200-pixel clipping parent", largest, squareAround(center, 200), false,
         squaresOf(100, 100)},
        {"the largest minimap in a parent clipping to the surface", largest, Rect(0, 0, SurfaceWidth, SurfaceHeight),
         false, squaresOf(SurfaceWidth / 2, SurfaceHeight / 2)},
        {"a 200-pixel minimap half out of its parent", squareAround(center, 200), Rect(400, 0, 400, 600), false,
         squaresOf(50, 100)},
        {"a minimap wholly outside its parent", squareAround(center, 200), Rect(0, 0, 100, 100), false,
         ::testing::Eq(size_t{0})},
        // The clip counts the target's pixels: under a rotation any block may turn into it.
        {"a rotated minimap in a small clipping parent", squareAround(center, 200), squareAround(center, 20), true,
         squaresOf(100, 100)},
    };
    for (const auto& c : cases) {
        DrawPool& pool = beginPool();
        if (c.rotated) {
            pool.pushTransformMatrix();
            pool.rotate(static_cast<float>(center.x), static_cast<float>(center.y), 0.5f);
        }
        pool.setClipRect(c.parentClip);
        const size_t lookups = g_minimap.draw(c.rect, Camera, FarthestOut, Color(0, 0, 255, 255));
        EXPECT_THAT(lookups, c.lookups) << c.what;
        EXPECT_EQ(pool.getCurrentState().clipRect, c.parentClip) << c.what << ": the clip is put back";
        if (lookups == 0) {
            EXPECT_THAT(drawn(pool), IsEmpty()) << c.what << ": not even the fill";
        }
        if (c.rotated)
            pool.popTransformMatrix();
    }
}

TEST_F(MinimapDrawTest, ExtremeScalesAndPlacesStayWithinTheBlockRange)
{
    paintBlocksAround(Camera, 1, 1);
    const Rect largestFarOff(-LargestSide, -LargestSide, LargestSide, LargestSide);
    const struct
    {
        const char* what;
        Rect rect;
        float scale;
        size_t squares; // looked up and drawn: every block in reach has tiles
    } cases[] = {
        // Zoom 20: a block is 2^26 pixels, so one square covers the view.
        {"the largest zoom", Rect(0, 0, 200, 200), std::ldexp(1.0f, 20), 1},
        {"the largest minimap at the largest zoom", squareAround(Point(400, 300), LargestSide), std::ldexp(1.0f, 20),
         1},
        {"a scale past any int", Rect(0, 0, 200, 200), 1e30f, 1},
        {"an infinite scale", Rect(0, 0, 200, 200), std::numeric_limits<float>::infinity(), 1},
        {"the largest minimap wholly left of and above the target", largestFarOff, FarthestOut, 0},
    };
    for (const auto& c : cases) {
        DrawPool& pool = beginPool();
        pool.setClipRect(Rect(0, 0, SurfaceWidth, SurfaceHeight));
        const size_t lookups = g_minimap.draw(c.rect, Camera, c.scale, Color::white);
        EXPECT_EQ(lookups, c.squares) << c.what;
        EXPECT_EQ(squares(pool).size(), c.squares) << c.what;
    }
}

TEST_F(MinimapDrawTest, ClippedSquaresAreTheWholeDrawsSquaresThatMeetTheClip)
{
    // Square lengths whole and fractional (a fractional one steps a pixel further left of x = 0), over a band
    // that starts left of the target, so squares lie on both sides of 0.
    paintBlocksAround(Camera, 30, 3);
    const Rect band(-300, 100, 900, 40);
    const float scales[] = {2.0f, 1.5f, 0.7f, 0.3f, 0.25f};
    const Rect clips[] = {Rect(0, 0, SurfaceWidth, SurfaceHeight), Rect(37, 105, 101, 20), Rect(-250, 90, 31, 100),
                          Rect(580, 130, 200, 200)};
    for (const float scale : scales) {
        const float length = MinimapBlock::Size * scale;
        DrawPool& pool = beginPool();
        g_minimap.draw(band, Camera, scale, Color::white);
        const std::vector<Rect> whole = squares(pool);
        ASSERT_THAT(whole, Not(IsEmpty())) << scale;

        // Each square of a row lies where truncating the sum of the one before and the length puts it.
        for (size_t i = 1; i < whole.size(); ++i) {
            EXPECT_EQ(whole[i].width(), stdext::clampedCast<int>(length)) << scale;
            if (whole[i].top() == whole[i - 1].top()) {
                EXPECT_EQ(whole[i].left(), stdext::clampedCast<int>(static_cast<float>(whole[i - 1].left()) + length))
                    << scale << " square " << i;
            }
        }
        EXPECT_LT(whole.front().left(), 0) << scale;
        EXPECT_GE(whole.back().right(), band.right() - 1) << scale;

        for (const Rect& clip : clips) {
            std::vector<Rect> expected;
            for (const Rect& square : whole) {
                if (square.intersects(clip.intersection(band)))
                    expected.push_back(square);
            }
            DrawPool& clipped = beginPool();
            clipped.setClipRect(clip);
            g_minimap.draw(band, Camera, scale, Color::white);
            EXPECT_EQ(squares(clipped), expected) << scale << " in " << clip.left() << "," << clip.top();
        }
    }

    // Squares start left of the rect's last column and above its last row: at scale 1 around a camera on a
    // block corner, a 129-pixel rect has squares at 0, 64 and 128 each way, and the last ones leave the
    // fill in the edge column and row, clipped to them or not.
    const Rect edges(0, 200, 129, 129);
    const std::vector<Rect> inner = {Rect(0, 200, 64, 64), Rect(64, 200, 64, 64), Rect(0, 264, 64, 64),
                                     Rect(64, 264, 64, 64)};
    const struct
    {
        Rect parentClip;
        std::vector<Rect> expected;
    } edgeCases[] = {
        {Rect(), inner},
        {edges, inner},
        {Rect(128, 200, 1, 129), {}},
        {Rect(0, 328, 129, 1), {}},
    };
    for (const auto& c : edgeCases) {
        DrawPool& pool = beginPool();
        pool.setClipRect(c.parentClip);
        g_minimap.draw(edges, Camera, 1.0f, Color::white);
        EXPECT_EQ(squares(pool), c.expected) << c.parentClip.left() << "," << c.parentClip.top();
    }
}

TEST_F(MinimapDrawTest, ClippedMinimapShowsTheWholeMinimapsPixelsInsideTheClip)
{
    paintBlocksAround(Camera, 12, 12);
    const Color fill(0, 0, 255, 255);
    const auto pixels = [] { return readAllPixels(Size(SurfaceWidth, SurfaceHeight)); };
    // 200-pixel minimaps; a scrolled one lies partly off the target as well.
    const struct
    {
        const char* what;
        Rect rect;
        Rect parentClip;
    } cases[] = {
        {"partly clipped by its parent", Rect(300, 200, 200, 200), Rect(250, 150, 160, 130)},
        {"scrolled up and left in its parent", Rect(-60, -45, 200, 200), Rect(0, 0, 120, 110)},
        {"scrolled down and right in its parent", Rect(420, 275, 200, 200), Rect(430, 290, 300, 300)},
        {"scrolled past the target's corner", Rect(700, 500, 200, 200), Rect(650, 450, 300, 300)},
    };
    for (int zoom = -5; zoom <= 5; ++zoom) {
        const float scale = std::ldexp(1.0f, zoom);
        for (const auto& c : cases) {
            render([&] { g_minimap.draw(c.rect, Camera, scale, fill); });
            const std::vector<uint8_t> whole = pixels();
            render([&] {
                g_drawPool.getCurrentPool()->setClipRect(c.parentClip);
                g_minimap.draw(c.rect, Camera, scale, fill);
            });
            const std::vector<uint8_t> clipped = pixels();
            const Rect shown = c.rect.intersection(c.parentClip);
            int wrong = 0;
            Point first;
            for (int y = 0; y < SurfaceHeight; ++y) {
                for (int x = 0; x < SurfaceWidth; ++x) {
                    const size_t at = (static_cast<size_t>(y) * SurfaceWidth + x) * 4;
                    const bool inside = shown.contains(Point(x, y));
                    for (int channel = 0; channel < 4; ++channel) {
                        const uint8_t expected = inside ? whole[at + channel] : rgba(0, 0, 0)[channel];
                        if (clipped[at + channel] != expected && wrong++ == 0)
                            first = Point(x, y);
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "zoom " << zoom << ", " << c.what << ": first at " << first.x << "," << first.y;
        }
    }
}

TEST_F(MinimapDrawTest, SatelliteChunksOutsideTheClipAreNeitherDrawnNorRead)
{
    // Level 32 at scale 1: a chunk is 512 pixels square; the camera's tile (256, 256) lies at the rect's
    // centre pixel (255, 255), so the chunks at x 0 and 16 take its left and right halves.
    writeChunk("satellite-32-0-0-7-a.bmp.lzma", {255, 0, 0, 255});
    writeChunk("satellite-32-16-0-7-a.bmp.lzma", {0, 255, 0, 255});
    writeChunk("minimap-32-0-0-7-a.bmp.lzma", {255, 0, 0, 255});
    writeChunk("minimap-32-16-0-7-a.bmp.lzma", {0, 255, 0, 255});
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 4);
    const Rect rect(-256, 0, 1024, 512);
    const Position camera(256, 256, 7);
    const Rect leftHalf(0, 0, 200, 200);

    DrawPool& pool = beginPool();
    pool.setClipRect(Rect(600, 0, 100, 100));
    g_satelliteMap.draw(Rect(0, 0, 200, 200), camera, 1.0f, Color::white, 1.0f);
    g_satelliteMap.drawMinimapChunks(Rect(0, 0, 200, 200), camera, 1.0f, Color::white);
    EXPECT_THAT(drawn(pool), IsEmpty()) << "wholly outside the clip";
    EXPECT_EQ(g_satelliteMap.findChunk({32, 0, 0, 7}, true)->texture, nullptr);

    beginPool().setClipRect(leftHalf);
    g_satelliteMap.draw(rect, camera, 1.0f, Color::white, 1.0f);
    g_satelliteMap.drawMinimapChunks(rect, camera, 1.0f, Color::white);
    const auto objects = drawn(pool);
    ASSERT_THAT(objects, SizeIs(4)) << "background and left chunk, twice";
    EXPECT_EQ(objects[1].bounds, Rect(Point(-1, -1), Point(510, 510)));
    EXPECT_EQ(objects[3].bounds, objects[1].bounds);
    for (const auto& object : objects)
        EXPECT_EQ(object.clip, leftHalf);
    for (const bool satellite : {true, false}) {
        EXPECT_NE(g_satelliteMap.findChunk({32, 0, 0, 7}, satellite)->texture, nullptr) << satellite;
        EXPECT_EQ(g_satelliteMap.findChunk({32, 16, 0, 7}, satellite)->texture, nullptr) << satellite;
    }
}
