/*
 * Checks the global attached-effect registry and effects attached to items: what registration
 * refuses and the error each refusal logs, how registered prototypes are copied, how setters
 * clamp, the bounce, pulse and fade waves, phase timing, looping, owner hiding, timed detaching
 * and clearing. Registrations stay in g_attachedEffects between tests, so the fixture clears it
 * after each one. Time-driven cases move the clock with setClock. Through pollAt they also run the
 * dispatcher, so removals due by a given millisecond happen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/map/attached_effect_manager.h"
#include "client/map/item.h"
#include "client/map/map_fixture.h"
#include "support/log_history.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class AttachedEffectTest : public MapObjectTest
{
protected:
    void TearDown() override
    {
        g_attachedEffects.clear();
        MapObjectTest::TearDown();
    }

    // Moves the clock and polls the dispatcher, so tasks due by that time run, as the timed-detach
    // and loop tests need.
    static void pollAt(int64_t millis)
    {
        setClock(millis);
        g_dispatcher.poll();
    }
};

} // namespace

// Thing and image registrations are refused for id 1 once it is taken. Registering by image needs
// the file to exist, not to hold a valid PNG. Registering thing 500 succeeds, but getById then
// fails with an invalid thing id.
TEST_F(AttachedEffectTest, RegistryRefusalsSayWhy)
{
    const LogMark mark;
    ASSERT_TRUE(g_attachedEffects.registerByThing(1, "aura", 1, ThingCategoryEffect));
    EXPECT_FALSE(g_attachedEffects.registerByThing(1, "again", 1, ThingCategoryEffect));
    EXPECT_FALSE(g_attachedEffects.registerByImage(1, "image", "/aura", true));
    EXPECT_FALSE(g_attachedEffects.registerByImage(2, "missing", "/nowhere", true));
    dir.write("glow.png", "not really a png");
    EXPECT_TRUE(g_attachedEffects.registerByImage(3, "glow", "/glow", true));
    EXPECT_TRUE(g_attachedEffects.registerByThing(4, "big", 500, ThingCategoryEffect));
    EXPECT_FALSE(g_attachedEffects.getById(9));
    EXPECT_FALSE(g_attachedEffects.getById(4));
    EXPECT_FALSE(AttachedEffect::create(0, ThingCategoryEffect));
    EXPECT_FALSE(AttachedEffect::create(1, ThingInvalidCategory));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("AttachedEffectManager::registerByThing(1, again): has already been registered.",
                            "AttachedEffectManager::registerByImage(1, image): has already been registered.",
                            "AttachedEffectManager::registerByImage(2, missing): Texture(/nowhere) not found.",
                            "AttachedEffectManager::getById(9): not found.",
                            "AttachedEffectManager::getById(4): invalid thing with id 500.",
                            "AttachedEffectManager::getInstance(0, 2): invalid thing with id or category.",
                            "AttachedEffectManager::getInstance(1, 4): invalid thing with id or category."));

    // An effect registered from an image carries no thing id, only its path.
    const AttachedEffectPtr image = g_attachedEffects.getById(3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getThingId(), 0);
    EXPECT_EQ(image->getImagePath(), "/glow");
}

// getById hands out a new object built from the registered prototype: children are the same shared
// pointers, while speed and per-direction offset and on-top settings are copied. setDirOffset for
// direction 2 leaves direction 1 as it was.
TEST_F(AttachedEffectTest, ClonesShareChildrenAndCopySettings)
{
    const AttachedEffectPtr prototype = g_attachedEffects.registerByThing(1, "aura", 1, ThingCategoryEffect);
    const AttachedEffectPtr child = AttachedEffect::create(2, ThingCategoryEffect);
    prototype->attachEffect(child);
    prototype->setSpeed(0.5f);
    prototype->setDirOffset(2, -3, 4, true);
    const AttachedEffectPtr copy = g_attachedEffects.getById(1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, prototype);
    EXPECT_THAT(copy->getChildren(), ElementsAre(child));
    EXPECT_FLOAT_EQ(copy->getSpeed(), 0.5f);
    EXPECT_EQ(copy->getOffset(2), Point(-3, 4));
    EXPECT_TRUE(copy->isOnTop(2));
    EXPECT_FALSE(copy->isOnTop(1));
}

TEST_F(AttachedEffectTest, SettersKeepToTheirRanges)
{
    AttachedEffect effect;
    effect.setSpeed(3.0f);
    EXPECT_FLOAT_EQ(effect.getSpeed(), 0.44f);
    // A direction past the last one reads back as NorthWest.
    effect.setDirection(static_cast<Vtr::Direction>(9));
    EXPECT_EQ(effect.getDirection(), Vtr::NorthWest);

    effect.setOffset(5, 6);
    const LogMark mark;
    // Directions 8 and 200 both lie outside 0 to DirectionCount - 1, so each call logs a warning
    // and changes nothing, as the loop below confirms for every direction.
    effect.setDirOffset(8, 1, 1, true);
    effect.setOnTopByDir(200, true);
    EXPECT_EQ(mark.texts(Fw::LogWarning).size(), 2u);
    for (uint8_t direction = 0; direction < AttachedEffect::DirectionCount; ++direction) {
        EXPECT_EQ(effect.getOffset(direction), Point(5, 6));
        EXPECT_FALSE(effect.isOnTop(direction));
    }
}

TEST_F(AttachedEffectTest, WavesRiseAndFall)
{
    AttachedEffect effect;
    // Bounce readings trace a triangle with a 20 ms period: 0 at 0 ms, up to 10 at 10 ms, back to
    // 0 at 20 ms.
    effect.setBounce(0, 10, 100);
    const std::pair<int64_t, int> readings[] = {{0, 0}, {5, 5}, {10, 10}, {15, 5}, {20, 0}};
    // Fresh, and after 100 hours of bouncing (a whole number of its 20 ms periods): still by the millisecond.
    for (const int64_t before : {int64_t{0}, int64_t{360'000'000}}) {
        for (const auto& [elapsed, value] : readings) {
            setClock(100000 + before + elapsed);
            EXPECT_EQ(effect.getBounceValue(), value) << before + elapsed << " ms";
        }
    }
    effect.setPulse(5, 10, 0); // no speed: off
    EXPECT_EQ(effect.getPulseValue(), 0);
    effect.setFade(3, 1, 100); // p = int(2 * 1 * 0.4) = 0: flat
    EXPECT_EQ(effect.getFadeValue(0.4f), 0);
}

// At half speed each 75 ms phase lasts 150 ms, so the step from phase 0 to phase 1 falls between
// 149 and 150 ms past 100000.
TEST_F(AttachedEffectTest, SlowerSpeedStretchesThePhases)
{
    const AttachedEffectPtr effect = AttachedEffect::create(1, ThingCategoryEffect);
    effect->setSpeed(0.5f);
    setClock(100149);
    EXPECT_EQ(effect->getCurrentPhase(), 0);
    setClock(100150);
    EXPECT_EQ(effect->getCurrentPhase(), 1);
}

TEST_F(AttachedEffectTest, LoopsEndAfterTheirRounds)
{
    const auto owner = Item::create(100);
    const AttachedEffectPtr effect = AttachedEffect::create(1, ThingCategoryEffect); // 10 phases of 75 ms
    effect->setLoop(2);
    owner->attachEffect(effect);
    // Frames are 25 ms apart, and the 105000 cap stops the loop even if the effect never leaves.
    int64_t now = 100000;
    // Each draw frame counts rounds; the effect goes once its second return to phase 0 is seen.
    while (!owner->getAttachedEffects().empty() && now < 105000) {
        owner->updateAttachedEffectRounds();
        pollAt(now += 25);
    }
    EXPECT_THAT(owner->getAttachedEffects(), IsEmpty());
    // Leaving after the second round, not the first or the third, puts the end between these two
    // bounds.
    EXPECT_GT(now, 100000 + 2 * 675);
    EXPECT_LT(now, 100000 + 3 * 675);
}

// The owner stays hidden while any attached effect has setHideOwner(true). Detaching an effect
// that is no longer attached returns false and changes nothing.
TEST_F(AttachedEffectTest, HidingNeedsEveryHiderDetached)
{
    const auto owner = Item::create(100);
    const auto first = AttachedEffect::create(1, ThingCategoryEffect);
    const auto second = AttachedEffect::create(2, ThingCategoryEffect);
    first->setHideOwner(true);
    second->setHideOwner(true);
    owner->attachEffect(first);
    owner->attachEffect(second);
    EXPECT_TRUE(owner->isHiddenByAttachedEffect());
    EXPECT_TRUE(owner->detachEffect(first));
    EXPECT_FALSE(owner->detachEffect(first));
    EXPECT_TRUE(owner->isHiddenByAttachedEffect());
    EXPECT_TRUE(owner->detachEffect(second));
    EXPECT_FALSE(owner->isHiddenByAttachedEffect());
}

// With a 500 ms duration, the effect is still attached at 100499 and is gone after the poll at
// 100500.
TEST_F(AttachedEffectTest, TimedEffectsDetachThemselves)
{
    const auto owner = Item::create(100);
    const auto effect = AttachedEffect::create(1, ThingCategoryEffect);
    effect->setDuration(500);
    owner->attachEffect(effect);
    pollAt(100499);
    EXPECT_THAT(owner->getAttachedEffects(), ElementsAre(effect));
    pollAt(100500);
    EXPECT_THAT(owner->getAttachedEffects(), IsEmpty());
}

// Odd-numbered effects are permanent, so clearing temporary ones keeps effects 1 and 3 in their
// attach order. The clone gets its own list, so clearAttachedEffects(true), which also drops
// permanent effects, empties the owner and leaves the copy's two.
TEST_F(AttachedEffectTest, TemporaryClearKeepsPermanentOnesInOrder)
{
    const auto owner = Item::create(100);
    std::vector<AttachedEffectPtr> effects;
    for (int i = 0; i < 4; ++i) {
        effects.push_back(AttachedEffect::create(1, ThingCategoryEffect));
        effects.back()->setPermanent(i % 2 == 1);
        owner->attachEffect(effects.back());
    }
    owner->clearTemporaryAttachedEffects();
    EXPECT_THAT(owner->getAttachedEffects(), ElementsAre(effects[1], effects[3]));

    const ItemPtr copy = owner->clone();
    EXPECT_THAT(copy->getAttachedEffects(), ElementsAre(effects[1], effects[3]));
    owner->clearAttachedEffects(true);
    EXPECT_THAT(owner->getAttachedEffects(), IsEmpty());
    EXPECT_EQ(copy->getAttachedEffects().size(), 2u);
}
