// The small server records whose values reach g_game's scripts, fed through the dispatcher at the client
// versions, protocol versions and features that change their layout. A trailing feature record shows that
// each record read exactly its fields; the handlers write their arguments (tables spelled out) to `events`.
#include "dispatcher_fixture.h"
#include "world_records_fixture.h"

#include "client/things/bytes.h"

namespace {

// Feature number that the record appended by feedRecord switches on. feedRecord clears it first,
// so finding it on afterwards shows that the dispatcher went past the tested record and read the
// appended one from the right byte.
constexpr Vtr::GameFeature InStepMarker = 11;

// g_game with recording handlers for the named events; tables are written as {1,2} or {k=v,...}.
void recordDescribedEvents(const std::vector<std::string>& names)
{
    // Builds the body of a Lua table constructor from the names. For {"a","b"} it gives 'a','b',
    // and the trailing comma is legal in Lua.
    std::string list;
    for (const auto& name : names)
        list += "'" + name + "',";
    // describe prints a non-table with tostring. A table with a sequence part (#value > 0) prints
    // as its array items in order; any other table prints as key=value pairs sorted by the keys'
    // string form, so {x=100,y=200,z=7} reads the same whatever order pairs yields, and an empty
    // table gives {}. Each handler appends its name and its described arguments, one space apart.
    // select('#', ...) also counts trailing nils, so they print as nil.
    g_lua.loadBuffer(R"(
        events = {}
        local function describe(value)
            if type(value) ~= 'table' then return tostring(value) end
            local parts = {}
            if #value > 0 then
                for _, v in ipairs(value) do table.insert(parts, describe(v)) end
            else
                local keys = {}
                for k in pairs(value) do table.insert(keys, k) end
                table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
                for _, k in ipairs(keys) do table.insert(parts, tostring(k) .. '=' .. describe(value[k])) end
            end
            return '{' .. table.concat(parts, ',') .. '}'
        end
        g_game = {}
        for _, name in ipairs({)" + list + R"(}) do
            g_game[name] = function(...)
                local line = name
                for i = 1, select('#', ...) do line = line .. ' ' .. describe((select(i, ...))) end
                table.insert(events, line)
            end
        end)",
                     "=recordDescribedEvents");
    // Runs the chunk with no arguments and no results. From then on, the Lua global g_game is a
    // plain table holding only the recording handlers for the given names.
    g_lua.safeCall(0, 0);
}

// The events that SetUp gives recording handlers to.
const std::vector<std::string> EventNames{
    "onUpdateNeeded", "onSessionEnd", "onWeaponProficiencyExperience", "onPassiveData", "onInspectionState",
    "onCloseNpcTrade", "onCloseTrade", "onCloseForgeCloseWindows", "onEditList", "onSpellCooldown",
    "onSpellGroupCooldown", "onMultiUseCooldown", "onRestingAreaState", "onOpenPrivateChannel",
    "onRuleViolationChannel", "onRuleViolationRemove", "onRuleViolationCancel", "onRuleViolationLock",
    "onCloseChannel", "onQuickLootContainers", "onSupplyTracker", "onVipStateChange", "onTutorialHint",
    "onAddAutomapFlag", "onRemoveAutomapFlag", "onDailyRewardCollectionState", "onParseStoreError",
    "onPreyFreeRerolls", "onPreyTimeLeft", "onPreyRerollPrice", "onParseStoreOfferDescriptions",
    "onCloseImbuementWindow", "onServerError", "onChangeWorldTime", "onParseStoreGetCoin", "onChannelEvent",
    "onLootStats", "onUnjustifiedPointsChange", "onOpenPvpSituationsChange"};

} // namespace

