// The local player's statistics, skills, inventory and resources: which setters tell the scripts and with
// what, the refusals of out-of-range skills and slots, the dead-player rule, the duration clock of worn
// items, and the queries. Script events are collected as "name(arguments)" in the Lua list `events`.
#include "world_fixture.h"

#include "client/map/container.h"
#include "client/map/local_player.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Feature numbers used here. TearDown turns them off again because features are global game state.
constexpr Vtr::GameFeature GameItemDuration = 88;
constexpr Vtr::GameFeature GameLevelPercentHundredths = 131;

// Ids of the four items in the stats catalogue, in the order loadStatsDat writes their entries.
enum StatsItem : uint16_t
{
    Coin = 100,       // stackable
    ExpiringRing,     // worn in slot 9, wears out while worn
    ClockAmulet,      // worn in slot 2, clock-expire
    LastingRing,      // worn in slot 9, no expire flag
    LastStatsItem = LastingRing,
};

// Inventory slots matching the cloth slots written into the catalogue.
constexpr uint8_t RingSlot = 9;
constexpr uint8_t NecklaceSlot = 2;
// The dat attribute numbers at client version 860.
constexpr uint8_t AttrCloth = 32;
// Either flag lets a worn item's duration count down, as
// WornItemsWithADurationCountDownWithFeature88 shows.
constexpr uint8_t AttrClockExpire = 40;
constexpr uint8_t AttrExpire = 41;

// A local player whose pre-walks a test can queue.
class TestPlayer : public LocalPlayer
{
public:
    void addPreWalk(const Position& position) { m_preWalks.push_back(position); }
};

class LocalPlayerStatsTest : public WorldTest
{
protected:
    // Loads the stats catalogue, registers the player classes and getId with Lua, exposes the
    // player as the global player, and installs a recorder for each listed event. describe prints
    // tables as sorted key=value pairs and items as "item" plus their id. The Lua g_game is
    // replaced by a table whose onResourcesBalanceChange records as well.
    void SetUp() override
    {
        WorldTest::SetUp();
        loadStatsDat();
        g_lua.registerClass<LocalPlayer, Player>();
        g_lua.registerClass<TestPlayer, LocalPlayer>();
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        player = std::make_shared<TestPlayer>();
        g_lua.pushObject(player);
        g_lua.setGlobal("player");
        runLua(R"(
            events = {}
            local function describe(value)
                if type(value) == 'table' then
                    local keys = {}
                    for k, v in pairs(value) do table.insert(keys, k .. '=' .. tostring(v)) end
                    table.sort(keys)
                    return '{' .. table.concat(keys, ',') .. '}'
                elseif type(value) == 'userdata' then
                    return 'item' .. value:getId()
                end
                return tostring(value)
            end
            local function record(name)
                player[name] = function(self, ...)
                    local parts = {}
                    for i = 1, select('#', ...) do table.insert(parts, describe((select(i, ...)))) end
                    table.insert(events, name .. '(' .. table.concat(parts, ' ') .. ')')
                end
            end
            for _, name in ipairs({'onHealthChange', 'onManaChange', 'onManaShieldChange', 'onLevelChange',
                                   'onMagicLevelChange', 'onBaseMagicLevelChange', 'onSkillChange',
                                   'onBaseSkillChange', 'onExperienceChange', 'onExperienceRateChange',
                                   'onFreeCapacityChange', 'onTotalCapacityChange', 'onBaseCapacityChange',
                                   'onSoulChange', 'onStaminaChange', 'onRegenerationChange',
                                   'onOfflineTrainingChange', 'onStatesChange', 'onVocationChange',
                                   'onPremiumChange', 'onBlessingsChange', 'onSpellsChange', 'onHarmonyChange',
                                   'onSereneChange', 'onAttackInfoChange', 'onConvertedDamageChange',
                                   'onDefenseInfoChange', 'onFlatDamageHealingChange', 'onImbuementsChange',
                                   'onForgeBonusesChange', 'onCombatAbsorbValuesChange', 'onInventoryChange',
                                   'onTakeScreenshot'}) do
                record(name)
            end
            g_game = { onResourcesBalanceChange = function(...)
                table.insert(events, 'onResourcesBalanceChange(' .. table.concat({...}, ' ') .. ')')
            end })");
    }

