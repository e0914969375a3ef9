// The minimap's blocks and the satellite map's chunks drawn into the foreground pool (headless GL on
// llvmpipe): what each records and where, the clip put back, and a few pixels read back.
#include "minimap_draw_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Block 0 starts at -102 and each 64-tile block takes 128 pixels at scale 2, so block 64 starts at
// 26 and block 128 at 154. Block 0 gets no square because its only tile is colour 255 and so has
// no texture.
TEST_F(MinimapDrawTest, BlocksAroundTheCameraDrawAsSquaresInsideTheClip)
{
    colorTile(Position(100, 100, 7), Red);
    colorTile(Position(130, 130, 7), Red);
    g_minimap.updateTile(Position(10, 10, 7), nullptr); // only colour 255: no texture
    colorTile(Position(300, 100, 7), Red);              // out of view
    colorTile(Position(100, 100, 6), Red);              // another floor

    DrawPool& pool = beginPool();
    const Rect outerClip(5, 5, 700, 500);
    pool.setClipRect(outerClip);
    const Rect rect(0, 0, 200, 200);
    const Color fill(0, 0, 255, 255);
    // 100 tiles across; the first column 51 lies 51 tiles into block 0, so block 0 starts at -102.
    g_minimap.draw(rect, Position(100, 100, 7), 2.0f, fill);

    const auto objects = drawn(pool);
    // The fill comes first, then one square for each textured block in view: block 64 holds (100,
    // 100) and block 128 holds (130, 130).
    ASSERT_THAT(objects, SizeIs(3));
    EXPECT_EQ(objects[0].bounds, rect);
    EXPECT_FALSE(objects[0].textured);
    EXPECT_EQ(objects[0].color, fill);
    EXPECT_EQ(objects[1].bounds, Rect(Point(26, 26), Point(153, 153)));
    EXPECT_EQ(objects[2].bounds, Rect(Point(154, 154), Point(281, 281)));
    // Squares run past the rect, to 281, so only this clip keeps them inside it; here the clip is
    // the rect cut down to (5, 5)-(199, 199) by the outer clip.
    for (const auto& object : objects)
        EXPECT_EQ(object.clip, rect.intersection(outerClip)) << "the rect within the clip already set";
    // Blocks are drawn in white, so their texture colours reach the screen unchanged.
    EXPECT_EQ(objects[1].color, Color::white);
    EXPECT_EQ(pool.getCurrentState().clipRect, outerClip) << "the clip is put back";
    // Block 300 has a tile but lies outside the view, so its redraw flag stays set.
    EXPECT_TRUE(g_minimap.getBlock(Position(300, 100, 7))->needsRedraw())
        << "blocks out of view are not rebuilt";
}

// In every case except the empty rectangle, the fill is still recorded even when no block can be
// drawn.
TEST_F(MinimapDrawTest, NothingButTheFillWhenBlocksCannotBeDrawn)
{
    colorTile(Position(100, 100, 7), Red);
    const Rect rect(0, 0, 64, 64);
    const struct
    {
        const char* what;
        Rect rect;
        Position camera;
        float scale;
        size_t objects;
    } cases[] = {
        {"a block of one pixel", rect, Position(100, 100, 7), 1.0f / 64, 1},
        {"a block under a pixel", rect, Position(100, 100, 7), 0.01f, 1},
        {"camera above max-z", rect, Position(100, 100, 16), 1.0f, 1},
        {"camera at x 65535", rect, Position(65535, 100, 7), 1.0f, 1},
        {"camera at a negative y", rect, Position(100, -1, 7), 1.0f, 1},
        {"an empty rectangle", Rect(10, 10, 0, 5), Position(100, 100, 7), 1.0f, 0},
        {"a drawable view", rect, Position(100, 100, 7), 1.0f, 2},
    };
    for (const auto& c : cases) {
        DrawPool& pool = beginPool();
        g_minimap.draw(c.rect, c.camera, c.scale, Color(0, 0, 255, 255));
        EXPECT_THAT(drawn(pool), SizeIs(c.objects)) << c.what;
        // The clip is reset even on the early returns, so no case leaves its clip behind for later
        // draws.
        EXPECT_FALSE(pool.getCurrentState().clipRect.isValid()) << c.what;
    }
}