// Every case feeds its bytes through the dispatcher and reads back the Lua events table as one
// string.
class EventRecordsTest : public DispatcherTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the recording handlers are installed on top of it.
        DispatcherTest::SetUp();
        recordDescribedEvents(EventNames);
    }

    void TearDown() override
    {
        // The game state and the protocol version are reset before the base teardown, so a test
        // that left the game started, or at a protocol version, does not carry into the next test.
        g_game.resetGameStates();
        g_game.setProtocolVersion(0);
        DispatcherTest::TearDown();
    }

    // The record, then a feature switch that is on afterwards only when the record read exactly its fields.
    void feedRecord(const Bytes& record)
    {
        Bytes bytes = record;
        // Appends the switch record: count 1, the marker feature, value 1. If the tested record
        // reads too few or too many bytes, these bytes are read out of step and the marker stays
        // off.
        bytes.u8(0x43).u16(1).u8(InStepMarker).u8(1);
        // Cleared first, so a marker left on by an earlier feed cannot pass the check.
        g_game.disableFeature(InStepMarker);
        std::vector<int> raw;
        // Bytes holds chars. The cast through uint8_t keeps bytes above 0x7F as 128..255 instead
        // of negative ints.
        for (const char c : bytes.data())
            raw.push_back(static_cast<uint8_t>(c));
        feed(raw);
        EXPECT_TRUE(g_game.getFeature(InStepMarker)) << "the record did not read exactly its fields";
    }

    // Joined with "; ", so a record that raises no event gives "", which is how the cases below
    // spell a record that is only read.
    std::string events() { return evaluate("table.concat(events, '; ')"); }
    void clearEvents() { runLua("events = {}"); }
};