    void TearDown() override
    {
        g_game.disableFeature(GameItemDuration);
        g_game.disableFeature(GameLevelPercentHundredths);
        player.reset();
        WorldTest::TearDown();
    }

    // Returns the recorded events and clears them.
    std::vector<std::string> events()
    {
        auto list = evalLua<std::vector<std::string>>("events");
        runLua("events = {}");
        return list;
    }

    std::shared_ptr<TestPlayer> player;

private:
    // Resets the types before loading, so only these entries exist: the stackable coin, the two
    // rings and the amulet with their cloth slots and expire flags, and one creature entry.
    void loadStatsDat()
    {
        g_things.resetThingTypes();
        Bytes dat;
        dat.u32(0x00120034).u16(LastStatsItem).u16(1).u16(0).u16(0);
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        plainEntry(dat, Bytes().u8(AttrCloth).u16(RingSlot).u8(AttrExpire));
        plainEntry(dat, Bytes().u8(AttrCloth).u16(NecklaceSlot).u8(AttrClockExpire));
        plainEntry(dat, Bytes().u8(AttrCloth).u16(RingSlot));
        plainEntry(dat, Bytes()); // creature 1
        dir.write("stats.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/stats"));
    }
};

} // namespace

TEST_F(LocalPlayerStatsTest, UnchangedValuesRaiseNothingAndChangesRaiseOnce)
{
    // Zero over zero matches the starting state and raises nothing. Events give the new values
    // first and the previous ones after, so the first health event ends in 0 0.
    player->setHealth(0, 0);
    player->setHealth(100, 200);
    player->setHealth(100, 200);
    // A new maximum alone is a change.
    player->setHealth(100, 250);
    player->setMana(5, 10);
    player->setMana(5, 10);
    player->setLevel(8, 40);
    player->setLevel(8, 40);
    player->setSkill(3, 20, 7);
    player->setSkill(3, 20, 7);
    player->setBaseSkill(3, 18);
    player->setBaseSkill(3, 18);
    // 2 to the power 40 is past 32 bits and still comes through whole, as 1099511627776.
    player->setExperience(1ull << 40);
    player->setExperience(1ull << 40);
    player->setStates(0x10);
    player->setStates(0x10);
    EXPECT_THAT(events(), ElementsAre("onHealthChange(100 200 0 0)", "onHealthChange(100 250 100 200)",
                                      "onManaChange(5 10 0 0)", "onLevelChange(8 40 0 0)",
                                      "onSkillChange(3 20 7 0 0)", "onBaseSkillChange(3 18 0)",
                                      "onExperienceChange(1099511627776 0)", "onStatesChange(16 0)"));
    EXPECT_EQ(player->getMaxHealth(), 250u);
    EXPECT_EQ(player->getSkillBaseLevel(3), 18);
}

