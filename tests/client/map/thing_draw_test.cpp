// Items, effects, missiles and attached effects drawn through their thing types into the draw pools (headless
// GL on llvmpipe, the generated appearances): what each records, in which order, state and place.
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graphical_application.h"
#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/map/missile.h"
#include "client/map/world_lua_classes.h"
#include "client/things/generated_assets.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_rule.h"
#include "client/things/thing_type_manager.h"
#include "client/view/light_view.h"
#include "client/world/client.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/particle_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/support/graphics_fixture.h"
#include "lua/lua_interface.h"

using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

constexpr uint16_t FourPatterns = 300; // 4 x 1 patterns, 32 x 32
constexpr uint16_t Lamp = 208;         // light 7, colour 215

// Runs in a headless GL context with the generated appearances loaded at 1340, draw pools sized to
// the fixture's surface and the thing Lua classes registered. logMark collects what is logged.
class ThingDrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The dispatcher is process-wide, so the static local initialises it once for every test
        // in the run.
        static const bool dispatcherReady = (g_dispatcher.init(1), true);
        (void)dispatcherReady;
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        // Makes the assets directory searchable, which loadAppearances("/") below reads from.
        ASSERT_TRUE(g_resources.addSearchPath(assetsDir(), true));
        g_things.resetThingTypes();
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(1340);
        g_game.setProtocolVersion(1340);
        ASSERT_TRUE(g_things.loadAppearances("/"));
        g_lua.init();
        registerThingLuaClasses();
    }

    void TearDown() override
    {
        // Runs tasks queued during the test, such as deferred detaches, before the globals they
        // touch are torn down.
        g_dispatcher.poll();
        g_particles.terminate();
        g_map.clean();
        // Tests change these client-wide opacities, so each is set back to 1.0 and no later test
        // inherits them.
        for (const auto set : {&Client::setOwnSpellEffectAlpha, &Client::setOtherPlayerSpellEffectAlpha,
                               &Client::setCreatureSpellEffectAlpha, &Client::setBossAreaCreatureEffectAlpha,
                               &Client::setMissileAlpha})
            (g_client.*set)(1.0f);
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_spriteAppearances.unload();
        resetGameVersion();
        g_resources.removeSearchPath(assetsDir());
        g_lua.closeLuaState();
        g_luaThreadId = 0xFFFF;
        GraphicsTest::TearDown();
    }

    // Selects the pool so that draws record into it, and resets its current draw state.
    static DrawPool& beginPool(DrawPoolType type)
    {
        g_drawPool.select(type);
        DrawPool& pool = *g_drawPool.get(type);
        pool.resetState();
        return pool;
    }

    // Every recorded object of the pool, draw order by draw order.
    static std::vector<const DrawPool::DrawObject*> objects(const DrawPool& pool)
    {
        std::vector<const DrawPool::DrawObject*> all;
        // Flattens every draw order in turn, so indices in the result follow draw order first and
        // recording order second.
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const auto& object : pool.getObjects(order))
                all.push_back(&object);
        }
        return all;
    }

    // The top-left corner of the object's first rectangle.
    static Point firstCorner(const DrawPool::DrawObject& object)
    {
        // The first two vertex values are the x and y of the first corner. An object with no
        // vertices yields (-1, -1), which no expected corner matches.
        const std::vector<float> v = object.coords->vertices().values();
        return v.size() >= 2 ? Point(static_cast<int>(v[0]), static_cast<int>(v[1])) : Point(-1, -1);
    }

    // Where the type's frame lands for a draw at dest (scale 1).
    static Point frameCorner(ThingCategory category, uint16_t id, int frame, const Point& dest)
    {
        // The frame moves right and down by its record's offset, then up and left by one sprite
        // per extra tile of the type's size and by its displacement. A 1x1 type with no
        // displacement lands at dest plus the offset.
        ThingType& type = *g_things.getThingType(id, category);
        const auto records = type.getFrameRecords(0);
        const int s = g_gameConfig.getSpriteSize();
        return dest + Point(records[frame].offset.x - (type.getSize().width() - 1) * s - type.getDisplacement().x,
                            records[frame].offset.y - (type.getSize().height() - 1) * s - type.getDisplacement().y);
    }

    LogMark logMark;
};

} // namespace