// Each tile is 4 pixels wide at scale 4, so tile 100 covers 160-163, tile 101 covers 164-167 and
// tile 102 covers 168-171.
TEST_F(MinimapDrawTest, BlockColoursReachTheScreen)
{
    colorTile(Position(100, 100, 7), Red);
    colorTile(Position(101, 100, 7), 0); // transparent: the fill shows
    // (102, 100): untouched in a coloured block, opaque black
    const Rect rect(100, 100, 128, 128);
    // 32 tiles each way from column 85, 21 tiles into block 64, which starts at x 16: tile 100 at 160.
    render([&] { g_minimap.draw(rect, Position(100, 100, 7), 4.0f, Color(0, 0, 255, 255)); });
    EXPECT_EQ(pixelAt(161, 161), rgba(255, 0, 0));
    // Colour 0 is transparent, so the blue fill drawn before the block shows through.
    EXPECT_EQ(pixelAt(165, 161), rgba(0, 0, 255));
    EXPECT_EQ(pixelAt(169, 161), rgba(0, 0, 0));
    // The rectangle starts at x 100, so column 50 keeps the clear colour.
    EXPECT_EQ(pixelAt(50, 161), rgba(0, 0, 0)) << "outside the rectangle nothing is drawn";
}

TEST_F(MinimapDrawTest, SatelliteChunksDrawCoarseThenFineOverTheSeaColour)
{
    // The files are named level, x, y, floor. Only the level-64 and level-32 chunks at the origin
    // are read at scale 1.
    writeChunk("satellite-64-0-0-7-a.bmp.lzma", {255, 0, 0, 255});
    writeChunk("satellite-32-0-0-7-a.bmp.lzma", {0, 255, 0, 255});
    writeChunk("satellite-16-0-0-7-a.bmp.lzma", {0, 0, 255, 255});
    writeChunk("satellite-32-100-0-7-a.bmp.lzma", {0, 0, 255, 255}); // far off the view
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 4);

    DrawPool& pool = beginPool();
    const Rect rect(0, 0, 256, 256);
    // Scale 1: levels 64 then 32. The centre (127, 127) shows tile (128, 128).
    g_satelliteMap.draw(rect, Position(128, 128, 7), 1.0f, Color(255, 255, 255, 128), 1.0f);
    const auto objects = drawn(pool);
    // The background comes first, then the level-64 chunk, then the level-32 chunk drawn over it.
    ASSERT_THAT(objects, SizeIs(3));
    EXPECT_FALSE(objects[0].textured);
    // The sea colour takes the alpha of the colour passed in, which is 128 here.
    EXPECT_EQ(objects[0].color.rgba(), Color(39, 76, 165, 128).rgba());
    // A level-L chunk spans 16·L tiles, so at scale 1 it is 1024 pixels wide for level 64 and 512
    // for level 32. Each starts at -1, where tile 0 falls.
    EXPECT_EQ(objects[1].bounds, Rect(Point(-1, -1), Point(1022, 1022)));
    EXPECT_EQ(objects[2].bounds, Rect(Point(-1, -1), Point(510, 510)));
    EXPECT_FALSE(pool.getCurrentState().clipRect.isValid());

    // Textures are read only for chunks that are drawn, and only when they are first drawn.
    EXPECT_NE(g_satelliteMap.findChunk({64, 0, 0, 7}, true)->texture, nullptr);
    EXPECT_NE(g_satelliteMap.findChunk({32, 0, 0, 7}, true)->texture, nullptr);
    EXPECT_EQ(g_satelliteMap.findChunk({16, 0, 0, 7}, true)->texture, nullptr) << "not this scale's level";
    EXPECT_EQ(g_satelliteMap.findChunk({32, 100, 0, 7}, true)->texture, nullptr) << "never seen, never read";

    // Zoomed in, 16 draws over 32.
    beginPool();
    g_satelliteMap.draw(rect, Position(128, 128, 7), 2.0f, Color::white, 1.0f);
    const auto zoomed = drawn(pool);
    ASSERT_THAT(zoomed, SizeIs(3));
    // At scale 2 the level-32 chunk doubles to 1024 pixels and level 16 comes in at 512. Level 64
    // is no longer drawn.
    EXPECT_EQ(zoomed[1].bounds.width(), 1024);
    EXPECT_EQ(zoomed[2].bounds.width(), 512);
    EXPECT_EQ(zoomed[0].color, Color(39, 76, 165, 255));

    // Away from the sea floor the background is black.
    beginPool();
    // There is no satellite chunk on floor 6, and opacity 0 hides floor 7, so only the background
    // is recorded.
    g_satelliteMap.draw(rect, Position(128, 128, 6), 1.0f, Color::white, 0.0f);
    EXPECT_THAT(drawn(pool), SizeIs(1));
    EXPECT_EQ(drawn(pool)[0].color, Color(0, 0, 0, 255));
    // Every chunk loaded here is well formed, so nothing is logged as a warning.
    EXPECT_THAT(logMark.texts(Fw::LogWarning), IsEmpty());
}