TEST_F(LocalPlayerStatsTest, EverySetterTellsItsEventWithItsArguments)
{
    // Each setter raises its event once, new values first and previous ones after, and a repeated
    // experience rate or absorb list raises nothing more. Tables print as sorted key=value pairs,
    // so the spell list {1, 300} shows as {1=1,2=300}, with an empty previous list.
    player->setManaShield(3, 9);
    player->setMagicLevel(12, 55);
    player->setBaseMagicLevel(10);
    player->setExperienceRate(2, 150);
    player->setExperienceRate(2, 150);
    player->setFreeCapacity(400);
    player->setTotalCapacity(500);
    player->setBaseCapacity(450);
    player->setSoul(100);
    player->setStamina(2520);
    player->setRegenerationTime(30);
    player->setOfflineTrainingTime(720);
    player->setVocation(4);
    player->setPremium(true);
    player->setBlessings(0x1F, 2);
    player->setSpells({1, 300});
    player->setAttackInfo(45, 3);
    player->setConvertedDamage(0.25, 4);
    player->setDefenseInfo({20, 15, 3, 0.5, 1.5, 7});
    player->setFlatDamageHealing(11);
    player->setImbuements({1, 2, 3, 4, 5});
    player->setForgeBonuses({0.5, 1, 2});
    player->setCombatAbsorbValues({{1, 0.5}, {4, 2}});
    player->setCombatAbsorbValues({{1, 0.5}, {4, 2}});
    player->onTakeScreenshot(6);
    EXPECT_THAT(events(),
                ElementsAre("onManaShieldChange(3 9 0 0)", "onMagicLevelChange(12 55 0 0)",
                            "onBaseMagicLevelChange(10 0)", "onExperienceRateChange(2 150)",
                            "onFreeCapacityChange(400 0)", "onTotalCapacityChange(500 0)",
                            "onBaseCapacityChange(450)", "onSoulChange(100 0)", "onStaminaChange(2520 0)",
                            "onRegenerationChange(30 0)", "onOfflineTrainingChange(720 0)", "onVocationChange(4 0)",
                            "onPremiumChange(true)", "onBlessingsChange(31 0 2)", "onSpellsChange({1=1,2=300} {})",
                            "onAttackInfoChange(45 3)", "onConvertedDamageChange(0.25 4)",
                            "onDefenseInfoChange(20 15 3 0.5 1.5 7)", "onFlatDamageHealingChange(11)",
                            "onImbuementsChange(1 2 3 4 5)", "onForgeBonusesChange(0.5 1 2)",
                            "onCombatAbsorbValuesChange({1=0.5,4=2})", "onTakeScreenshot(6)"));
    // The server's vocation is separate from the creature's own.
    player->Creature::setVocation(9);
    // Calling the creature's own setter leaves the value the player reports unchanged, at 4.
    EXPECT_EQ(player->getVocation(), 4);
}

TEST_F(LocalPlayerStatsTest, HarmonyAndSereneTellEvenWhenUnchanged)
{
    // Unlike the other setters these always raise an event, so a repeat shows the old and new
    // values as equal.
    player->setHarmony(3);
    player->setHarmony(3);
    player->setSerene(false);
    EXPECT_THAT(events(), ElementsAre("onHarmonyChange(3 0)", "onHarmonyChange(3 3)", "onSereneChange(false false)"));
}

TEST_F(LocalPlayerStatsTest, OutOfRangeSkillsAndSlotsAreRefusedWithTheTrace)
{
    // Skill 17, skill 200 and slot 16 are each rejected with an error log and no event. The
    // getters answer 0 or null for such indices, 255 included.
    player->setSkill(17, 5, 5);
    player->setBaseSkill(200, 5);
    player->setInventoryItem(16, item(Coin, 1));
    EXPECT_THAT(events(), IsEmpty());
    const auto errors = logged(Fw::LogError);
    EXPECT_EQ(std::ranges::count_if(errors, [](const std::string& line) { return line.starts_with("invalid skill"); }), 2);
    EXPECT_THAT(errors, Contains(HasSubstr("invalid slot")));

    EXPECT_EQ(player->getSkillLevel(17), 0);
    EXPECT_EQ(player->getSkillBaseLevel(255), 0);
    EXPECT_EQ(player->getSkillLevelPercent(17), 0);
    EXPECT_EQ(player->getInventoryItem(16), nullptr);
}

TEST_F(LocalPlayerStatsTest, ADeadPlayerStopsItsPreWalkAndLocksWalking)
{
    // Health 0 with health percent 0 locks walking for a while: still locked at the moment of
    // death, free again 250 ms later.
    setClock(50000);
    player->setHealthPercent(0);
    player->setHealth(0, 100);
    EXPECT_TRUE(player->isWalkLocked());
    advance(250);
    EXPECT_FALSE(player->isWalkLocked());

    // A pre-walk in progress stops at once.
    player->setHealthPercent(50);
    player->setPosition(Position(100, 100, 7));
    player->setSpeed(200);
    // A pre-walk east starts a step; death ends it at once and locks walking again.
    player->preWalk(Vtr::East);
    ASSERT_TRUE(player->isWalking());
    player->setHealthPercent(0);
    player->setHealth(0, 90);
    EXPECT_FALSE(player->isWalking());
    EXPECT_TRUE(player->isWalkLocked());

    // An unchanged health is no news: it locks nothing again.
    player->unlockWalk();
    // Health is already 0 of 90, so setHealth sees no change and locks nothing.
    player->setHealth(0, 90);
    EXPECT_FALSE(player->isWalkLocked());

    // A living player is not locked by a health change.
    player->unlockWalk();
    player->setHealthPercent(80);
    // With health percent at 80, a change of health is not a death.
    player->setHealth(70, 90);
    EXPECT_FALSE(player->isWalkLocked());
}

