// A creature's look drawn into the draw pools: outfit layers, addons and masks, mounts, paperdolls,
// squares, overlays, motion offsets, the looks of items and effects, light, and its picture in a UI
// rectangle.
#include "client/map/attached_effect.h"
#include "creature_draw_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// The outline drawn as four rectangles: their bounding box and the thickness of the top edge.
struct Outline
{
    // Union of the four rectangles' destinations, so one Rect check covers the whole outline.
    Rect box;
    // Height of the first of the four rectangles, which the helper takes to be the top edge.
    int thickness;
};

// Reads the four entries from index first, so the caller must have checked the list holds at least
// first + 4 entries; the box is built by uniting each destination into a default Rect.
Outline outline(const std::vector<CreatureDrawTest::Drawn>& list, size_t first)
{
    Rect box;
    for (size_t i = first; i < first + 4; ++i)
        box = box.united(list[i].dest);
    return {box, list[first].dest.height()};
}

} // namespace

TEST_F(CreatureDrawTest, AddonsPickTheYPatternsAndMasksTakeTheOutfitColours)
{
    const CreaturePtr knight = creature(MaskedLook, 1);
    Outfit outfit = knight->getOutfit();
    // Head, body, legs and feet get the distinct indices 1 to 4, so each mask's colour shows which
    // part it belongs to.
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    knight->setOutfit(outfit, false);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    knight->draw(Point(100, 100));
    ThingType* type = g_things.getRawThingType(MaskedLook, ThingCategoryCreature);
    const auto list = drawn(pool, type);
    EXPECT_THAT(frameNames(list), ElementsAre("y0z0", "m4", "m1", "m2", "m3", "y1z0", "m4", "m1", "m2", "m3"))
        << "addons 1: y patterns 0 and 1, never 2; masks head, body, legs, feet";
    ASSERT_THAT(list, SizeIs(10));
    EXPECT_EQ(list[0].x, Vtr::South);
    EXPECT_EQ(list[0].mode, CompositionMode::Normal);
    EXPECT_EQ(list[1].mode, CompositionMode::Multiply);
    EXPECT_THAT((std::vector<Color>{list[1].color, list[2].color, list[3].color, list[4].color}),
                ElementsAre(getOutfitColor(1), getOutfitColor(2), getOutfitColor(3), getOutfitColor(4)));
    // The masks are drawn in Multiply, and the pool must be back in Normal once the creature is
    // done.
    EXPECT_EQ(pool.getCurrentState().compositionMode, CompositionMode::Normal);

    // With outfit colouring off, both y patterns are still drawn, but without their mask passes.
    knight->setDrawOutfitColor(false);
    DrawPool& again = beginPool(DrawPoolType::MAP);
    knight->draw(Point(100, 100));
    EXPECT_THAT(frameNames(drawn(again, type)), ElementsAre("y0z0", "y1z0")) << "uncoloured without masks";
}

TEST_F(CreatureDrawTest, TheMasksColourTheOutfitOnScreen)
{
    const CreaturePtr knight = creature(MaskedLook);
    Outfit outfit = knight->getOutfit();
    outfit.setHead(114); // (36, 36, 36)
    outfit.setBody(0);   // white
    knight->setOutfit(outfit, false);
    // The foreground pool is sized to the surface and recorded through preDraw, so that
    // g_drawPool.draw renders real pixels for pixelAt to read.
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
    pool.resize(Size(SurfaceWidth, SurfaceHeight));
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] { knight->draw(Point(100, 100)); });
    g_painter->setAlphaWriting(true);
    // Clearing to black with alpha writing on means any non-black pixel comes from the look alone.
    g_painter->clear(Color::black);
    g_drawPool.draw();

    // The frame is drawn with its bottom-right at the square's; the head quarter is top-left.
    const auto head = pixelAt(105, 105);
    // 128 * 36 / 255 is 18 in integer maths, and the tolerance of 2 absorbs rounding in the blend.
    EXPECT_NEAR(head[0], 128 * 36 / 255, 2) << "grey times the head colour";
    const auto body = pixelAt(125, 105);
    EXPECT_NEAR(body[0], 128, 2) << "white leaves the grey as it is";
}