TEST_F(MinimapDrawTest, UpperFloorsShowTheFloorsBelowThroughTheSeparatorOpacity)
{
    writeChunk("satellite-32-0-0-7-a.bmp.lzma", {255, 0, 0, 255});
    writeChunk("satellite-32-0-0-6-a.bmp.lzma", {0, 255, 0, 255});
    writeChunk("satellite-32-0-0-5-a.bmp.lzma", {0, 0, 255, 255});
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 3);
    const Rect rect(0, 0, 256, 256);
    const struct
    {
        const char* what;
        uint8_t floor;
        float opacity;
        // Floor 7 is drawn first.
        std::vector<float> opacities; // of the chunk draws, floor 7 first
    } cases[] = {
        {"half", 6, 0.5f, {0.5f, 1.0f}},
        {"none", 6, 0.0f, {1.0f}},
        {"negative", 5, -1.0f, {1.0f}},
        {"full", 5, 1.0f, {1.0f, 1.0f, 1.0f}},
        {"camera on the surface", 7, 0.5f, {1.0f}},
        {"camera underground", 8, 0.5f, {}},
    };
    for (const auto& c : cases) {
        DrawPool& pool = beginPool();
        g_satelliteMap.draw(rect, Position(128, 128, c.floor), 1.0f, Color::white, c.opacity);
        const auto objects = drawn(pool);
        // The extra object is the background drawn before the chunks.
        ASSERT_EQ(objects.size(), c.opacities.size() + 1) << c.what;
        for (size_t i = 0; i < c.opacities.size(); ++i)
            EXPECT_FLOAT_EQ(objects[i + 1].opacity, c.opacities[i]) << c.what << " " << i;
        // The opacity used for the floors above is put back to 1 after the draw.
        EXPECT_FLOAT_EQ(pool.getCurrentState().opacity, 1.0f) << c.what;
    }
}

TEST_F(MinimapDrawTest, SatelliteChunksReachTheScreenAndUncoveredPartsShowTheSea)
{
    writeChunk("satellite-16-0-0-7-a.bmp.lzma", {200, 10, 10, 255});
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 1);
    // Scale 2: the chunk's 256 tiles take 512 pixels from -313, so they end at 198.
    const Rect rect(0, 0, 400, 300);
    render([&] { g_satelliteMap.draw(rect, Position(256, 256, 7), 2.0f, Color::white, 1.0f); });
    EXPECT_EQ(pixelAt(100, 100), rgba(200, 10, 10));
    EXPECT_EQ(pixelAt(198, 100), rgba(200, 10, 10));
    EXPECT_EQ(pixelAt(199, 100), rgba(39, 76, 165));
    // The rectangle is 400 pixels wide, so 450 lies outside it.
    EXPECT_EQ(pixelAt(450, 100), rgba(0, 0, 0)) << "outside the rectangle";
}