TEST_F(LocalPlayerStatsTest, InventoryChangesTellTheSlotTheItemAndThePreviousOne)
{
    const ItemPtr first = item(Coin, 5);
    const ItemPtr second = item(LastingRing);
    // Each event gives the slot, the new item and the previous one, with nil for an empty slot.
    // Setting the same item twice raises only one event.
    player->setInventoryItem(RingSlot, first);
    player->setInventoryItem(RingSlot, first);
    player->setInventoryItem(RingSlot, second);
    player->setInventoryItem(RingSlot, nullptr);
    EXPECT_THAT(events(), ElementsAre("onInventoryChange(9 item100 nil)", "onInventoryChange(9 item103 item100)",
                                      "onInventoryChange(9 nil item103)"));
}

TEST_F(LocalPlayerStatsTest, WornItemsWithADurationCountDownWithFeature88)
{
    // Wears a new item with 60 s left in the given slot and returns it.
    const auto wornWith = [&](uint16_t id, uint8_t slot) {
        const ItemPtr made = item(id);
        made->setDurationTime(60);
        player->setInventoryItem(slot, made);
        return made;
    };
    // Without the feature nothing counts down.
    EXPECT_FALSE(wornWith(ExpiringRing, RingSlot)->isCountingDown());

    g_game.enableFeature(GameItemDuration);
    const ItemPtr ring = wornWith(ExpiringRing, RingSlot);
    EXPECT_TRUE(ring->isCountingDown());
    // 10.5 s out of 60 leaves 49.5 s, which reads as 49.
    advance(10500);
    EXPECT_EQ(ring->getDurationTime(), 49u);
    // The clock-expire flag works like the expire one.
    EXPECT_TRUE(wornWith(ClockAmulet, NecklaceSlot)->isCountingDown());
    // Not its cloth slot, or no expire flag: the clock stays still.
    EXPECT_FALSE(wornWith(ExpiringRing, NecklaceSlot)->isCountingDown());
    EXPECT_FALSE(wornWith(LastingRing, RingSlot)->isCountingDown());
    // Without a duration nothing changes.
    const ItemPtr spent = item(ExpiringRing);
    player->setInventoryItem(RingSlot, spent);
    EXPECT_FALSE(spent->isCountingDown());
}

TEST_F(LocalPlayerStatsTest, CountsComeFromTheServersTableElseFromTheSlots)
{
    // Stackables add their counts, 30 + 12 = 42, and a non-stackable counts 1. A second argument
    // of 1 finds nothing, and so does id 0.
    player->setInventoryItem(3, item(Coin, 30));
    player->setInventoryItem(5, item(Coin, 12));
    player->setInventoryItem(RingSlot, item(LastingRing));
    EXPECT_EQ(player->getInventoryCount(Coin, 0), 42u);
    EXPECT_EQ(player->getInventoryCount(LastingRing, 0), 1u);
    EXPECT_EQ(player->getInventoryCount(LastingRing, 1), 0u);
    EXPECT_EQ(player->getInventoryCount(0, 0), 0u);

    // The server's table wins for the entries it has: the coin reads 1000, while the ring, absent
    // from the table, still comes from the slots.
    player->setInventoryCountCache({{{Coin, 0}, 1000}});
    EXPECT_EQ(player->getInventoryCount(Coin, 0), 1000u);
    EXPECT_EQ(player->getInventoryCount(LastingRing, 0), 1u);

    // Matches id and second argument against the slots; id 0 is not found.
    EXPECT_TRUE(player->hasEquippedItemId(LastingRing, 0));
    EXPECT_FALSE(player->hasEquippedItemId(LastingRing, 2));
    EXPECT_FALSE(player->hasEquippedItemId(0, 0));
}