TEST_F(ThingDrawTest, AnItemDrawsItsPatternInItsColourBetweenItsAttachedEffects)
{
    ItemPtr item = Item::create(FourPatterns);
    item->setPosition(Position(102, 100, 7));
    // The position pins the pattern to 2, so frame 2 is the one whose corner is expected below.
    ASSERT_EQ(item->getPatternX(), 2);
    item->setColor(Color(255, 0, 0, 255));
    AttachedEffectPtr behind = AttachedEffect::create(1, ThingCategoryEffect);
    AttachedEffectPtr front = AttachedEffect::create(2, ThingCategoryEffect);
    front->setOnTop(true);
    item->attachEffect(behind);
    item->attachEffect(front);

    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    g_things.getThingType(FourPatterns, ThingCategoryItem)->getTexture(0);
    item->draw(Point(200, 100));
    const auto drawn = objects(pool);
    ASSERT_THAT(drawn, SizeIs(3)) << "the back effect, the item, the front effect";
    // The item's own object is the middle one, and it carries the red set on the item.
    EXPECT_EQ(drawn[1]->state.color, Color(255, 0, 0, 255));
    EXPECT_EQ(firstCorner(*drawn[1]), frameCorner(ThingCategoryItem, FourPatterns, 2, Point(200, 100)));

    // A hiding effect keeps the item and its effects off the screen.
    AttachedEffectPtr hider = AttachedEffect::create(1, ThingCategoryEffect);
    hider->setHideOwner(true);
    item->attachEffect(hider);
    // The pool is not reset, so an unchanged count of 3 shows this second draw recorded nothing at
    // all.
    item->draw(Point(200, 100));
    EXPECT_THAT(objects(pool), SizeIs(3));
}

TEST_F(ThingDrawTest, AMarkedItemGetsAPulsingOverlayAndNeverItsHighlight)
{
    ItemPtr item = Item::create(FourPatterns);
    item->setMarked("#00ff00");
    item->setHighlight("#0000ff");
    // The clock fixes the pulse phase, so the overlay's alpha is known.
    g_clock.setMicros(250 * 1000);
    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    item->draw(Point(50, 50));
    const auto drawn = objects(pool);
    ASSERT_THAT(drawn, SizeIs(2));
    EXPECT_EQ(drawn[0]->state.shaderProgram, nullptr);
    // The overlay is drawn with the replace-colour program in the mark's green over the item,
    // which itself has no shader.
    EXPECT_EQ(drawn[1]->state.shaderProgram, g_painter->getReplaceColorProgram());
    EXPECT_EQ(drawn[1]->state.color.g(), 255);
    EXPECT_EQ(drawn[1]->state.color.b(), 0) << "the mark wins over the highlight";
    EXPECT_NEAR(drawn[1]->state.color.aF(), 0.25f + 0.1f, 0.01f) << "|250 - 500| / 1000 + 0.1";
}

TEST_F(ThingDrawTest, ShadersAreKeptByIdAndDrawnOnce)
{
    g_shaders.createShader("Glow", false);
    ItemPtr item = Item::create(FourPatterns);
    item->setShader("Glow");
    ASSERT_NE(item->getShaderId(), 0);
    EXPECT_EQ(item->getShader(), g_shaders.getShader("Glow"));
    // An unknown name clears the shader instead of keeping the previous one.
    item->setShader("NoSuchShader");
    EXPECT_EQ(item->getShaderId(), 0);
    EXPECT_EQ(item->getShader(), nullptr);
    item->setShader("Glow");

    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    item->draw(Point(0, 0));
    ItemPtr plain = Item::create(FourPatterns);
    // A plain item drawn right after the shaded one must come out unshaded.
    plain->draw(Point(64, 0));
    const auto drawn = objects(pool);
    ASSERT_THAT(drawn, SizeIs(2));
    EXPECT_EQ(drawn[0]->state.shaderProgram, g_shaders.getShader("Glow"));
    EXPECT_EQ(drawn[1]->state.shaderProgram, nullptr) << "the shader holds for one draw";
    // Shaders are global, so Glow is cleared to keep it out of other tests.
    g_shaders.clear();
}

