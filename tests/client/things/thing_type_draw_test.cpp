// Thing types build one atlas per animation phase from the generated sheets and draw their frames through the
// draw pools (headless GL on llvmpipe); the collector frees the atlases of types unused for a minute.
#include <climits>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/garbage_collection.h"
#include "app/graphical_application.h"
#include "app/thread_pool.h"
#include "appearances.pb.h"
#include "client/things/generated_assets.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_rule.h"
#include "client/things/thing_type_manager.h"
#include "client/view/light_view.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/texture.h"

using ::testing::IsEmpty;
using ::testing::SizeIs;
namespace pb = vantor::protobuf::appearances;

namespace {

// Fixture for every test below: each test starts from freshly loaded appearances at version 1340
// with the draw pool ready. The teardown puts the shared globals back so the next test starts from
// the same state.
class ThingDrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The graphics base set-up runs first, then the viewport size and the pool init. The
        // assets directory must be on the search path before loadAppearances reads from its root.
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        ASSERT_TRUE(g_resources.addSearchPath(assetsDir(), true));
        g_things.resetThingTypes();
        // All three version settings are 1340 before the appearances are loaded.
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(1340);
        g_game.setProtocolVersion(1340);
        ASSERT_TRUE(g_things.loadAppearances("/"));
    }

    void TearDown() override
    {
        // The teardown runs roughly in reverse of SetUp. Pools are terminated after selecting
        // LAST, then types are cleared and reset, sheets unloaded and the version restored. Only
        // then is the search path removed and the graphics base torn down.
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_spriteAppearances.unload();
        resetGameVersion();
        g_resources.removeSearchPath(assetsDir());
        GraphicsTest::TearDown();
    }

    // Dereferences the lookup without a check and relies on SetUp having filled the lists. An id
    // that misses gives the null type rather than a null pointer, as the manager tests show.
    static ThingType& type(uint16_t id, ThingCategory category) { return *g_things.getThingType(id, category); }

    // Selects the map pool and starts a frame on it.
    static DrawPool& beginMapPool()
    {
        g_drawPool.select(DrawPoolType::MAP);
        DrawPool& pool = *g_drawPool.get(DrawPoolType::MAP);
        // The tests count recorded objects from here, so those that expect zero rely on this reset
        // leaving none behind.
        pool.resetState();
        return pool;
    }

    static size_t recorded(const DrawPool& pool)
    {
        size_t count = 0;
        // Sums over every draw order, so an object counts whichever order it was placed in.
        for (uint8_t order = 0; order < DrawOrderCount; ++order)
            count += pool.getObjects(order).size();
        return count;
    }

    static const DrawPool::DrawObject* lastObject(const DrawPool& pool)
    {
        // Walks from the highest order down with a signed counter, which can fall below zero to
        // end the loop where a uint8_t would wrap. The result is the last object of the highest
        // non-empty order, or null when nothing is recorded.
        for (int order = DrawOrderCount - 1; order >= 0; --order) {
            if (!pool.getObjects(static_cast<uint8_t>(order)).empty())
                return &pool.getObjects(static_cast<uint8_t>(order)).back();
        }
        return nullptr;
    }

    // Collects the log lines of the running test; tests check its error texts.
    LogMark logMark;
};


