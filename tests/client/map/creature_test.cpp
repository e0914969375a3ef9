/*
 * Drives a scripted creature through the map and its setters, and checks which Lua events reach
 * the scripts, in what order and with which arguments. The fixture installs a recording handler
 * for each listed event on the global walker. Each call then appends "name(arguments)" to the Lua
 * list events. events() hands that list back and empties it, so each expectation covers only the
 * calls made since the previous one. move() performs a server move inside one dispatcher round,
 * and the tests use it to compare steps, teleports and floor changes.
 */
#include "world_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Records the creature's script events as "name(arguments)".
class CreatureTest : public WorldTest
{
protected:
    // The global must exist before the recording script runs, because record() assigns fields on
    // walker. A table argument prints as "x,y,z" when it has an x field and otherwise as "outfit"
    // plus its type; a nil argument prints as nil.
    void SetUp() override
    {
        WorldTest::SetUp();
        runLua("events = {}");
        walker = creature(42);
        setGlobalCreature("walker", walker);
        runLua(R"(
            local function record(name)
                walker[name] = function(self, ...)
                    local parts = {}
                    for i = 1, select('#', ...) do
                        local value = select(i, ...)
                        if type(value) == 'table' then
                            table.insert(parts, value.x and (value.x .. ',' .. value.y .. ',' .. value.z) or 'outfit' .. value.type)
                        else
                            table.insert(parts, tostring(value))
                        end
                    end
                    table.insert(events, name .. '(' .. table.concat(parts, ' ') .. ')')
                end
            end
            for _, name in ipairs({'onAppear', 'onDisappear', 'onWalk', 'onHealthPercentChange', 'onDeath',
                                   'onSkullChange', 'onSpeedChange', 'onChangeName', 'onOutfitChange',
                                   'onPositionChange', 'onIconsChange'}) do
                record(name)
            end)");
    }

    // Makes the creature reachable from Lua under the given name.
    static void setGlobalCreature(const char* name, const CreaturePtr& value)
    {
        g_lua.pushObject(value);
        g_lua.setGlobal(name);
    }

    // Reads the recorded list and clears it in the same step, so the next call returns only later
    // events.
    std::vector<std::string> events()
    {
        auto list = evalLua<std::vector<std::string>>("events");
        runLua("events = {}");
        return list;
    }

    // A server move: off the old tile, onto the new one, in one dispatcher round.
    void move(const Position& to, bool oneStep)
    {
        // Without allowAppearWalk the re-add is not taken as a step. AppearingStepsAndTeleports
        // shows that even with the flag, a move of two tiles still comes out as disappear and
        // appear.
        if (oneStep)
            walker->allowAppearWalk();
        g_map.removeThing(walker);
        g_map.addThing(walker, to);
        // The removal is only carried out in the dispatcher round, so removing and re-adding
        // before the poll lets the creature count as moved rather than gone.
        g_dispatcher.poll();
    }

    CreaturePtr walker;
};

} // namespace

TEST_F(CreatureTest, HealthChangesRaiseTheirEventsOnce)
{
    // The first report gives 101 as the previous value, the creature's value before any set.
    // Repeating a value raises nothing, and reaching 0 adds a single onDeath.
    walker->setHealthPercent(100);
    walker->setHealthPercent(100);
    walker->setHealthPercent(0);
    walker->setHealthPercent(0);
    EXPECT_THAT(events(), ElementsAre("onHealthPercentChange(100 101)", "onHealthPercentChange(0 100)", "onDeath()"));
    EXPECT_TRUE(walker->isDead());
    // This is the colour of the dead creature; the 95 below brings back the green one.
    EXPECT_EQ(walker->getInformationColor(), Color(133, 12, 12));
    walker->setHealthPercent(95);
    EXPECT_EQ(walker->getInformationColor(), Color(0, 188, 0));
}