TEST_F(EventRecordsTest, RecordsReachTheirEventsWithTheirArguments)
{
    // One record fed at one client version, protocol version and feature set, with the text its
    // events must produce.
    struct Case
    {
        const char* name;
        uint16_t clientVersion;
        // 0 in most cases; only the 0xE9 cases need a protocol version.
        uint16_t protocolVersion;
        // Enabled only for this case; the loop resets the game state after the case.
        std::vector<Vtr::GameFeature> features;
        Bytes record;
        // Events joined with "; ". An empty string means the record was read in step but raised
        // nothing.
        const char* events;
    };
    // Worked cases: 0x5C carries u32 4000000000 and expects "4000000000", not a negative number,
    // and its trailing byte 2 shows as true. 0xE9 at protocol 1229 sends only the price, and the
    // two missing values reach the script as "0 0". 0xD3 without feature 35 has no status byte and
    // reports status 1.
    const std::vector<Case> cases{
        {"0x11 update needed", 1098, 0, {}, Bytes().u8(0x11).str("abc"), "onUpdateNeeded abc"},
        {"0x18 session end", 1098, 0, {}, Bytes().u8(0x18).u8(3), "onSessionEnd 3"},
        {"0x5C proficiency: unsigned values stay positive", 1098, 0, {},
         Bytes().u8(0x5C).u16(3000).u32(4000000000u).u8(2), "onWeaponProficiencyExperience 3000 4000000000 true"},
        {"0x5E kind 0", 1098, 0, {}, Bytes().u8(0x5E).u8(9).u8(0).u32(1).u32(2).u8(0), "onPassiveData 1 2 false"},
        {"0x5E kind 1: two bytes dropped", 1098, 0, {}, Bytes().u8(0x5E).u8(9).u8(1).u8(5).u8(6), ""},
        {"0x5E other kinds: nothing more", 1098, 0, {}, Bytes().u8(0x5E).u8(9).u8(7), ""},
        {"0x77 inspection state", 1098, 0, {}, Bytes().u8(0x77).u32(5).u8(2), "onInspectionState 5 2"},
        {"0x7C, 0x7F, 0x89 and 0xEC: no fields", 1098, 0, {}, Bytes().u8(0x7C).u8(0x7F).u8(0x89).u8(0xEC),
         "onCloseNpcTrade; onCloseTrade; onCloseForgeCloseWindows; onCloseImbuementWindow"},
        {"0x97 edit list: id before door id", 1098, 0, {}, Bytes().u8(0x97).u8(4).u32(77).str("names"),
         "onEditList 77 4 names"},
        {"0xA4 below 91: a u8 spell id", 1098, 0, {}, Bytes().u8(0xA4).u8(12).u32(1500), "onSpellCooldown 12 1500"},
        {"0xA4 with 91: a u16 spell id", 1098, 0, {91}, Bytes().u8(0xA4).u16(300).u32(1500),
         "onSpellCooldown 300 1500"},
        {"0xA5 and 0xA6 cooldowns", 1098, 0, {}, Bytes().u8(0xA5).u8(2).u32(1000).u8(0xA6).u32(900),
         "onSpellGroupCooldown 2 1000; onMultiUseCooldown 900"},
        {"0xA9 resting area", 1098, 0, {}, Bytes().u8(0xA9).u8(1).u8(0).str("rest"), "onRestingAreaState 1 0 rest"},
        {"0xAD private channel as sent", 1098, 0, {}, Bytes().u8(0xAD).str("bob smith"),
         "onOpenPrivateChannel bob smith"},
        {"0xAD with 22: the name capitalised", 1098, 0, {22}, Bytes().u8(0xAD).str("bob smith"),
         "onOpenPrivateChannel Bob Smith"},
        {"0xAE, 0xB0 and 0xB3", 1098, 0, {}, Bytes().u8(0xAE).u16(9).u8(0xB0).str("Rep").u8(0xB3).u16(5),
         "onRuleViolationChannel 9; onRuleViolationCancel Rep; onCloseChannel 5"},
        {"0xAF below 1200: the reporter", 1199, 0, {}, Bytes().u8(0xAF).str("Rep"), "onRuleViolationRemove Rep"},
        {"0xAF from 1200: two values dropped", 1200, 0, {}, Bytes().u8(0xAF).u32(1).u32(2).u32(3).u32(4), ""},
        {"0xB1 below 1310", 1309, 0, {}, Bytes().u8(0xB1), "onRuleViolationLock"},
        {"0xCE supply tracker", 1098, 0, {}, Bytes().u8(0xCE).u16(3031), "onSupplyTracker 3031"},
        {"0xD3 without 35: online, an unknown VIP has no groups", 1098, 0, {}, Bytes().u8(0xD3).u32(7),
         "onVipStateChange 7 1 {}"},
        {"0xD3 with 35: the status byte", 1098, 0, {35}, Bytes().u8(0xD3).u32(7).u8(2), "onVipStateChange 7 2 {}"},
        {"0xDC tutorial hint", 1098, 0, {}, Bytes().u8(0xDC).u8(4), "onTutorialHint 4"},
        {"0xDD below 1200 without 38", 1199, 0, {}, Bytes().u8(0xDD).u16(100).u16(200).u8(7).u8(3).str("cave"),
         "onAddAutomapFlag {x=100,y=200,z=7} 3 cave"},
        {"0xDD with 38: a remove flag", 1098, 0, {38},
         Bytes().u8(0xDD).u16(100).u16(200).u8(7).u8(3).str("cave").u8(1),
         "onRemoveAutomapFlag {x=100,y=200,z=7} 3 cave"},
        {"0xDD with 38: a zero remove flag adds", 1098, 0, {38},
         Bytes().u8(0xDD).u16(100).u16(200).u8(7).u8(3).str("cave").u8(0),
         "onAddAutomapFlag {x=100,y=200,z=7} 3 cave"},
        {"0xDD from 1200: sub-type 0 first", 1200, 0, {},
         Bytes().u8(0xDD).u8(0).u16(100).u16(200).u8(7).u8(3).str("cave"),
         "onAddAutomapFlag {x=100,y=200,z=7} 3 cave"},
        {"0xDE reward collection", 1098, 0, {}, Bytes().u8(0xDE).u8(1), "onDailyRewardCollectionState 1"},
        {"0xE0: the message before the type", 1098, 0, {}, Bytes().u8(0xE0).u8(3).str("no coins"),
         "onParseStoreError no coins 3"},
        {"0xE6 without 97", 1098, 0, {}, Bytes().u8(0xE6).u8(1).u16(300), "onPreyFreeRerolls 1 300"},
        {"0xE6 with 97: a u32 dropped", 1098, 0, {97}, Bytes().u8(0xE6).u32(300), ""},
        {"0xE7 prey time", 1098, 0, {}, Bytes().u8(0xE7).u8(2).u16(60), "onPreyTimeLeft 2 60"},
        {"0xE9 at protocol 1229: the price only", 1098, 1229, {}, Bytes().u8(0xE9).u32(500),
         "onPreyRerollPrice 500 0 0"},
        {"0xE9 at protocol 1230: two bytes and ten dropped", 1098, 1230, {},
         Bytes().u8(0xE9).u32(500).u8(5).u8(6).u32(1).u32(2).u8(3).u8(4), "onPreyRerollPrice 500 5 6"},
        {"0xE9 at protocol 1230 with 134: nothing dropped", 1098, 1230, {134},
         Bytes().u8(0xE9).u32(500).u8(5).u8(6), "onPreyRerollPrice 500 5 6"},
        {"0xEA offer description", 1098, 0, {}, Bytes().u8(0xEA).u32(9).str("desc"),
         "onParseStoreOfferDescriptions 9 desc"},
        {"0xED server error", 1098, 0, {}, Bytes().u8(0xED).u8(1).str("oops"), "onServerError 1 oops"},
        {"0xEF world time", 1098, 0, {}, Bytes().u8(0xEF).u8(13).u8(45), "onChangeWorldTime 13 45"},
        {"0xF2 below 1291: one byte", 1290, 0, {}, Bytes().u8(0xF2).u8(1), ""},
        {"0xF2 from 1291 without an update", 1291, 0, {}, Bytes().u8(0xF2).u8(0), ""},
        {"0xF2 from 1291", 1291, 0, {}, Bytes().u8(0xF2).u8(1).u8(0).u8(0).u32(100).u32(40).u32(9),
         "onParseStoreGetCoin 100 40"},
        {"0xF2 from 1291 with 92: another u32", 1291, 0, {92},
         Bytes().u8(0xF2).u8(1).u8(0).u8(0).u32(100).u32(40).u32(9).u32(9), "onParseStoreGetCoin 100 40"},
        {"0xF3 channel event", 1098, 0, {}, Bytes().u8(0xF3).u16(3).str("Trade").u8(1), "onChannelEvent 3 Trade 1"},
    };
    // SCOPED_TRACE adds the case name to any failure inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard lives for this iteration only.
        const ClientVersionGuard version(c.clientVersion);
        g_game.setProtocolVersion(c.protocolVersion);
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        // Cleared per case, so the expectation covers only this record's events.
        clearEvents();
        feedRecord(c.record);
        EXPECT_EQ(events(), c.events);
        // The records start the game, and versions change only offline.
        g_game.resetGameStates();
        g_game.setProtocolVersion(0);
    }
}

