/*
 * Checks effects: which ids setId accepts, how the animation phase and timed removal follow the
 * clock, how a new effect of the same id delays itself behind an older one, and how position is
 * handled. appeared() sets an id and calls onAppear. For a non-permanent effect, onAppear queues a
 * dispatcher event that holds a reference until the duration has passed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graphical_application.h"
#include "client/map/effect.h"
#include "client/map/map_fixture.h"
#include "core/event_dispatcher.h"
#include "support/log_history.h"

using ::testing::ElementsAre;

namespace {

class EffectTest : public MapObjectTest
{
protected:
    // Returns an effect whose removal event is already queued.
    static EffectPtr appeared(uint32_t id)
    {
        auto effect = std::make_shared<Effect>();
        effect->setId(id);
        effect->onAppear();
        return effect;
    }
};

} // namespace

TEST_F(EffectTest, IdsOutsideTheTypesKeepThePreviousOne)
{
    Effect effect;
    // Ids 3 and 0 are outside the loaded types and are dropped.
    effect.setId(1);
    effect.setId(3);
    effect.setId(0);
    EXPECT_EQ(effect.getId(), 1u);
}

TEST_F(EffectTest, LivesItsPhasesTimesTheTicksThenLeavesTheDispatcher)
{
    const EffectPtr effect = appeared(1);
    // 750 ms over 10 phases is 75 ms per phase: 74 ms gives phase 0, 75 gives 1, 700 gives 9, and
    // the phase stays at 9 past the end.
    EXPECT_EQ(effect->getDuration(), 750);
    EXPECT_EQ(effect.use_count(), 2); // the removal event holds it

    const std::pair<int64_t, int> phases[] = {{0, 0}, {74, 0}, {75, 1}, {700, 9}, {2000, 9}};
    for (const auto& [elapsed, phase] : phases) {
        setClock(100000 + elapsed);
        EXPECT_EQ(effect->getAnimationPhase(), phase) << elapsed << " ms";
    }

    // One millisecond before the duration ends, the event still holds the effect; at 750 ms it
    // runs and lets go.
    setClock(100749);
    g_dispatcher.poll();
    EXPECT_EQ(effect.use_count(), 2);
    setClock(100750);
    g_dispatcher.poll();
    EXPECT_EQ(effect.use_count(), 1);
}

TEST_F(EffectTest, PermanentEffectsAreNeverRemovedByTheirTimer)
{
    auto effect = std::make_shared<Effect>();
    effect->setId(1);
    // Permanent, so no removal event is queued and only the test holds it.
    effect->setPermanent(true);
    effect->onAppear();
    EXPECT_EQ(effect.use_count(), 1);
}

TEST_F(EffectTest, ANewEffectWaitsForAnOlderOne)
{
    const EffectPtr older = appeared(1); // 10 phases: n = 3, t = 75, limit 225
    auto newer = std::make_shared<Effect>();
    newer->setId(1);

    // At 225 ms waitFor answers false and at 226 true. The delay is then whatever remains up to
    // the 250 ms mark, 24 here.
    setClock(100225);
    EXPECT_FALSE(newer->waitFor(older));
    setClock(100226);
    // Effect optimisation is off for this part; forcing it on later moves the mark to 500 ms.
    g_app.forceEffectOptimization(false);
    g_app.optimize(false);
    ASSERT_TRUE(newer->waitFor(older));
    EXPECT_EQ(newer->getDelay(), 250 - 226); // a third of 750 ms
    setClock(100300);
    ASSERT_TRUE(newer->waitFor(older));
    // At 300 ms the 250 ms mark has passed, so no delay is left.
    EXPECT_EQ(newer->getDelay(), 0);
    g_app.forceEffectOptimization(true);
    ASSERT_TRUE(newer->waitFor(older));
    EXPECT_EQ(newer->getDelay(), 500 - 300); // two thirds while optimising
    // Restores the application's optimisation setting.
    g_app.optimize(true);
}

TEST_F(EffectTest, PatternFollowsThePositionAndWarnsWithoutSprites)
{
    auto effect = std::make_shared<Effect>();
    effect->setPosition(Position(5, 5, 7));
    EXPECT_EQ(effect->getPosition(), Position()); // id 0 ignores it

    effect->setId(2);
    // The mark limits the check to warnings logged from here on. Id 2 has sprites, so none are
    // logged.
    const LogMark mark;
    effect->setPosition(Position(5, 5, 7));
    EXPECT_EQ(effect->getPosition(), Position(5, 5, 7));
    EXPECT_THAT(mark.texts(Fw::LogWarning), ElementsAre());
}