TEST_F(CreatureTest, SettersTellTheScriptsOnlyOfChanges)
{
    // A repeated skull or name is dropped. Each icon raises its own onIconsChange, which prints
    // the icon's three values in reverse order.
    walker->setSkull(3);
    walker->setSkull(3);
    walker->setName("Rat");
    walker->setName("Rat");
    walker->setIcons({{5, 1, 7}, {0, 2, 9}});
    EXPECT_THAT(events(), ElementsAre("onSkullChange(3)", "onChangeName(Rat )", "onIconsChange(7 1 5)",
                                      "onIconsChange(9 2 0)"));
    ASSERT_EQ(walker->getIcons().size(), 2u);
    // A freshly created creature has no icons.
    EXPECT_THAT(Creature::create()->getIcons(), IsEmpty());
}

TEST_F(CreatureTest, HandlerSetAfterMissedEventsIsCalledFromThenOn)
{
    // The misses are remembered per event; a handler set on any "on" field must reach every one of them.
    const auto other = creature(43);
    // other gets no recording handlers, so its first two skull changes and first two speed changes
    // find no script field and go unheard.
    setGlobalCreature("other", other);
    other->setSkull(1);
    other->setSpeed(10);
    other->setSkull(2);
    other->setSpeed(11);
    runLua("other.onSkullChange = function(self, skull) table.insert(events, 'skull' .. skull) end");
    other->setSkull(3);
    // This change comes before the speed handler exists and is lost, while the skull change just
    // before it already reaches its new handler.
    other->setSpeed(20);
    runLua("other.onSpeedChange = function(self, speed) table.insert(events, 'speed' .. speed) end");
    other->setSpeed(30);
    other->setSkull(4);
    EXPECT_THAT(events(), ElementsAre("skull3", "speed30", "skull4"));
}

TEST_F(CreatureTest, AppearingStepsAndTeleports)
{
    const Position start(100, 100, 7);
    // Puts ground under the start tile. The first add reports the new position with nil as the
    // previous one, then onAppear.
    g_map.addThing(item(Ground150), start);
    g_map.addThing(walker, start);
    EXPECT_FALSE(walker->isRemoved());
    EXPECT_THAT(events(), ElementsAre("onPositionChange(100,100,7 nil)", "onAppear()"));

    // Re-added where it stands: a turn, no event.
    g_map.removeThing(walker);
    g_map.addThing(walker, start);
    g_dispatcher.poll();
    EXPECT_THAT(events(), IsEmpty());

    // With allowAppearWalk, a move to an adjacent tile is a walk: the position change comes first,
    // then onWalk from the old to the new position, and the creature is left mid-step.
    move(Position(101, 100, 7), true);
    EXPECT_THAT(events(), ElementsAre("onPositionChange(101,100,7 100,100,7)", "onWalk(100,100,7 101,100,7)"));
    EXPECT_TRUE(walker->isWalking());

    // Two tiles is too far for a step, so the same flag gives disappear and appear, and the
    // earlier step is ended.
    move(Position(103, 100, 7), true);
    EXPECT_THAT(events(),
                ElementsAre("onPositionChange(103,100,7 101,100,7)", "onDisappear()", "onAppear()"));
    EXPECT_FALSE(walker->isWalking());

    // A floor change without the flag is a teleport as well.
    move(Position(103, 100, 8), false);
    EXPECT_THAT(events(),
                ElementsAre("onPositionChange(103,100,8 103,100,7)", "onDisappear()", "onAppear()"));
}

TEST_F(CreatureTest, TakenOffTheMapItDisappearsAtTheNextDispatcherRound)
{
    g_map.addThing(walker, Position(100, 100, 7));
    events();
    // Until the dispatcher round the creature still counts as present. Only the poll removes it,
    // invalidates its position and reports nil as the new position with the old one as the
    // previous.
    g_map.removeThing(walker);
    EXPECT_FALSE(walker->isRemoved());
    g_dispatcher.poll();
    EXPECT_TRUE(walker->isRemoved());
    EXPECT_FALSE(walker->getPosition().isValid());
    EXPECT_THAT(events(), ElementsAre("onDisappear()", "onPositionChange(nil 100,100,7)"));

    // Placed again, it appears as the first time.
    g_map.addThing(walker, Position(100, 100, 7));
    EXPECT_THAT(events(), ElementsAre("onPositionChange(100,100,7 nil)", "onAppear()"));
}

