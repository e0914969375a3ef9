// Scripts read and set the local player's state through g_game.getLocalPlayer(): setters tell the player's
// events only on a change, out-of-range skills and slots are refused (without wrapping onto a valid one),
// and the queries answer what the player holds.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/things/dat_bytes.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Each test has a LocalPlayer set in g_game, which Lua reads back as player. Its six events append
// name(args) to events. Items print as "item" plus their id and other values go through tostring,
// so nil reads 'nil'.
class LocalPlayerApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 plain, 101 stackable; creature 1.
        Bytes dat;
        dat.u32(0x00120034).u16(101).u16(1).u16(0).u16(0);
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
        g_map.init();
        // The player must be registered in g_game before the Lua below reads it into player.
        player = LocalPlayer::create();
        g_game.setLocalPlayer(player);
        runLua(R"(
            player = g_game.getLocalPlayer()
            events = {}
            for _, name in ipairs({'onHealthChange', 'onSkillChange', 'onStatesChange', 'onInventoryChange',
                                   'onTotalCapacityChange', 'onLevelChange'}) do
                player[name] = function(self, ...)
                    local parts = {}
                    for i = 1, select('#', ...) do
                        local value = select(i, ...)
                        parts[i] = type(value) == 'userdata' and ('item' .. value:getId()) or tostring(value)
                    end
                    table.insert(events, name .. '(' .. table.concat(parts, ' ') .. ')')
                end
            end)");
    }

    void TearDown() override
    {
        // Clears g_game's reference before dropping this one. Feature 131 is disabled because
        // SettersTellOnlyChanges enables it and g_game outlives each test.
        g_game.setLocalPlayer(nullptr);
        player.reset();
        g_map.clean();
        g_game.disableFeature(131);
        ClientApiTest::TearDown();
    }

    LocalPlayerPtr player;
};

} // namespace