TEST_F(ThingDrawTest, AnItemsOverlayAndShaderFollowEverySetterBothWays)
{
    g_shaders.createShader("Glow", false);
    const PainterShaderProgramPtr glow = g_shaders.getShader("Glow");
    ItemPtr item = Item::create(FourPatterns);
    // Each step changes the item, then one fresh draw is checked. The object count is 2 when an
    // overlay is added, and the check also asks whether the first object uses Glow.
    struct Step
    {
        const char* change;
        std::function<void()> apply;
        size_t objects;
        bool shaded;
    };
    const Step steps[] = {
        {"marked by colour", [&] { item->setMarkedColor(Color(0, 255, 0, 255)); }, 2, false},
        {"mark set back to white", [&] { item->setMarkedColor(Color::white); }, 1, false},
        {"highlighted by colour", [&] { item->setHighlightColor(Color(0, 0, 255, 255)); }, 2, false},
        {"highlight set back by name", [&] { item->setHighlight("white"); }, 1, false},
        {"marked by name", [&] { item->setMarked("#00ff00"); }, 2, false},
        {"mark set back by name", [&] { item->setMarked("white"); }, 1, false},
        {"a shader", [&] { item->setShader("Glow"); }, 1, true},
        {"an unknown shader", [&] { item->setShader("NoSuchShader"); }, 1, false},
        {"the shader again", [&] { item->setShader("Glow"); }, 1, true},
        {"no shader", [&] { item->setShader(""); }, 1, false},
        {"a marked clone", [&] {
             item->setMarked("#00ff00");
             // The clone replaces the item, so this step's draw shows the mark carried over to the
             // copy.
             item = item->clone();
         },
         2, false},
    };
    for (const Step& step : steps) {
        step.apply();
        DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
        item->draw(Point(0, 0));
        const auto drawn = objects(pool);
        ASSERT_THAT(drawn, SizeIs(step.objects)) << step.change;
        EXPECT_EQ(drawn[0]->state.shaderProgram, step.shaded ? glow : nullptr) << step.change;
        // Released after each step, so every step's count covers its own draw only.
        pool.release();
    }
    g_shaders.clear();
}

TEST_F(ThingDrawTest, AnItemsLightComesWithoutItsSprite)
{
    ItemPtr lamp = Item::create(Lamp);
    AttachedEffectPtr glow = AttachedEffect::create(1, ThingCategoryEffect);
    glow->setLight(Light{3, 20});
    lamp->attachEffect(glow);
    LightView lights;
    lights.setDark(true);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    // drawLight records light sources only and no sprite objects.
    lamp->drawLight(Point(10, 10), &lights);
    EXPECT_THAT(objects(pool), IsEmpty());
    ASSERT_THAT(lights.getSources(), SizeIs(2));
    // The lamp's own light, intensity 7, comes first, then the attached effect's 3.
    EXPECT_EQ(lights.getSources()[0].intensity, 7);
    EXPECT_EQ(lights.getSources()[1].intensity, 3);
    EXPECT_EQ(lights.getSources()[1].pos, Point(10, 10)) << "an attached effect's light stands at dest";
    // The same call also runs with no light view.
    lamp->drawLight(Point(10, 10), nullptr);
}

TEST_F(ThingDrawTest, EffectsTakeTheClientsOpacityOnlyInTheMapPool)
{
    g_client.setCreatureSpellEffectAlpha(0.5f);
    auto effect = std::make_shared<Effect>();
    effect->setId(1);
    // The alpha kind picks which client opacity applies: here the creature-spell one, set to 0.5
    // above.
    effect->setAlphaKind(Client::EffectSourceCreatureSpell);
    effect->setPosition(Position(100, 100, 7));

    DrawPool& map = beginPool(DrawPoolType::MAP);
    effect->draw(Point(32, 32));
    auto drawn = objects(map);
    ASSERT_THAT(drawn, SizeIs(1));
    EXPECT_FLOAT_EQ(drawn[0]->state.opacity, 0.5f);

    DrawPool& foreground = beginPool(DrawPoolType::FOREGROUND);
    effect->draw(Point(32, 32));
    drawn = objects(foreground);
    ASSERT_THAT(drawn, SizeIs(1));
    // In the foreground pool the same effect keeps full opacity.
    EXPECT_FLOAT_EQ(drawn[0]->state.opacity, 1.0f);
}