TEST_F(CreatureTest, OutfitsOfNoCategoryTakeOneFromTheirAuxiliaryType)
{
    Outfit outfit;
    outfit.type = 2;
    walker->setOutfit(outfit);
    // With no category given, the look is read as a creature outfit of type 2, and the thing type
    // follows it.
    EXPECT_EQ(walker->getOutfit().category, ThingCategoryCreature);
    EXPECT_EQ(walker->getThingType()->getId(), 2);

    // An auxiliary type switches the look to the item category, and the thing type becomes that
    // item id. The events print the new outfit type, then the previous one, so the second event
    // reads 2 and 2 even though the category changed.
    outfit.auxType = Plain;
    walker->setOutfit(outfit);
    EXPECT_EQ(walker->getOutfit().category, ThingCategoryItem);
    EXPECT_EQ(walker->getThingType()->getId(), Plain);
    EXPECT_THAT(events(), ElementsAre("onOutfitChange(outfit2 outfit1)", "onOutfitChange(outfit2 outfit2)"));

    // An unknown look is refused and keeps the previous outfit.
    Outfit unknown;
    unknown.category = ThingCategoryCreature;
    unknown.type = 77;
    // Type 77 has no creature thing type. setOutfit logs an error naming the creature id and
    // leaves both the outfit and the events untouched.
    walker->setOutfit(unknown);
    EXPECT_EQ(walker->getOutfit().auxType, Plain);
    EXPECT_THAT(logged(Fw::LogError), Contains("Creature::setOutfit - Invalid thing type for creature 42."));
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(CreatureTest, DirectionsAndTurns)
{
    // A diagonal direction is kept as given but drawn with the East pattern. An invalid direction
    // is ignored, and a turn while standing takes effect at once.
    walker->setDirection(Vtr::NorthEast);
    EXPECT_EQ(walker->getDirection(), Vtr::NorthEast);
    EXPECT_EQ(walker->getPatternX(), Vtr::East);
    walker->setDirection(Vtr::InvalidDirection);
    EXPECT_EQ(walker->getDirection(), Vtr::NorthEast);
    walker->turnTo(Vtr::West);
    EXPECT_EQ(walker->getDirection(), Vtr::West);
}

TEST_F(CreatureTest, MarksAndCounters)
{
    // Square colour 0 gives (0, 0, 51) and 216 gives an all-zero rgba. Once the volatile square
    // duration has passed, the dispatcher round hides the square.
    walker->addTimedSquare(0);
    EXPECT_TRUE(walker->isTimedSquareVisible());
    EXPECT_EQ(walker->getTimedSquareColor(), Color(0, 0, 51));
    walker->addTimedSquare(216);
    EXPECT_EQ(walker->getTimedSquareColor().rgba(), 0u);
    advance(g_gameConfig.getVolatileSquareDuration());
    g_dispatcher.poll();
    EXPECT_FALSE(walker->isTimedSquareVisible());

    // Each disable counts up and each enable counts down, so two disables need two enables. The
    // count stops at 0 rather than going negative, as the returned 0 shows.
    walker->setDisableWalkAnimation(true);
    walker->setDisableWalkAnimation(true);
    walker->setDisableWalkAnimation(false);
    EXPECT_TRUE(walker->isDisabledWalkAnimation());
    walker->setDisableWalkAnimation(false);
    EXPECT_FALSE(walker->isDisabledWalkAnimation());
    EXPECT_EQ(walker->setDisableWalkAnimation(false), 0);

    EXPECT_EQ(walker->getText(), "");
    walker->setText("hi", Color::red);
    EXPECT_EQ(walker->getText(), "hi");
    walker->clearText();
    EXPECT_EQ(walker->getText(), "");
}

TEST_F(CreatureTest, Kinds)
{
    // Each subclass answers its own kind query, and the plain creature from creature() is not a
    // player.
    const auto npc = std::make_shared<Npc>();
    EXPECT_TRUE(npc->isCreature());
    EXPECT_TRUE(npc->isNpc());
    EXPECT_FALSE(npc->isPlayer());
    EXPECT_TRUE(std::make_shared<Player>()->isPlayer());
    EXPECT_TRUE(std::make_shared<Monster>()->isMonster());
    EXPECT_FALSE(walker->isPlayer());
}