// Each setter but the last two is called twice, and only the first call appears in events, with
// the new values followed by the old ones (0 at start). setLevel's percent of 5000 is read back
// raw until feature 131 is on, and then as 5000 / 100 = 50.
TEST_F(LocalPlayerApiTest, SettersTellOnlyChanges)
{
    expectPasses({"setters", R"(
        player:setHealth(50, 100)
        player:setHealth(50, 100)
        player:setSkill(2, 30, 40)
        player:setSkill(2, 30, 40)
        player:setStates(4)
        player:setStates(4)
        player:setTotalCapacity(900)
        player:setLevel(9, 5000)
        eq(events, {'onHealthChange(50 100 0 0)', 'onSkillChange(2 30 40 0 0)', 'onStatesChange(4 0)',
                    'onTotalCapacityChange(900 0)', 'onLevelChange(9 5000 0 0)'})
        eq(player:getHealth(), 50)
        eq(player:getMaxHealth(), 100)
        eq(player:getSkillLevel(2), 30)
        eq(player:getSkillLevelPercent(2), 40)
        eq(player:getStates(), 4)
        eq(player:getTotalCapacity(), 900)
        eq(player:getLevelPercent(), 5000)
        g_game.enableFeature(131)
        eq(player:getLevelPercent(), 50)
    )"});
}

// Skill 259 and slot 260 are refused rather than cut to eight bits (259 - 256 = 3, 260 - 256 = 4).
// Skill 17, skill -1 and slot 16 are refused too. Reads at bad indices give 0 or nil, and only the
// two valid sets reach events.
TEST_F(LocalPlayerApiTest, OutOfRangeSkillsAndSlotsNeitherWrapNorChange)
{
    expectPasses({"ranges", R"(
        player:setSkill(3, 10, 0)
        -- 259 would be skill 3 in eight bits.
        player:setSkill(259, 99, 0)
        player:setSkill(17, 99, 0)
        player:setSkill(-1, 99, 0)
        eq(player:getSkillLevel(3), 10)
        eq(player:getSkillLevel(259), 0)
        eq(player:getSkillBaseLevel(17), 0)
        eq(player:getSkillLevelPercent(-1), 0)
        player:setInventoryItem(4, Item.create(100))
        player:setInventoryItem(260, Item.create(101))
        player:setInventoryItem(16, Item.create(101))
        eq(player:getInventoryItem(4):getId(), 100)
        eq(player:getInventoryItem(260), nil)
        eq(player:getInventoryItem(16), nil)
        eq(events, {'onSkillChange(3 10 0 0 0)', 'onInventoryChange(4 item100 nil)'})
    )"});
    // The three refused skills and two refused slots each log one error starting with these
    // prefixes.
    const auto errors = logged(Fw::LogError);
    EXPECT_EQ(std::ranges::count_if(errors, [](const std::string& line) { return line.starts_with("invalid skill"); }), 3);
    EXPECT_EQ(std::ranges::count_if(errors, [](const std::string& line) { return line.starts_with("invalid slot"); }), 2);
}

// Slot 5 holds 25 of item 101, which both queries find. The balances of kinds 0 and 1 add up to
// the total money of 150, while the 7 set on kind 2 is left out, and an unset kind reads 0.
// Experience of 2^40 reads back whole, so it is held wider than 32 bits.
TEST_F(LocalPlayerApiTest, InventoryResourcesAndFlags)
{
    expectPasses({"queries", R"(
        local coins = Item.create(101)
        coins:setCount(25)
        player:setInventoryItem(5, coins)
        eq(player:getInventoryCount(101, 0), 25)
        eq(player:hasEquippedItemId(101, 0), true)
        eq(player:hasEquippedItemId(100, 0), false)

        g_game.onResourcesBalanceChange = function(amount, old, kind)
            table.insert(events, 'balance ' .. amount .. ' ' .. old .. ' ' .. kind)
        end
        player:setResourceBalance(0, 100)
        player:setResourceBalance(1, 50)
        player:setResourceBalance(2, 7)
        eq(player:getResourceBalance(1), 50)
        eq(player:getResourceBalance(9), 0)
        eq(player:getTotalMoney(), 150)

        -- The creature's vocation is another field than the one the server's player data sets.
        player:setVocation(5)
        eq(player:getVocation(), 0)

        player:setKnown(true)
        eq(player:isKnown(), true)
        eq(player:isPremium(), false)
        eq(player:isSerene(), false)
        eq(player:getHarmony(), 0)
        eq(player:isSupplyStashAvailable(), false)
        eq(player:getBlessings(), 0)
        eq(player:getBaseCapacity(), 0)
        eq(player:getStoreExpBoostTime(), 0)

        player:setExperience(2 ^ 40)
        eq(player:getExperience(), 2 ^ 40)
        player:setMana(3, 4)
        player:setManaShield(1, 2)
        player:setMagicLevel(7, 8)
        player:setSoul(9)
        player:setStamina(10)
        player:setFreeCapacity(11)
        eq({player:getMana(), player:getMaxMana(), player:getManaShield(), player:getMaxManaShield(),
            player:getMagicLevel(), player:getMagicLevelPercent(), player:getSoul(), player:getStamina(),
            player:getFreeCapacity()}, {3, 4, 1, 2, 7, 8, 9, 10, 11})
    )"});
}

// With the player at (100, 100, 7), a tile 7 east and 5 south is in sight. A tile 8 east is not,
// and neither is any tile on another floor.
TEST_F(LocalPlayerApiTest, SightFollowsTheAwareRange)
{
    g_map.setAwareRange({8, 6, 9, 7});
    player->setPosition(Position(100, 100, 7));
    expectPasses({"sight", R"(
        eq(player:hasSight({x = 107, y = 105, z = 7}), true)
        eq(player:hasSight({x = 108, y = 100, z = 7}), false)
        eq(player:hasSight({x = 100, y = 100, z = 8}), false)
    )"});
}