TEST_F(MinimapDrawTest, ChunksThatFailToLoadAreNeverRetried)
{
    // A 256x256 image where 512x512 is expected loads but is refused for its size. The 45-byte
    // file fails to load at all.
    writeChunk("satellite-32-0-0-7-small.bmp.lzma", {255, 0, 0, 255}, 256);
    writeFile("sat/satellite-64-0-0-7-short.bmp.lzma", std::string(45, 'x'));
    writeChunk("minimap-32-0-0-7-small.bmp.lzma", {255, 0, 0, 255}, 256);
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 3);
    const Rect rect(0, 0, 256, 256);

    DrawPool& pool = beginPool();
    g_satelliteMap.draw(rect, Position(128, 128, 7), 1.0f, Color::white, 1.0f);
    g_satelliteMap.drawMinimapChunks(rect, Position(128, 128, 7), 1.0f, Color::white);
    // Each of the two draws records a background. No chunk is drawn, because every chunk fails.
    EXPECT_THAT(drawn(pool), SizeIs(1)) << "the two backgrounds, joined in one draw";
    EXPECT_THAT(logMark.texts(Fw::LogError),
                ElementsAre("SatelliteMap: chunk '/sat/satellite-32-0-0-7-small.bmp.lzma' has unexpected size 256x256 "
                            "(expected 512x512), skipping",
                            "SatelliteMap: chunk '/sat/minimap-32-0-0-7-small.bmp.lzma' has unexpected size 256x256 "
                            "(expected 512x512), skipping"));
    EXPECT_THAT(logMark.texts(Fw::LogWarning),
                ElementsAre("SatelliteMap: failed to load chunk '/sat/satellite-64-0-0-7-short.bmp.lzma'",
                            "SatelliteMap: failed to load chunk '/sat/satellite-32-0-0-7-small.bmp.lzma'",
                            "SatelliteMap: failed to load minimap chunk '/sat/minimap-32-0-0-7-small.bmp.lzma'"));
    // A chunk that fails is marked failed.
    EXPECT_TRUE(g_satelliteMap.findChunk({32, 0, 0, 7}, true)->failed);
    EXPECT_TRUE(g_satelliteMap.findChunk({64, 0, 0, 7}, true)->failed);

    // The second pass logs nothing, which shows the failed chunks are not read again.
    const LogMark again;
    g_satelliteMap.draw(rect, Position(128, 128, 7), 1.0f, Color::white, 1.0f);
    g_satelliteMap.drawMinimapChunks(rect, Position(128, 128, 7), 1.0f, Color::white);
    EXPECT_THAT(again.texts(), IsEmpty());

    // Emptying the tables gives them another chance.
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 3);
    EXPECT_FALSE(g_satelliteMap.findChunk({32, 0, 0, 7}, true)->failed);
}

TEST_F(MinimapDrawTest, MinimapChunksDrawOnlyTheCameraFloor)
{
    writeChunk("minimap-32-0-0-7-a.bmp.lzma", {255, 0, 0, 255});
    writeChunk("minimap-32-0-0-6-a.bmp.lzma", {0, 255, 0, 255});
    ASSERT_EQ(g_satelliteMap.loadDirectory("/sat"), 2);
    const Rect rect(0, 0, 256, 256);
    DrawPool& pool = beginPool();
    g_satelliteMap.draw(rect, Position(128, 128, 6), 1.0f, Color::white, 1.0f);
    // Without a satellite chunk, draw records not even a background.
    EXPECT_THAT(drawn(pool), IsEmpty()) << "no satellite chunk: nothing at all";
    g_satelliteMap.drawMinimapChunks(rect, Position(128, 128, 6), 1.0f, Color::white);
    // The background plus the floor-6 minimap chunk. The floor-7 chunk is never read.
    ASSERT_THAT(drawn(pool), SizeIs(2));
    EXPECT_EQ(g_satelliteMap.findChunk({32, 0, 0, 7}, false)->texture, nullptr);
    EXPECT_NE(g_satelliteMap.findChunk({32, 0, 0, 6}, false)->texture, nullptr);
}