TEST_F(ThingDrawTest, AMissileFliesInTheFourthOrderAtTheShareOfItsFlight)
{
    g_client.setMissileAlpha(0.25f);
    auto missile = std::make_shared<Missile>();
    missile->setId(1);
    missile->setPath(Position(100, 100, 7), Position(103, 96, 7));
    // The path runs 3 tiles east and 4 north, which at 32 pixels a tile is (96, -128).
    ASSERT_EQ(missile->getDelta(), Point(96, -128));
    // Halfway through the flight, the sprite sits about half the delta from dest, truncated per
    // axis.
    advanceClock(static_cast<int64_t>(missile->getDuration() / 2));

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    missile->draw(Point(100, 300));
    // The missile switches the pool to the fourth order only for its own draw.
    EXPECT_EQ(pool.getDrawOrder(), FirstDrawOrder) << "set back after the draw";
    ASSERT_THAT(pool.getObjects(FourthDrawOrder), SizeIs(1));
    const DrawPool::DrawObject& object = pool.getObjects(FourthDrawOrder)[0];
    // In the map pool the missile takes the client's missile alpha.
    EXPECT_FLOAT_EQ(object.state.opacity, 0.25f);
    const float fraction = missile->getFraction();
    const Point offset(static_cast<int>(96 * fraction), static_cast<int>(-128 * fraction));
    // North-east: pattern (2, 0), the third frame of 3 x 3.
    EXPECT_EQ(firstCorner(object), frameCorner(ThingCategoryMissile, 1, 2, Point(100, 300) + offset));

    DrawPool& foreground = beginPool(DrawPoolType::FOREGROUND);
    missile->draw(Point(100, 300));
    ASSERT_THAT(objects(foreground), SizeIs(1));
    EXPECT_FLOAT_EQ(objects(foreground)[0]->state.opacity, 1.0f) << "the opacity is the map's";
}

TEST_F(ThingDrawTest, AttachedEffectsOffsetBounceAndKeepTheirOrderInTheMapPool)
{
    ItemPtr item = Item::create(FourPatterns);
    AttachedEffectPtr effect = AttachedEffect::create(5000, ThingCategoryMissile);
    effect->setOffset(10, 4);
    effect->setDrawOrder(FifthDrawOrder);
    effect->setBounce(0, 10, 100);
    item->attachEffect(effect);
    // Advancing 10 ms puts the bounce at the value used below.
    advanceClock(10);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    item->draw(Point(100, 100));
    ASSERT_THAT(pool.getObjects(FifthDrawOrder), SizeIs(1));
    // The effect's own draw order is restored after it is recorded.
    EXPECT_EQ(pool.getDrawOrder(), FirstDrawOrder);
    // dest - offset, then up and left by the bounce (10 at 10 ms).
    EXPECT_EQ(firstCorner(pool.getObjects(FifthDrawOrder)[0]),
              frameCorner(ThingCategoryMissile, 5000, 0, Point(100 - 10 - 10, 100 - 4 - 10)));
}