// At 1310 the 0xB1 opcode is read as a highscores answer rather than as the rule violation lock of
// the case table.
TEST_F(EventRecordsTest, RuleViolationLockOpcodeIsHighscoresFrom1310)
{
    const ClientVersionGuard version(1310);
    // A highscores answer with an error code is one byte; the record after it still arrives.
    feed({0xB1, 0x01, 0xED, 0x01, 0x01, 0x00, 'x'});
    // Only the trailing error record raises an event; 0xB1 and its one byte raise none.
    EXPECT_EQ(events(), "onServerError 1 x");
    g_game.resetGameStates();
}

// At 1200, 0xDD begins with a sub-type byte. Sub-type 2 is not handled, and the rest of the
// message is dropped.
TEST_F(EventRecordsTest, AutomapFlagOfAnotherSubTypeEndsTheMessage)
{
    const ClientVersionGuard version(1200);
    // The error record before it still arrives; the one after it does not.
    feed({0xED, 0x01, 0x01, 0x00, 'a', 0xDD, 0x02, 0xED, 0x01, 0x01, 0x00, 'b'});
    EXPECT_EQ(events(), "onServerError 1 a");
    // The unknown sub-type is written to the packet log, and the 'b' error record after it never
    // reaches the scripts.
    EXPECT_THAT(packetLog(), testing::HasSubstr("unhandled cyclopedia map data subtype 2"));
    g_game.resetGameStates();
}