// An appearance whose every number stands at its format's end, but for its shift at 2^31 (an int's -2^31)
// and the counts of its one frame group: `patterns` x patterns and `layers` layers in two phases, over
// consecutive sprite ids from `firstSprite`.
void fillExtreme(pb::Appearance& appearance, uint32_t id, uint32_t firstSprite, uint32_t patterns, uint32_t layers)
{
    appearance.set_id(id);
    pb::AppearanceFlags* flags = appearance.mutable_flags();
    // The expectations read these values back as displacement 65535 on each axis, elevation 255,
    // light intensity and colour 255 and phase durations of 65535.
    flags->mutable_shift()->set_x(0x80000000u);
    flags->mutable_shift()->set_y(0x80000000u);
    flags->mutable_height()->set_elevation(UINT32_MAX);
    flags->mutable_light()->set_brightness(UINT32_MAX);
    flags->mutable_light()->set_color(UINT32_MAX);
    flags->mutable_automap()->set_color(UINT32_MAX);
    pb::SpriteInfo* info = appearance.add_frame_group()->mutable_sprite_info();
    info->set_pattern_width(patterns);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(layers);
    info->set_bounding_square(UINT32_MAX);
    pb::Box* box = info->add_bounding_box_per_direction();
    box->set_x(UINT32_MAX);
    box->set_y(UINT32_MAX);
    box->set_width(UINT32_MAX);
    box->set_height(UINT32_MAX);
    pb::SpriteAnimation* animation = info->mutable_animation();
    // This out-of-range start phase is expected to load as a negative start phase, which the test
    // reads as a random start.
    animation->set_default_start_phase(UINT32_MAX);
    animation->set_loop_type(pb::ANIMATION_LOOP_TYPE_COUNTED);
    animation->set_loop_count(UINT32_MAX);
    // Two phases, each with the same extreme timing; the sprite count below doubles for them.
    for (int phase = 0; phase < 2; ++phase) {
        pb::SpritePhase* timing = animation->add_sprite_phase();
        timing->set_duration_min(UINT32_MAX);
        timing->set_duration_max(UINT32_MAX);
    }
    // One sprite per pattern, layer and phase, since pattern height and depth are 1. The outfit
    // call with 4 patterns and 2 layers lists 16 ids, 1000 to 1015.
    for (uint32_t i = 0; i < patterns * layers * 2; ++i)
        info->add_sprite_id(firstSprite + i);
}

// The top-left corner of the last rectangle the object holds.
Point lastCorner(const DrawPool::DrawObject& object)
{
    // A rectangle takes the last twelve floats, and the first x,y pair of that block is read. An
    // object with fewer than twelve floats gives (-1, -1).
    const std::vector<float> v = object.coords->vertices().values();
    return v.size() >= 12 ? Point(static_cast<int>(v[v.size() - 12]), static_cast<int>(v[v.size() - 11]))
                          : Point(-1, -1);
}

std::array<uint8_t, 4> pixelOf(const Image& image, int x, int y)
{
    // Four bytes per pixel, in rows of the image's width; y widens to size_t before the product.
    // Pixel (32, 1) of a 64-wide image starts at byte (64 + 32) × 4 = 384. There is no bounds
    // check, so callers keep x and y inside the image.
    const uint8_t* p = image.getPixelData() + (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST_F(ThingDrawTest, FourPatternsShareASquareAtlas)
{
    ThingType& four = type(300, ThingCategoryItem);
    const TexturePtr texture = four.getTexture(0);
    ASSERT_NE(texture, nullptr);
    const ImagePtr atlas = texture->getPendingImage();
    ASSERT_NE(atlas, nullptr);
    // Four 32-pixel frames fit 2 × 2 tiles (sides 64 + 64 = 128) rather than 4 × 1 (128 + 32 =
    // 160).
    EXPECT_EQ(atlas->getSize(), Size(64, 64)) << "2 x 2 tiles: the smaller sum of sides";
    const auto records = four.getFrameRecords(0);
    ASSERT_THAT(records, SizeIs(4));
    // Frames fill the atlas row by row in record order.
    const Point cells[] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(records[f].cell, Rect(cells[f], Size(32, 32)));
        // The offset is the opaque box's corner relative to its cell.
        EXPECT_EQ(records[f].offset, records[f].opaqueBox.topLeft() - cells[f]);
        // The box by brute force over the cell.
        int left = 99, top = 99, right = -1, bottom = -1;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Frame f holds sprite id f + 1. Left and top start at 99, past any cell index, so
                // the first opaque pixel replaces them.
                if (ruleTransparent(static_cast<uint32_t>(f + 1), x, y))
                    continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(records[f].opaqueBox, Rect(cells[f] + Point(left, top), cells[f] + Point(right, bottom)));
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const uint32_t id = static_cast<uint32_t>(f + 1);
                // Transparent pixels must be all zero in the atlas, colour bytes included, and
                // opaque ones must match the rule's colour byte for byte.
                const RulePixel expected = ruleTransparent(id, x, y) ? RulePixel{0, 0, 0, 0} : ruleColour(id, x, y);
                const auto actual = pixelOf(*atlas, cells[f].x + x, cells[f].y + y);
                ASSERT_EQ(actual, (std::array<uint8_t, 4>{expected.r, expected.g, expected.b, expected.a}))
                    << x << "," << y;
            }
        }
    }
    EXPECT_EQ(four.getOpaque(), 0) << "appearances take is_opaque (absent: false)";
    // Exact height uses frame 0: cell height 32 minus the opaque box's top offset.
    EXPECT_EQ(four.getExactHeight(), records[0].cell.height() - records[0].offset.y);
    // With 3 as the second argument the size is that of frame 3: the larger of the two cell sides
    // less its offsets.
    EXPECT_EQ(four.getExactSize(0, 3, 0, 0, 0), std::max(32 - records[3].offset.x, 32 - records[3].offset.y));
}