TEST_F(ThingDrawTest, AnEffectThatMayNotDrawOnTheUiSkipsTheForegroundPool)
{
    ItemPtr item = Item::create(FourPatterns);
    AttachedEffectPtr effect = AttachedEffect::create(5000, ThingCategoryMissile);
    // The effect is left out of the foreground pool, so only the item and its full opacity are
    // recorded there.
    effect->setCanDrawOnUI(false);
    effect->setOpacity(0.5f);
    item->attachEffect(effect);
    DrawPool& foreground = beginPool(DrawPoolType::FOREGROUND);
    item->draw(Point(0, 0));
    ASSERT_THAT(objects(foreground), SizeIs(1));
    EXPECT_FLOAT_EQ(objects(foreground)[0]->state.opacity, 1.0f);

    DrawPool& map = beginPool(DrawPoolType::MAP);
    item->draw(Point(0, 0));
    const auto drawn = objects(map);
    ASSERT_THAT(drawn, SizeIs(2));
    EXPECT_FLOAT_EQ(drawn[0]->state.opacity, 1.0f) << "the item";
    // In the map pool the effect follows the item, with its own 0.5 opacity.
    EXPECT_FLOAT_EQ(drawn[1]->state.opacity, 0.5f) << "the effect, in the later order";
}

TEST_F(ThingDrawTest, AnEffectWhoseLoopsAreDoneIsDetachedAfterTheDraw)
{
    ItemPtr item = Item::create(FourPatterns);
    AttachedEffectPtr effect = AttachedEffect::create(1, ThingCategoryEffect); // 3 phases
    // One loop of the three-phase animation. The count reaches 0 once the phases wrap back to 0.
    effect->setLoop(1);
    item->attachEffect(effect);
    // Work queued by the attach is flushed first, so the poll at the end runs only what the draws
    // queued.
    g_dispatcher.poll();
    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    int drawsWithEffect = 0;
    // Draws every 10 ms for up to 10 s and stops as soon as the loop is done.
    for (int ms = 0; ms < 10000 && effect->getLoop() != 0; ms += 10) {
        const size_t before = objects(pool).size();
        item->draw(Point(0, 0));
        // A draw that adds two objects drew both the item and the effect.
        drawsWithEffect += objects(pool).size() - before == 2 ? 1 : 0;
        advanceClock(10);
    }
    ASSERT_EQ(effect->getLoop(), 0) << "one round back to phase 0";
    EXPECT_GT(drawsWithEffect, 1);
    ASSERT_THAT(item->getAttachedEffects(), SizeIs(1)) << "never detached inside a draw";
    // The detach runs from the dispatcher queue, so the effect is gone only after this poll.
    g_dispatcher.poll();
    EXPECT_THAT(item->getAttachedEffects(), IsEmpty());
}

TEST_F(ThingDrawTest, AnImageEffectIsDrawnAtItsTextureSizeTimesTheScale)
{
    Image image(Size(8, 4));
    // The blank 8x4 image is saved where setImage can load it.
    image.savePNG("/glow.png");
    auto prototype = std::make_shared<AttachedEffect>();
    prototype->setImage("/glow.png", false);
    EXPECT_EQ(prototype->getTexture(), nullptr) << "only a clone loads the image";
    AttachedEffectPtr effect = prototype->clone();
    ASSERT_NE(effect->getTexture(), nullptr);

    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    // Scale 2 doubles the texture's size, so 8x4 becomes 16x8.
    pool.setScaleFactor(2.0f);
    effect->draw(Point(10, 20), false, nullptr);
    pool.setScaleFactor(1.0f);
    const auto drawn = objects(pool);
    ASSERT_THAT(drawn, SizeIs(1));
    const std::vector<float> v = drawn[0]->coords->vertices().values();
    ASSERT_GE(v.size(), 12u);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 20);
    // Values 10 and 11 are the x and y of the sixth vertex, the bottom-right corner: 10 + 8 * 2
    // and 20 + 4 * 2.
    EXPECT_EQ(v[10], 10 + 16) << "right edge";
    EXPECT_EQ(v[11], 20 + 8) << "bottom edge";

    LightView lights;
    lights.setDark(true);
    effect->setLight(Light{2, 5});
    // In this call, the image adds no object but still adds its light to the view.
    effect->draw(Point(10, 20), false, &lights, false);
    EXPECT_THAT(objects(pool), SizeIs(1)) << "an image has no light-only draw";
    EXPECT_THAT(lights.getSources(), SizeIs(1));
}