TEST_F(CreatureDrawTest, ADeadCreatureIsHiddenFromVersion1273UnlessOfType5)
{
    const CreaturePtr dead = creature(PlainLook);
    dead->setHealthPercent(0);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    dead->draw(Point(100, 100));
    EXPECT_THAT(drawn(pool), SizeIs(1)) << "below 1273 a dead creature is drawn";

    g_game.setClientVersion(1273);
    DrawPool& newer = beginPool(DrawPoolType::MAP);
    dead->draw(Point(100, 100));
    EXPECT_THAT(drawn(newer), IsEmpty());
    // Type 5 exempts the dead creature from hiding, so one draw is recorded.
    dead->setType(5);
    dead->draw(Point(100, 100));
    EXPECT_THAT(drawn(newer), SizeIs(1));
    dead->draw(Point(100, 100), false);
    // The count stays at the 1 from the type-5 draw.
    EXPECT_THAT(drawn(newer), SizeIs(1)) << "drawThings false draws nothing";
}

TEST_F(CreatureDrawTest, SquaresSurroundTheCreatureAtItsWalkOffsetLessItsDisplacement)
{
    const CreaturePtr marked = creature(PlainLook); // displacement (8, 8)
    marked->addTimedSquare(180);
    // Another colour than the timed one's red: the map pool drops an outline equal in state to the one before.
    marked->showStaticSquare(Color::blue);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    marked->draw(Point(100, 100));
    const auto list = drawn(pool);
    // Nine entries: four rectangles for each of the two outlines, plus the creature.
    ASSERT_THAT(list, SizeIs(9)) << "two outlines of four rectangles and the creature";
    const Outline timed = outline(list, 0);
    // The creature sits at 100 - 8 = 92. The static outline spans the full 32-pixel square from
    // there, and the timed one lies 2 inside it: 94, with a side of 28.
    EXPECT_EQ(timed.box, Rect(Point(94, 94), Size(28, 28)));
    EXPECT_EQ(timed.thickness, 2);
    EXPECT_EQ(list[0].color, Color::fromCube216(180));
    const Outline fixed = outline(list, 4);
    EXPECT_EQ(fixed.box, Rect(Point(92, 92), Size(32, 32)));
    EXPECT_EQ(list[4].color, Color::blue);

    // At scale 2 the sides and the thickness double.
    DrawPool& scaled = beginPool(DrawPoolType::MAP);
    scaled.setScaleFactor(2.0f);
    marked->draw(Point(100, 100));
    const Outline big = outline(drawn(scaled), 0);
    // At scale 2 the displacement becomes 16 and the inset 4, so the box starts at 100 - 16 + 4 =
    // 88 with a side of 64 - 8 = 56.
    EXPECT_EQ(big.box, Rect(Point(88, 88), Size(56, 56)));
    EXPECT_EQ(big.thickness, 4);
    // Puts the pool's scale back so later draws in this pool are unscaled.
    scaled.setScaleFactor(1.0f);
}

TEST_F(CreatureDrawTest, AMarkedAndHighlightedCreatureGetsOnlyThePulsingMark)
{
    const CreaturePtr target = creature(PlainLook);
    target->setMarked("#00ff00");
    target->setHighlight("#0000ff");
    // Fixes the clock at 250 ms so the mark's pulsing alpha has a known value, near 0.35.
    g_clock.setMicros(250 * 1000);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    target->draw(Point(100, 100));
    const auto list = drawn(pool);
    ASSERT_THAT(list, SizeIs(2));
    // The first entry is the creature drawn plainly in white. The blue highlight does not appear
    // at all.
    EXPECT_EQ(list[0].color, Color::white);
    EXPECT_EQ(list[0].shader, nullptr);
    EXPECT_EQ(list[1].dest, list[0].dest);
    // The second entry repeats the same rectangle through the replace-colour program, in the
    // mark's green.
    EXPECT_EQ(list[1].shader, g_painter->getReplaceColorProgram());
    EXPECT_EQ(list[1].color.g(), 255);
    EXPECT_EQ(list[1].color.b(), 0);
    EXPECT_NEAR(list[1].color.aF(), 0.35f, 0.01f);
    EXPECT_EQ(pool.getCurrentState().shaderProgram, nullptr) << "the silhouette's shader is reset";
}