TEST_F(ThingDrawTest, CreaturesWithLayersKeepFiveFrameLayersOfMasks)
{
    // 2 x 2 tiles, 2 layers, 4 x patterns: 20 frames of 4 tiles in an 8 x 16-tile grid.
    ThingType& creature = type(2, ThingCategoryCreature);
    const TexturePtr texture = creature.getTexture(0);
    ASSERT_NE(texture, nullptr);
    const ImagePtr atlas = texture->getPendingImage();
    EXPECT_EQ(atlas->getSize(), Size(256, 512));
    const auto records = creature.getFrameRecords(0);
    ASSERT_THAT(records, SizeIs(20));
    // Frame 5 is row 1, column 1 of 64-pixel cells, which puts it at (64, 64).
    EXPECT_EQ(records[5].cell.topLeft(), Point(64, 64)) << "four frames per row";
    // Mask frames hold only white or clear pixels; every box is the visible pixels' bounds.
    for (size_t f = 0; f < records.size(); ++f) {
        const Rect& cell = records[f].cell;
        // The box starts inverted, past the cell on each side, so a cell with no visible pixel
        // keeps an inverted box.
        int left = cell.right() + 1, top = cell.bottom() + 1, right = cell.left(), bottom = cell.top();
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const auto pixel = pixelOf(*atlas, x, y);
                // Frames 0 to 3 are the colour frames of the four patterns; from frame 4 on they
                // are mask frames.
                if (f >= 4) {
                    ASSERT_TRUE(pixel[3] == 0 || pixel == (std::array<uint8_t, 4>{255, 255, 255, 255})) << f;
                }
                if (pixel[3] != 0)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(records[f].opaqueBox, Rect(Point(left, top), Point(right, bottom))) << f;
    }
}

TEST_F(ThingDrawTest, MaskFramesAreWhiteExactlyWhereTheSecondLayerHoldsTheirColour)
{
    // Paint the colours into the second layer's sprite of pattern 0, in the decoded sheet itself.
    ThingType& creature = type(2, ThingCategoryCreature);
    // The sprite is painted before getTexture, so the atlas is built from the painted pixels.
    const uint32_t spriteId = creature.getSprites()[1];
    bool loading = false;
    // Requested with true here, and the sheet must already be Loaded when the call returns.
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(static_cast<int>(spriteId), loading, true);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->getState(), SpriteSheet::Loaded);
    const Size size = sheet->getSpriteSize();
    const int offset = static_cast<int>(spriteId) - sheet->firstId;
    const int columns = SpriteSheet::SheetSide / size.width();
    const auto paint = [&](int x, int y, std::array<uint8_t, 4> rgba) {
        // The sheet lays sprites out left to right in rows of `columns`; if columns were 6, offset
        // 8 would sit at column 2, row 1.
        const int left = offset % columns * size.width();
        const int top = offset / columns * size.height();
        std::memcpy(sheet->pixels.get() + (static_cast<size_t>(top + y) * SpriteSheet::SheetSide + left + x) * 4,
                    rgba.data(), 4);
    };
    // Frame layers 1 to 4 are red, green, blue and yellow; the last two pixels differ from red by one byte.
    const std::array<std::array<uint8_t, 4>, 4> colours = {
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}}};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i)
            paint(5 + 9 * k + i, 7 + 11 * k, colours[static_cast<size_t>(k)]);
    }
    // These near-red pixels must stay clear in every mask frame, because a mask matches all four
    // bytes exactly.
    paint(50, 50, {255, 0, 0, 254});
    paint(51, 50, {255, 0, 1, 255});

    const TexturePtr texture = creature.getTexture(0);
    ASSERT_NE(texture, nullptr);
    const ImagePtr atlas = texture->getPendingImage();
    const auto records = creature.getFrameRecords(0);
    ASSERT_THAT(records, SizeIs(20));
    for (int k = 1; k <= 4; ++k) {
        // Pattern 0 of frame layer k: frame 4k.
        const Rect& cell = records[static_cast<size_t>(4 * k)].cell;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                // This is the painted run of colours[k - 1]: three pixels on row 7 + 11(k - 1)
                // from column 5 + 9(k - 1). For k = 2 that is row 18, columns 14 to 16.
                const bool painted = y == 7 + 11 * (k - 1) && x >= 5 + 9 * (k - 1) && x < 8 + 9 * (k - 1);
                const auto expected = painted ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{};
                ASSERT_EQ(pixelOf(*atlas, cell.left() + x, cell.top() + y), expected) << k << " " << x << "," << y;
            }
        }
        // The box is inclusive, so a three-pixel run gives right = left + 2.
        EXPECT_EQ(records[static_cast<size_t>(4 * k)].opaqueBox,
                  Rect(Point(cell.left() + 5 + 9 * (k - 1), cell.top() + 7 + 11 * (k - 1)),
                       Point(cell.left() + 7 + 9 * (k - 1), cell.top() + 7 + 11 * (k - 1))));
    }
}

