// The prey, wheel, proficiency and soulseal records where the case tables cannot show them: messages that
// end early on purpose or swallow what follows, items with market data and races of the static data.
#include "world_records_fixture.h"

#include <optional>

#include "client/things/dat_bytes.h"
#include "lua/lua_value_casts.h"
#include "staticdata.pb.h"

using ::testing::HasSubstr;

namespace {

namespace pb = vantor::protobuf::staticdata;

constexpr Vtr::GameFeature GameSoulseals = 134;

// The wheel window of player 1 that can be viewed, with empty lists and no upgrades: 41 bytes after the
// opcode, up to the supreme upgrades.
Bytes& wheelWindow(Bytes& bytes)
{
    bytes.u8(0x5F).u32(1).u8(1).u8(0).u8(0).u16(0).u16(0);
    for (int slot = 0; slot < 36; ++slot)
        bytes.u16(0);
    return bytes.u16(0).u8(0).u16(0).u8(0).u8(0);
}

pb::Creature* addRace(pb::Staticdata& data, uint32_t raceId, const std::string& name, std::optional<uint32_t> category,
                      bool boss = false)
{
    pb::Creature* creature = boss ? data.add_bosses() : data.add_monsters();
    creature->set_raceid(raceId);
    creature->set_name(name);
    if (category)
        creature->set_category(*category);
    creature->mutable_outfit()->set_looktype(2);
    return creature;
}

} // namespace

class PreyWheelRecordsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        // The game starts at the first record above the login range: before the test's records.
        feed(Bytes().u8(0x9A));
        runLua(R"(
            events = {}
            g_game = setmetatable({}, { __index = function(_, name)
                return function(...) table.insert(events, { name = name, args = { ... }, count = select('#', ...) }) end
            end }))");
    }

    void TearDown() override
    {
        // The races outlive the thing types: later tests must not see them.
        if (!g_things.getRaces().empty())
            loadRaces(pb::Staticdata());
        g_game.processDisconnect();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }

    int eventCount() { return evalLua<int>("#events"); }
    std::string eventName(int index) { return evalLua<std::string>("events[" + std::to_string(index) + "].name"); }
    int eventArgCount(int index) { return evalLua<int>("events[" + std::to_string(index) + "].count"); }

    void loadRaces(const pb::Staticdata& data)
    {
        dir.write("catalog-content.json", R"([{"type": "staticdata", "file": "staticdata.dat"}])");
        dir.write("staticdata.dat", data.SerializeAsString());
        ASSERT_TRUE(g_things.loadStaticData("/"));
    }
};

TEST_F(PreyWheelRecordsTest, APreySlotOfAnUnknownStateSkipsTheRestOfItsMessage)
{
    // What follows the state would otherwise read as a game-feature record turning feature 137 on.
    feed(Bytes().u8(0xE8).u8(2).u8(9).u8(0x43).u16(1).u8(MarkerFeature).u8(1));
    EXPECT_FALSE(g_game.getFeature(MarkerFeature));
    EXPECT_EQ(eventCount(), 0);
    EXPECT_TRUE(logged("ProtocolGame::parsePreyData: unknown state 9 of prey slot 2; 5 bytes skipped"));
    EXPECT_FALSE(packetLogged());
}