TEST_F(CreatureDrawTest, AMountIsDrawnFirstAndTheRiderTakesTheMountedPattern)
{
    const CreaturePtr rider = creature(MountedLook);
    Outfit outfit = rider->getOutfit();
    outfit.mount = MountLook;
    rider->setOutfit(outfit, false);
    g_things.getThingType(MountLook, ThingCategoryCreature)->getTexture(0);
    rider->setDirection(Vtr::West);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    rider->draw(Point(100, 100));
    const auto list = drawn(pool);
    ASSERT_THAT(list, SizeIs(2));
    // The mount's displacement (4, 6) is taken off twice: (100 - 8, 100 - 12) = (92, 88).
    EXPECT_EQ(list[0].dest.topLeft(), Point(100 - 4 - 4, 100 - 6 - 6)) << "the mount's displacement, twice";
    ThingType* riderType = g_things.getRawThingType(MountedLook, ThingCategoryCreature);
    const auto riderFrames = drawn(pool, riderType);
    // riderFrames holds the frames of the rider's type only, and its second entry is the one
    // checked for the mounted z pattern and the direction.
    EXPECT_EQ(riderFrames[1].z, 1) << "the rider's mounted pattern";
    EXPECT_EQ(riderFrames[1].x, Vtr::West);
    // The rider is moved back up only by the mount's displacement, to (96, 94).
    EXPECT_EQ(list[1].dest.topLeft(), Point(100 - 4, 100 - 6)) << "back by its own displacement (none)";

    // A mount whose type does not exist is left out, and so is its displacement.
    outfit.mount = 999;
    rider->setOutfit(outfit, false);
    DrawPool& plain = beginPool(DrawPoolType::MAP);
    rider->draw(Point(100, 100));
    ASSERT_THAT(drawn(plain), SizeIs(1));
    EXPECT_EQ(drawn(plain)[0].dest.topLeft(), Point(100, 100));
}

TEST_F(CreatureDrawTest, PaperdollsDrawBehindOrInFrontByTheirDirectionEntry)
{
    const CreaturePtr wearer = creature(PlainLook);
    g_things.getThingType(MountLook, ThingCategoryCreature)->getTexture(0);
    const PaperdollPtr front = g_paperdolls.registerPaperdoll(1, MountLook);
    const PaperdollPtr back = g_paperdolls.registerPaperdoll(2, MountLook);
    ASSERT_TRUE(g_paperdolls.getById(1) && g_paperdolls.getById(2));
    // For south, the back paperdoll is marked not on top, so it is recorded before the creature.
    // Its extra offset of (3, 2) is set only for south.
    back->setOnTopByDir(Vtr::South, false);
    back->setDirOffset(Vtr::South, 3, 2, false);
    wearer->attachPaperdoll(front);
    wearer->attachPaperdoll(back);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    wearer->draw(Point(100, 100));
    const auto list = drawn(pool);
    ASSERT_THAT(list, SizeIs(3));
    // (100 - 4 - 3, 100 - 6 - 2) = (93, 92): the paperdoll type's own displacement plus the
    // direction offset.
    EXPECT_EQ(list[0].dest.topLeft(), Point(100 - 4 - 3, 100 - 6 - 2)) << "the back one, moved by its offset";
    // PlainLook's displacement of (8, 8) puts the creature at (92, 92).
    EXPECT_EQ(list[1].dest.topLeft(), Point(100 - 8, 100 - 8)) << "the creature";
    EXPECT_EQ(list[2].dest.topLeft(), Point(100 - 4, 100 - 6)) << "the front one";

    // Not in the UI pool when it may not draw there.
    front->setCanDrawOnUI(false);
    DrawPool& ui = beginPool(DrawPoolType::FOREGROUND);
    wearer->draw(Point(100, 100));
    // Only the back paperdoll and the creature remain in the foreground pool.
    EXPECT_THAT(drawn(ui), SizeIs(2));
}

TEST_F(CreatureDrawTest, APaperdollWithLayersDrawsItsAddonsAndPaletteMasks)
{
    const CreaturePtr wearer = creature(PlainLook);
    const PaperdollPtr cape = g_paperdolls.registerPaperdoll(1, MaskedLook);
    ASSERT_TRUE(g_paperdolls.getById(1));
    g_things.getThingType(MaskedLook, ThingCategoryCreature)->getTexture(0);
    // Addons 2 together with onlyAddon draws just the y2 pattern, without the base y0.
    cape->setAddons(2);
    cape->setOnlyAddon(true);
    cape->setHeadColor(114);
    wearer->attachPaperdoll(cape);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    wearer->draw(Point(100, 100));
    ThingType* capeType = g_things.getRawThingType(MaskedLook, ThingCategoryCreature);
    auto list = drawn(pool, capeType);
    ASSERT_THAT(list, SizeIs(6));
    list.erase(list.begin()); // the creature itself, drawn between the passes
    // The mask order matches the outfit's: m4 takes the head colour, set to 114, and m1 takes the
    // body colour, which was never set and so is 0.
    EXPECT_THAT(frameNames(list), ElementsAre("y2z0", "m4", "m1", "m2", "m3"));
    EXPECT_EQ(list[1].color, getOutfitColor(114));
    EXPECT_EQ(list[2].color, getOutfitColor(0));
}