TEST_F(ThingDrawTest, ParticleEffectsAreDrawnAtTheItemAndAreKeptByName)
{
    // Defines a particle type p and an effect fx that bursts 3 particles of it.
    writeFile("fx.vtps", "Particle\n  name: p\n  colors: red\n  duration: 5\n"
                         "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n      burst-count: 3\n"
                         "      burst-rate: 100\n");
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    ItemPtr item = Item::create(FourPatterns);
    // An unknown effect name attaches nothing.
    item->attachParticleEffect("nope");
    EXPECT_THAT(item->getAttachedParticleEffects(), IsEmpty());
    item->attachParticleEffect("fx");
    ASSERT_THAT(item->getAttachedParticleEffects(), SizeIs(1));
    // A clone carries the same effects in a list of its own.
    const ItemPtr copy = item->clone();
    EXPECT_EQ(copy->getAttachedParticleEffects(), item->getAttachedParticleEffects());
    EXPECT_TRUE(copy->detachParticleEffectByName("fx"));
    EXPECT_THAT(item->getAttachedParticleEffects(), SizeIs(1));
    // 20 ms and a poll let the emitter burst, so there are particles to draw.
    advanceClock(20);
    g_particles.poll();

    DrawPool& pool = beginPool(DrawPoolType::FOREGROUND);
    // Records the transform before the draw, to check that the particles' translation is undone
    // afterwards.
    const Matrix3 before = pool.getCurrentState().transformMatrix;
    item->draw(Point(100, 100));
    EXPECT_GT(objects(pool).size(), 1u) << "the item, then its particles";
    EXPECT_EQ(pool.getCurrentState().transformMatrix, before) << "the translation is undone";

    // Detaching a name that is not attached reports false and changes nothing.
    EXPECT_FALSE(item->detachParticleEffectByName("nope"));
    EXPECT_TRUE(item->detachParticleEffectByName("fx"));
    EXPECT_THAT(item->getAttachedParticleEffects(), IsEmpty());
}

TEST_F(ThingDrawTest, AnItemAndItsMarkReachTheScreen)
{
    DrawPool& foreground = *g_drawPool.get(DrawPoolType::FOREGROUND);
    // The foreground pool is sized to the surface so its output can be read back pixel by pixel.
    foreground.resize(Size(SurfaceWidth, SurfaceHeight));
    ItemPtr plain = Item::create(FourPatterns);
    ItemPtr marked = Item::create(FourPatterns);
    marked->setMarked("#00ff00");
    g_clock.setMicros(0); // the mark's alpha is 0.6 at a whole second
    // preDraw records both items into the pool, and draw() below renders them onto the cleared
    // surface.
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] {
        plain->draw(Point(100, 100));
        marked->draw(Point(200, 100));
    });
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.draw();

    // Sprite 1 fills the first pattern; pixel (x, y) lands at dest + (x, y).
    int checked = 0;
    // Samples every third column of every fifth row and skips the sprite's transparent pixels.
    for (int y = 0; y < 32; y += 5) {
        for (int x = 0; x < 32; x += 3) {
            if (ruleTransparent(1, x, y))
                continue;
            const RulePixel sprite = ruleColour(1, x, y);
            const auto drawn = pixelAt(100 + x, 100 + y);
            ASSERT_EQ(drawn, (std::array<uint8_t, 4>{sprite.r, sprite.g, sprite.b, 255})) << x << "," << y;
            const auto overlaid = pixelAt(200 + x, 100 + y);
            // The 60% green overlay leaves 40% of the sprite. Red and blue scale to 0.4, green
            // gains 0.6 of 255, and 3 allows for rounding.
            EXPECT_NEAR(overlaid[0], sprite.r * 0.4, 3) << x << "," << y;
            EXPECT_NEAR(overlaid[1], sprite.g * 0.4 + 255 * 0.6, 3) << x << "," << y;
            EXPECT_NEAR(overlaid[2], sprite.b * 0.4, 3) << x << "," << y;
            ++checked;
        }
    }
    // Fails if the transparency check skipped nearly every sampled pixel, which would leave the
    // comparison unproven.
    EXPECT_GT(checked, 20);
}