// Two state changes for the same id 7, first with status 0 and then with status 1, without any VIP
// list having been received.
TEST_F(EventRecordsTest, VipStatesKeepTheEntryAndItsGroups)
{
    g_game.enableFeature(35);
    feedRecord(Bytes().u8(0xD3).u32(7).u8(0).u8(0xD3).u32(7).u8(1));
    EXPECT_EQ(events(), "onVipStateChange 7 0 {}; onVipStateChange 7 1 {}");
    // Both changes leave a single entry under id 7, compared as a whole VipEntry.
    const auto vips = g_game.getVips();
    ASSERT_EQ(vips.size(), 1u);
    EXPECT_EQ(vips.at(7), Game::VipEntry("", 1, "", 0, false, {}));
}

// The 1331 record is a flag byte, a count of 2, then two entries of a u8 and a u16. The 1332
// record has one entry with a u8 and two u16s. feedRecord checks that each version reads exactly
// these bytes.
TEST_F(EventRecordsTest, QuickLootContainersReadASecondItemFrom1332)
{
    // Without a handler the list is not built for scripts: this checks only what each version reads.
    runLua("g_game.onQuickLootContainers = nil");
    {
        const ClientVersionGuard version(1331);
        feedRecord(Bytes().u8(0xC0).u8(1).u8(2).u8(1).u16(100).u8(2).u16(200));
        g_game.resetGameStates();
    }
    {
        const ClientVersionGuard version(1332);
        feedRecord(Bytes().u8(0xC0).u8(0).u8(1).u8(1).u16(100).u16(101));
        g_game.resetGameStates();
    }
    // A count the message cannot hold fails before anything is read.
    feed({0xC0, 0x01, 0xFF, 0x01});
    EXPECT_THAT(packetLog(), testing::HasSubstr("eof"));
}

TEST_F(EventRecordsTest, QuickLootContainersReachScriptsAsArrays)
{
    {
        const ClientVersionGuard version(1331);
        feedRecord(Bytes().u8(0xC0).u8(1).u8(2).u8(1).u16(100).u8(2).u16(200));
        g_game.resetGameStates();
    }
    {
        const ClientVersionGuard version(1332);
        feedRecord(Bytes().u8(0xC0).u8(0).u8(1).u8(1).u16(100).u16(101));
        g_game.resetGameStates();
    }
    // The flag byte becomes a boolean and each entry becomes an array. At 1331 the missing second
    // item id reaches the script as 0, for example {1,100,0}; at 1332 it is read, giving
    // {1,100,101}.
    EXPECT_EQ(events(), "onQuickLootContainers true {{1,100,0},{2,200,0}}; onQuickLootContainers false {{1,100,101}}");
}

// Uses the world fixture so that item records can build items of its thing types.
class EventItemRecordsTest : public WorldRecordsTest
{
};

TEST_F(EventItemRecordsTest, LootStatsPassTheItemAndItsName)
{
    // Replaces g_game in Lua with just onLootStats. The item is stored in a table so that the test
    // can pop it back as an ItemPtr.
    g_lua.loadBuffer("lootItems = {} g_game = { onLootStats = function(item, name) "
                     "table.insert(lootItems, item) lootName = name end }",
                     "=test");
    g_lua.safeCall(0, 0);
    // Item id, the byte 7 that comes back as the item's count, then the name.
    feedAndExpectInStep(Bytes().u8(0xCF).u16(Stackable).u8(7).str("gold coin"));
    g_lua.evaluateExpression("lootName");
    EXPECT_EQ(luavalue_pop<std::string>(), "gold coin");
    g_lua.evaluateExpression("lootItems[1]");
    const auto item = luavalue_pop<ItemPtr>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getId(), Stackable);
    EXPECT_EQ(item->getCountOrSubType(), 7);
}