TEST_F(CreatureDrawTest, JumpsAndBouncesLiftTheLookButNotTheSquares)
{
    const CreaturePtr jumper = creature(MountedLook);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    jumper->setBounce(2, 10, 100);
    // One step per ms: t = 5 ms gives 10 - |10 - 5| + 2 = 7.
    g_clock.setMicros(g_clock.micros() + 5000);
    jumper->draw(Point(100, 100));
    ASSERT_THAT(drawn(pool), SizeIs(1));
    EXPECT_EQ(drawn(pool)[0].dest.topLeft(), Point(93, 93));
    // The same point of the bounce 100 hours on, a whole number of its 20 ms periods later.
    DrawPool& later = beginPool(DrawPoolType::MAP);
    // 360,000,000,000 µs is 100 hours, which is 18,000,000,000 periods of 20 ms, so the phase is
    // unchanged.
    g_clock.setMicros(g_clock.micros() + 360'000'000'000);
    jumper->draw(Point(100, 100));
    ASSERT_THAT(drawn(later), SizeIs(1));
    EXPECT_EQ(drawn(later)[0].dest.topLeft(), Point(93, 93));

    // A bounce too small for the scale has no period and stays on the ground.
    DrawPool& small = beginPool(DrawPoolType::MAP);
    jumper->setBounce(0, 1, 100);
    // At scale 0.4, a bounce with a height of 1 is too small to have a period, so the look is
    // drawn on the ground at (100, 100).
    small.setScaleFactor(0.4f);
    jumper->draw(Point(100, 100));
    // The scale is restored before the assertions, so a failed check does not leave the pool
    // scaled.
    small.setScaleFactor(1.0f);
    ASSERT_THAT(drawn(small), SizeIs(1));
    EXPECT_EQ(drawn(small)[0].dest.topLeft(), Point(100, 100));
}

TEST_F(CreatureDrawTest, ACreatureShownAsAnEffectCyclesItsMiddlePhases)
{
    const CreaturePtr ghost = creature(PlainLook);
    Outfit outfit;
    outfit.category = ThingCategoryEffect;
    outfit.auxType = FivePhaseEffect;
    ghost->setOutfit(outfit, false);
    ThingType* effect = g_things.getRawThingType(FivePhaseEffect, ThingCategoryEffect);
    // All five phase textures are fetched before drawing, so every phase the cycle reaches has a
    // sprite.
    for (int phase = 0; phase < 5; ++phase)
        effect->getTexture(phase);

    // Phase k's sprite starts k rows down; the effect look is displaced by (8, 8).
    const int ticks = g_gameConfig.getInvisibleTicksPerFrame();
    std::vector<int> phases;
    for (int step = 0; step < 4; ++step) {
        // int64_t keeps step * ticks * 1000 from overflowing int when it is converted to
        // microseconds. Each step advances the clock by exactly one frame.
        g_clock.setMicros(int64_t{step} * ticks * 1000);
        DrawPool& pool = beginPool(DrawPoolType::MAP);
        ghost->draw(Point(100, 100));
        const auto list = drawn(pool);
        ASSERT_THAT(list, SizeIs(1));
        // Subtracting the displaced top (92) leaves the row offset, which is the phase index.
        phases.push_back(list[0].dest.top() - (100 - 8));
    }
    // With five phases, only the middle three (1 to 3) cycle, so step 3 wraps back to phase 1.
    EXPECT_THAT(phases, ElementsAre(1, 2, 3, 1)) << "n = 5 - 2 phases, drawn one up";
}

TEST_F(CreatureDrawTest, TheLocalPlayerKeepsALightInTheDark)
{
    const auto self = creature<FakeLocalPlayer>(PlainLook);
    const CreaturePtr other = creature(PlainLook);
    self->setPosition(Position(100, 100, 7));
    // Map light with intensity 40 is dark enough for the local player's fallback light.
    g_map.setLight(Light{40, 0});
    LightView lights;
    lights.setDark(true);
    beginPool(DrawPoolType::LIGHT);
    // An ordinary creature with no light of its own adds no source, even in the dark.
    other->drawLight(Point(64, 64), &lights);
    EXPECT_THAT(lights.getSources(), IsEmpty()) << "no light of its own";
    self->drawLight(Point(64, 64), &lights);
    ASSERT_THAT(lights.getSources(), SizeIs(1));
    // The fallback has intensity 2 and is centred on the 32-pixel square: (64 + 16, 64 + 16).
    EXPECT_EQ(lights.getSources()[0].intensity, 2);
    EXPECT_EQ(lights.getSources()[0].pos, Point(64 + 16, 64 + 16));

    self->setLight(Light{5, 0});
    lights.clear();
    beginPool(DrawPoolType::LIGHT); // the light pool drops a source equal to the one before
    self->drawLight(Point(64, 64), &lights);
    ASSERT_THAT(lights.getSources(), SizeIs(1));
    EXPECT_EQ(lights.getSources()[0].intensity, 2) << "colour 0 is no light of its own";

    // Bright map light switches the fallback off, and the player's own light has colour 0, so no
    // source is added.
    g_map.setLight(Light{200, 215});
    lights.clear();
    self->drawLight(Point(64, 64), &lights);
    EXPECT_THAT(lights.getSources(), IsEmpty()) << "in daylight the rule is off";
    // Drawing the light with no LightView must simply return.
    self->drawLight(Point(64, 64), nullptr);
}

TEST_F(CreatureDrawTest, PaperdollsAndAttachedEffectsAddTheirLightsButNoSprites)
{
    const CreaturePtr wearer = creature(PlainLook);
    wearer->setLight(Light{4, 30});
    g_things.getThingType(MountLook, ThingCategoryCreature)->getTexture(0);
    const PaperdollPtr lantern = g_paperdolls.registerPaperdoll(1, MountLook);
    ASSERT_TRUE(g_paperdolls.getById(1));
    // setOnTop(false) is set only to show that a paperdoll behind the creature still contributes a
    // light.
    lantern->setOnTop(false);
    wearer->attachPaperdoll(lantern);
    const AttachedEffectPtr glow = AttachedEffect::create(FivePhaseEffect, ThingCategoryEffect);
    glow->setLight(Light{2, 50});
    wearer->attachEffect(glow);

    LightView lights;
    lights.setDark(true);
    DrawPool& pool = beginPool(DrawPoolType::LIGHT);
    wearer->drawLight(Point(64, 64), &lights);
    // Only lights are recorded here: neither the paperdoll nor the effect puts a sprite into the
    // light pool.
    EXPECT_THAT(drawn(pool), IsEmpty());
    ASSERT_THAT(lights.getSources(), SizeIs(3));
    // The sources come in this order: the creature's own, the effect's, then the paperdoll's.
    EXPECT_EQ(lights.getSources()[0].pos, Point(64 + 16, 64 + 16)) << "its own, at the square's centre";
    EXPECT_EQ(lights.getSources()[0].intensity, 4);
    EXPECT_EQ(lights.getSources()[1].pos, Point(64, 64)) << "the attached effect's, at the walk offset";
    EXPECT_EQ(lights.getSources()[1].intensity, 2);
    // The paperdoll's light sits at its sprite, after the MountLook displacement of (4, 6), plus
    // 15 on each axis: (75, 73).
    EXPECT_EQ(lights.getSources()[2].pos, Point(64 - 4 + 15, 64 - 6 + 15)) << "the paperdoll's, at its sprite";
    EXPECT_EQ(lights.getSources()[2].color, 100);
}

TEST_F(CreatureDrawTest, ThePictureInARectangleFillsItOrASquareOfTheGivenSize)
{
    const CreaturePtr portrait = creature(PlainLook);
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
    pool.resize(Size(SurfaceWidth, SurfaceHeight));
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, [&] {
        // A size of 0 stretches the 64-pixel frame over the whole 256 rectangle, a factor of 4.
        portrait->drawOutfitInRect(Rect(Point(0, 0), Size(256, 256)), 0);
        // A size of 64 draws the frame unscaled in a 64 x 64 square at the rectangle's top-left.
        portrait->drawOutfitInRect(Rect(Point(300, 0), Size(256, 256)), 64);
    });
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.draw();

    // The 64 x 64 frame holds the 32 x 32 look in its bottom-right quarter (drawn at 32 + 8, less the
    // displacement 8), stretched 4 times into the rectangle.
    EXPECT_NEAR(pixelAt(128 + 4, 128 + 4)[0], 128, 2) << "the whole rectangle";
    EXPECT_NEAR(pixelAt(250, 250)[0], 128, 2);
    // Pixel 124 lies just left of and above the look's quarter, which starts at 32 * 4 = 128.
    EXPECT_EQ(pixelAt(124, 124)[0], 0);
    // In the 64 square, the look covers 32 to 64 on each axis: 40 is inside, 20 is before the
    // look, and 70 is beyond the square.
    EXPECT_NEAR(pixelAt(300 + 40, 40)[0], 128, 2) << "a 64 x 64 square at the top-left corner";
    EXPECT_EQ(pixelAt(300 + 20, 20)[0], 0);
    EXPECT_EQ(pixelAt(300 + 70, 40)[0], 0);
    EXPECT_EQ(pixelAt(300 + 40, 70)[0], 0);
}