TEST_F(ThingDrawTest, DrawsTheRightPhaseOrNothing)
{
    ThingType& effect = type(1, ThingCategoryEffect);
    DrawPool& pool = beginMapPool();
    // Phase 7 of a three-phase effect draws from phase 1, and only phase 1's frames are built,
    // since atlases are made per phase on demand.
    effect.draw(Point(100, 100), 0, 0, 0, 0, 7, Color::white);
    EXPECT_EQ(recorded(pool), 1u);
    EXPECT_THAT(effect.getFrameRecords(1), SizeIs(1)) << "phase 7 of 3 is phase 1";
    EXPECT_THAT(effect.getFrameRecords(0), IsEmpty());

    // A dark light view gathers the light sources from the draws below.
    LightView lights;
    lights.setDark(true);
    ThingType& lamp = type(208, ThingCategoryItem);
    lamp.draw(Point(10, 10), 5, 0, 0, 0, 0, Color::white, true, &lights);
    EXPECT_EQ(recorded(pool), 1u) << "a layer out of range draws nothing";
    EXPECT_THAT(lights.getSources(), IsEmpty()) << "and adds no light";

    // With the flag after the colour false, the call adds the light but no draw object.
    lamp.draw(Point(10, 10), 0, 0, 0, 0, 0, Color::white, false, &lights);
    EXPECT_EQ(recorded(pool), 1u) << "light only";
    ASSERT_THAT(lights.getSources(), SizeIs(1));
    EXPECT_EQ(lights.getSources()[0].intensity, 7);
    EXPECT_EQ(lights.getSources()[0].color, 215);
}

TEST_F(ThingDrawTest, OpacityReplacesTheAlphaAndMakesTheTypeTranslucent)
{
    // The override is loaded before the first draw of item 300.
    writeFile("half.vtml", "items\n  300\n    opacity: 0.5\n");
    ASSERT_TRUE(g_things.loadVtml("/half"));
    ThingType& four = type(300, ThingCategoryItem);
    DrawPool& pool = beginMapPool();
    four.draw(Point(0, 0), 0, 1, 0, 0, 0, Color::white);
    const DrawPool::DrawObject* object = lastObject(pool);
    ASSERT_NE(object, nullptr);
    // Opacity 0.5 becomes the colour's alpha, while white's red channel stays 255.
    EXPECT_FLOAT_EQ(object->state.color.aF(), 0.5f);
    EXPECT_EQ(object->state.color.r(), 255);
}

TEST_F(ThingDrawTest, ABusySheetLeavesNoTextureUntilTheNextRequest)
{
    bool loading = false;
    // The sheet is fetched without loading and then forced into Loading so it looks busy. The test
    // relies on creature 3 using this sheet.
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(1000, loading, false);
    ASSERT_NE(sheet, nullptr);
    sheet->state.store(SpriteSheet::Loading);
    ThingType& outfit = type(3, ThingCategoryCreature);
    // While the sheet is busy the build yields nothing and no texture is kept.
    EXPECT_EQ(outfit.getTexture(0), nullptr);
    EXPECT_FALSE(outfit.hasTexture());
    // Once the sheet is back to NotLoaded, the next request builds the texture.
    sheet->state.store(SpriteSheet::NotLoaded);
    EXPECT_NE(outfit.getTexture(0), nullptr);
}