TEST_F(PreyWheelRecordsTest, TheWheelWindowTakesTheRestOfItsMessage)
{
    struct Case
    {
        uint16_t protocolVersion;
        std::string extra;
        // The leftover bytes as logged; empty when nothing is left over.
        std::string listed;
    };
    const std::vector<Case> cases = {
        // From 1510 one trailing byte belongs to the window.
        {1510, "\x07", ""},
        {1510, std::string("\x07\x0a\xff", 3), "0a ff "},
        {1509, std::string("\x07\x0a\xff", 3), "07 0a ff "},
        // A following record is never read: it is left over too.
        {1098, std::string("\x43\x01\x00\x89\x01", 5), "43 01 00 89 01 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocolVersion);
        // Versions change only offline; the protocol's game stays started.
        g_game.processDisconnect();
        g_game.setProtocolVersion(c.protocolVersion);
        runLua("events = {}");
        const LogMark mark;
        Bytes bytes;
        wheelWindow(bytes).raw(c.extra);
        feed(bytes);
        EXPECT_FALSE(g_game.getFeature(MarkerFeature));
        ASSERT_EQ(eventCount(), 1);
        EXPECT_EQ(eventName(1), "onDestinyWheel");
        EXPECT_EQ(eventArgCount(1), 13);
        const auto warnings = mark.texts(Fw::LogWarning);
        if (c.listed.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            const size_t leftOver = c.listed.size() / 3;
            ASSERT_EQ(warnings.size(), 2u);
            EXPECT_THAT(warnings[0], HasSubstr(std::to_string(leftOver) +
                                               " bytes restantes após parseOpenWheelWindow foram descartados"));
            EXPECT_THAT(warnings[1], HasSubstr("bytes descartados: " + c.listed));
        }
    }
    EXPECT_FALSE(packetLogged());
}

TEST_F(PreyWheelRecordsTest, TheWeaponCategoryIsTheLowByteOfTheMarketCategory)
{
    Bytes dat;
    dat.u32(0x00120034).u16(102).u16(0).u16(0).u16(0);
    // Item 100 has market data named "Sword" of category 0x0107; item 101 market data without a name.
    plainEntry(dat, Bytes().u8(ThingAttrMarket).u16(0x0107).u16(0).u16(0).str("Sword").u16(0).u16(0));
    plainEntry(dat, Bytes().u8(ThingAttrMarket).u16(4).u16(0).u16(0).str("").u16(0).u16(0));
    plainEntry(dat, Bytes());
    dir.write("market.dat", dat.data());
    g_things.resetThingTypes();
    ASSERT_TRUE(g_things.loadDat("/market"));

    feed(Bytes().u8(0xC4).u16(100).u32(1).u8(0).u8(0xC4).u16(101).u32(1).u8(0).u8(0xC4).u16(102).u32(1).u8(0));
    ASSERT_EQ(eventCount(), 3);
    EXPECT_EQ(evalLua<int>("events[1].args[4]"), 7);
    EXPECT_EQ(evalLua<int>("events[2].args[4]"), 32);
    EXPECT_EQ(evalLua<int>("events[3].args[4]"), 32);
}

TEST_F(PreyWheelRecordsTest, SoulsealsListTheEligibleRacesThenTheOtherListedOnes)
{
    pb::Staticdata data;
    addRace(data, 5, "Rat", 4);
    addRace(data, 6, "", 0);
    addRace(data, 7, "Wisp", std::nullopt);
    addRace(data, 8, "Orc", 30000);
    addRace(data, 9, "Boss", 2, true);
    addRace(data, 70000, "Far", 1);
    loadRaces(data);
    g_game.enableFeature(GameSoulseals);

    // The server lists 5 twice, the boss 9, the race 7 without category, the unknown 11 and 0.
    feed(Bytes().u8(0xBA).u16(6).u16(5).u16(9).u16(5).u16(7).u16(11).u16(0));
    ASSERT_EQ(eventCount(), 1);
    runLua(R"(
        races = events[1].args[1]
        summary = {}
        for i, race in ipairs(races) do
            summary[i] = string.format('%s %d %d %d %s %d', race.name, race.raceId, race.soulsealPoints, race.category,
                                       tostring(race.done), race.outfit.type)
        end
        summary = table.concat(summary, ', '))");
    EXPECT_EQ(evalLua<std::string>("summary"),
              "Rat 5 50 4 true 2, 6 6 10 0 false 2, Orc 8 65535 255 false 2, "
              "Wisp 7 0 0 true 2, Boss 9 30 2 true 2, 11 11 0 0 true 0");
}