TEST_F(LocalPlayerStatsTest, CountsTakeInTheOpenContainers)
{
    g_lua.registerClass<Container>();
    player->setInventoryItem(3, item(Coin, 30));
    // Container 0 holds 5 coins and a ring. Index 1 stays empty, and container 2 holds 7 coins and
    // a ring.
    g_game.processOpenContainer(0, item(LastingRing), "bag", 8, false, {item(Coin, 5), item(LastingRing)}, true,
                                false, 2, 0);
    // An empty entry in the table is no container.
    EXPECT_EQ(g_game.getContainer(1), nullptr);
    g_game.processOpenContainer(2, item(LastingRing), "box", 8, false, {item(Coin, 7), item(LastingRing)}, true,
                                false, 2, 0);
    // 30 in slot 3, plus 5 and 7 from the open containers, gives 42.
    EXPECT_EQ(player->getInventoryCount(Coin, 0), 42u);
    // A container's own item is not in it, and an item that is not stackable counts 1.
    EXPECT_EQ(player->getInventoryCount(LastingRing, 0), 2u);

    // Closing a container takes its items out of the counts: 42 − 7 = 35, then 35 − 5 = 30.
    g_game.processCloseContainer(2);
    EXPECT_EQ(player->getInventoryCount(Coin, 0), 35u);
    g_game.processCloseContainer(0);
    EXPECT_EQ(player->getInventoryCount(Coin, 0), 30u);
}

TEST_F(LocalPlayerStatsTest, LevelPercentInHundredthsWithFeature131)
{
    // With feature 131 on, the raw 5000 is read as hundredths: 5000 / 100 = 50.
    player->setLevel(10, 5000);
    EXPECT_EQ(player->getLevelPercent(), 5000);
    g_game.enableFeature(GameLevelPercentHundredths);
    EXPECT_EQ(player->getLevelPercent(), 50);
}

TEST_F(LocalPlayerStatsTest, BalancesTellGGameAndMoneyIsTypesZeroAndOne)
{
    // The Lua g_game receives the new balance, the previous balance and the type; a repeat raises
    // nothing.
    player->setResourceBalance(0, 100);
    player->setResourceBalance(1, 50);
    player->setResourceBalance(2, 7);
    player->setResourceBalance(2, 7);
    player->setResourceBalance(0, 0);
    EXPECT_THAT(events(), ElementsAre("onResourcesBalanceChange(100 0 0)", "onResourcesBalanceChange(50 0 1)",
                                      "onResourcesBalanceChange(7 0 2)", "onResourcesBalanceChange(0 100 0)"));
    // Money is types 0 and 1 added together, 100 + 50 = 150. An unknown type reads 0.
    player->setResourceBalance(0, 100);
    EXPECT_EQ(player->getTotalMoney(), 150u);
    EXPECT_EQ(player->getResourceBalance(9), 0u);
}

TEST_F(LocalPlayerStatsTest, SightIsTheAwareRangeLessItsOuterRing)
{
    // With this range, the player at (100, 100, 7) sees x from 93 to 107 and y from 95 to 105, and
    // nothing on another floor.
    g_map.setAwareRange({8, 6, 9, 7});
    player->setPosition(Position(100, 100, 7));
    EXPECT_TRUE(player->hasSight(Position(107, 105, 7)));
    EXPECT_TRUE(player->hasSight(Position(93, 95, 7)));
    EXPECT_FALSE(player->hasSight(Position(108, 100, 7)));
    EXPECT_FALSE(player->hasSight(Position(100, 106, 7)));
    EXPECT_FALSE(player->hasSight(Position(100, 100, 6)));
}

TEST_F(LocalPlayerStatsTest, TheInformationBarsShowManaShieldHarmonyAndTheServersVocation)
{
    player->setMana(30, 60);
    player->setManaShield(5, 10);
    player->setHarmony(4);
    player->setSerene(true);
    player->setVocation(5);
    // The bars carry the values set here, with the vocation taken from the player's own
    // setVocation.
    const auto bars = player->getPlayerBars();
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->mana, 30);
    EXPECT_EQ(bars->maxMana, 60);
    EXPECT_EQ(bars->manaShield, 5);
    EXPECT_EQ(bars->maxManaShield, 10);
    EXPECT_EQ(bars->harmony, 4);
    EXPECT_TRUE(bars->serene);
    EXPECT_EQ(bars->vocation, 5);
}