TEST_F(ThingDrawTest, TypesWithoutSizeOrSpritesDrawNothing)
{
    // The null type has no sprites or size: no texture, no height and no draw object.
    ThingType& null = *g_things.getNullThingType();
    EXPECT_EQ(null.getTexture(0), nullptr);
    EXPECT_EQ(null.getExactHeight(), 0);
    DrawPool& pool = beginMapPool();
    null.draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    EXPECT_EQ(recorded(pool), 0u);

    // A sprite of a corrupt sheet fails the build with the sprite named.
    vantor::protobuf::appearances::Appearance appearance;
    appearance.set_name("Ghost");
    auto* info = appearance.add_frame_group()->mutable_sprite_info();
    info->set_pattern_width(1);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(1);
    info->add_sprite_id(8000);
    const auto ghost = std::make_shared<ThingType>();
    ghost->unserializeAppearance(900, ThingCategoryItem, appearance);
    EXPECT_EQ(ghost->getTexture(0), nullptr);
    // The error names the sprite, the thing's name, id and category, the layer, the x×y×z pattern
    // and the frame.
    EXPECT_THAT(logMark.texts(Fw::LogError),
                testing::Contains("Failed to fetch sprite id 8000 for thing Ghost (900, item), layer 0, pattern 0x0x0, "
                                  "frame 0"));
    ghost->draw(Point(0, 0), 0, 0, 0, 0, 0, Color::white);
    EXPECT_EQ(recorded(pool), 0u);
    // A failed build also leaves the exact size at 0.
    EXPECT_EQ(ghost->getExactSize(), 0);
}

TEST_F(ThingDrawTest, TheCollectorFreesTexturesUnusedForAMinute)
{
    ThingType& four = type(300, ThingCategoryItem);
    ThingType& creature = type(1, ThingCategoryCreature);
    // The clock is set in microseconds, so milliseconds scale by 1000.
    const auto setMillis = [](int64_t millis) { g_clock.setMicros(millis * 1000); };
    // Each call examines one slice of one category; twenty calls sweep every list of the set at least once.
    const auto sweepWithDisuse = [&](int64_t idleMillis) {
        // Each sweep starts ten idle periods past the current time, beyond any earlier use, and
        // moves one collector interval per call.
        int64_t now = g_clock.millis() + 10 * GarbageCollection::ThingTextureIdleMillis;
        for (int call = 0; call < 20; ++call) {
            now += GarbageCollection::ThingTextureIntervalMillis;
            // Used exactly `idleMillis` before this call.
            setMillis(now - idleMillis);
            // Only a type still holding a texture is touched: getTexture would rebuild a freed
            // one, and the second sweep would not see it freed.
            if (four.hasTexture())
                four.getTexture(0);
            if (creature.hasTexture())
                creature.getTexture(0);
            // The poll runs at `now`, so each texture's age at that poll is exactly idleMillis.
            setMillis(now);
            GarbageCollection::poll();
        }
    };
    ASSERT_NE(four.getTexture(0), nullptr);
    ASSERT_NE(creature.getTexture(0), nullptr);

    // An age equal to the limit keeps the textures and one millisecond more frees them, so only an
    // age above ThingTextureIdleMillis counts as unused.
    sweepWithDisuse(GarbageCollection::ThingTextureIdleMillis);
    EXPECT_TRUE(four.hasTexture()) << "exactly 60 000 ms keeps the textures";
    EXPECT_TRUE(creature.hasTexture());

    sweepWithDisuse(GarbageCollection::ThingTextureIdleMillis + 1);
    EXPECT_FALSE(four.hasTexture());
    EXPECT_FALSE(creature.hasTexture());
    // Freeing the texture drops the phase's frame records too.
    EXPECT_THAT(four.getFrameRecords(0), IsEmpty());
    EXPECT_NE(four.getTexture(0), nullptr) << "built again on the next request";
}

TEST_F(ThingDrawTest, OneQueuedTaskBuildsAllTwoHundredPhases)
{
    vantor::protobuf::appearances::Appearance appearance;
    auto* info = appearance.add_frame_group()->mutable_sprite_info();
    info->set_pattern_width(1);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(1);
    auto* animation = info->mutable_animation();
    for (int phase = 0; phase < 200; ++phase) {
        auto* timing = animation->add_sprite_phase();
        timing->set_duration_min(100);
        timing->set_duration_max(100);
        // Sprite ids cycle from 1 to 144, so phase 150 uses sprite 7.
        info->add_sprite_id(1 + phase % 144);
    }
    const auto many = std::make_shared<ThingType>();
    many->unserializeAppearance(901, ThingCategoryItem, appearance);

    // A pool is made only when none exists and reset only in that case, so a pool owned elsewhere
    // outlives the test.
    const bool ownPool = g_threadPool == nullptr;
    if (ownPool)
        g_threadPool = std::make_unique<ThreadPool>(2);
    // With async loading on, the first request queues one build and returns null. A request for
    // another phase while it runs also returns null rather than queuing a second task.
    g_app.setLoadingAsyncTexture(true);
    beginMapPool();
    EXPECT_EQ(many->getTexture(0), nullptr) << "queued";
    EXPECT_EQ(many->getTexture(5), nullptr) << "one task at a time";
    // The test waits for the build before turning async off, so the checks below see the finished
    // frames.
    g_threadPool->waitForIdle();
    g_app.setLoadingAsyncTexture(false);
    if (ownPool)
        g_threadPool.reset();

    // The single task built every phase, not only phase 0.
    for (int phase = 0; phase < 200; ++phase)
        ASSERT_THAT(many->getFrameRecords(phase), SizeIs(1)) << phase;
    EXPECT_NE(many->getTexture(199), nullptr);
}

TEST_F(ThingDrawTest, TheUploadedTextureEqualsTheAtlas)
{
    const TexturePtr texture = type(2, ThingCategoryCreature).getTexture(0);
    ASSERT_NE(texture, nullptr);
    // The pending image is copied before create() uploads it.
    const Image atlas = *texture->getPendingImage();
    texture->create();
    ASSERT_NE(texture->getId(), 0u);

    GLuint framebuffer = 0;
    // The texture is attached to a framebuffer so glReadPixels can read it back; the framebuffer's
    // status must be complete first.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->getId(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> uploaded(static_cast<size_t>(atlas.getWidth()) * atlas.getHeight() * 4);
    // GL places both the first uploaded row and the first read row at the bottom, so the bytes
    // come back in the image's own row order.
    glReadPixels(0, 0, atlas.getWidth(), atlas.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_TRUE(std::equal(uploaded.begin(), uploaded.end(), atlas.getPixelData()));
}

TEST_F(ThingDrawTest, SpriteIndicesBeyondTheListLeaveEmptyFrames)
{
    // A group without layers adds a phase but no sprite: its frame stays empty.
    vantor::protobuf::appearances::Appearance appearance;
    // Group 0 has no layers and no sprite; group 1 has one layer with sprite 1, so the type lists
    // one sprite.
    for (int layers : {0, 1}) {
        auto* info = appearance.add_frame_group()->mutable_sprite_info();
        info->set_pattern_width(1);
        info->set_pattern_height(1);
        info->set_pattern_depth(1);
        info->set_layers(static_cast<uint32_t>(layers));
        if (layers > 0)
            info->add_sprite_id(1);
    }
    const auto hollow = std::make_shared<ThingType>();
    hollow->unserializeAppearance(902, ThingCategoryItem, appearance);
    ASSERT_THAT(hollow->getSprites(), SizeIs(1));
    // Phase 1's frame indexes past the single-sprite list and stays empty without any error.
    ASSERT_NE(hollow->getTexture(1), nullptr);
    const auto records = hollow->getFrameRecords(1);
    ASSERT_THAT(records, SizeIs(1));
    EXPECT_GT(records[0].opaqueBox.left(), records[0].opaqueBox.right()) << "an inverted box";
    EXPECT_THAT(logMark.texts(Fw::LogError), IsEmpty());
    DrawPool& pool = beginMapPool();
    hollow->draw(Point(0, 0), 0, 0, 0, 0, 1, Color::white);
    EXPECT_EQ(recorded(pool), 0u) << "nothing to draw";
}

TEST_F(ThingDrawTest, NumbersAtTheirFormatsEndsLoadAndDrawWithinTheirBounds)
{
    pb::Appearances appearances;
    fillExtreme(*appearances.add_object(), 100, 1, 1, 1);
    fillExtreme(*appearances.add_outfit(), 5, 1000, 4, 2);
    fillExtreme(*appearances.add_effect(), 3, 2000, 1, 1);
    fillExtreme(*appearances.add_missile(), 4, 3000, 3, 1);
    // The appearances file is written to the test folder.
    writeFile("appearances.dat", appearances.SerializeAsString());
    // The test's folder ahead of the generated one: its appearances file stands in, the sheets stay.
    g_resources.removeSearchPath(assetsDir());
    ASSERT_TRUE(g_resources.addSearchPath(assetsDir(), false));
    ASSERT_TRUE(g_things.loadAppearances("/"));

    const std::pair<ThingCategory, uint16_t> types[] = {
        {ThingCategoryItem, 100}, {ThingCategoryCreature, 5}, {ThingCategoryEffect, 3}, {ThingCategoryMissile, 4}};
    for (const auto& [category, id] : types) {
        SCOPED_TRACE(static_cast<int>(category));
        ThingType& extreme = type(id, category);
        EXPECT_EQ(extreme.getDisplacement(), Point(65535, 65535));
        EXPECT_EQ(extreme.getElevation(), 255);
        EXPECT_EQ(extreme.getLight(), (Light{255, 255}));
        ASSERT_NE(extreme.getIdleAnimator(), nullptr);
        EXPECT_EQ(extreme.getIdleAnimator()->getPhaseDurations(),
                  std::vector<Animator::PhaseDuration>(2, {65535, 65535}));
        EXPECT_LT(extreme.getIdleAnimator()->getStartPhase(), 0) << "a random start";

        // At scale 1 each frame lands its displacement up and left of where it would without one.
        const int s = g_gameConfig.getSpriteSize();
        const Point dest(400, 300);
        // Creatures draw five frame layers, the colour frame and four masks; the other categories
        // draw one.
        const int frameLayers = category == ThingCategoryCreature ? 5 : 1;
        for (int phase = 0; phase < 2; ++phase) {
            for (int layer = 0; layer < frameLayers; ++layer) {
                DrawPool& pool = beginMapPool();
                extreme.draw(dest, layer, 0, 0, 0, phase, Color::white);
                const auto records = extreme.getFrameRecords(phase);
                // Frames are grouped by frame layer, numPatternX frames each: layer 2 of the
                // outfit with 4 patterns is frame 8.
                const auto frame = static_cast<size_t>(layer * extreme.getNumPatternX());
                ASSERT_LT(frame, records.size());
                // A mask frame whose colour the sprite lacks has nothing to draw.
                if (!records[frame].opaqueBox.isValid())
                    continue;
                const DrawPool::DrawObject* object = lastObject(pool);
                ASSERT_NE(object, nullptr) << "phase " << phase << ", layer " << layer;
                // Expected corner: dest plus the frame's offset, less (width - 1, height - 1)
                // tiles and less the 65535 displacement.
                EXPECT_EQ(lastCorner(*object),
                          dest + records[frame].offset -
                              Point(extreme.getWidth() - 1, extreme.getHeight() - 1) * s - Point(65535, 65535))
                    << "phase " << phase << ", layer " << layer;
            }
        }

        // Scaled, and with its light.
        DrawPool& pool = beginMapPool();
        // Drawn at scale 2 with lights; the factor goes back to 1 before the checks.
        pool.setScaleFactor(2.0f);
        LightView lights;
        lights.setDark(true);
        extreme.draw(dest, 0, 0, 0, 0, 1, Color::white, true, &lights);
        pool.setScaleFactor(1.0f);
        ASSERT_THAT(lights.getSources(), SizeIs(1));
        EXPECT_EQ(lights.getSources()[0].intensity, 255);
        EXPECT_EQ(lights.getSources()[0].color, 255);
        EXPECT_GT(extreme.getExactSize(), 0);
        EXPECT_GT(extreme.getExactHeight(), 0);
    }
    // No load or draw of any of the extreme values logs an error.
    EXPECT_THAT(logMark.texts(Fw::LogError), IsEmpty());
}
