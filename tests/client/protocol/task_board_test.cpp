// The task board's computed values at their edges, the bounty race list from the static data's races, and
// the failures that the case tables do not show: an action number the board does not know and the
// "packet.log" entry of an unknown sub-type.
#include "world_records_fixture.h"

#include <fstream>
#include <sstream>

#include "client/protocol/task_board_values.h"
#include "staticdata.pb.h"

using testing::ElementsAre;
using testing::HasSubstr;

TEST(TaskBoardValues, TalismanValuesByLevelAndPath)
{
    struct Case
    {
        uint32_t level;
        uint8_t path;
        uint16_t value;
    };
    // The rows fit one curve for paths 0 to 2: 250 at level 1, rising 50 a level to 1500 at 26,
    // then 25 a level to 5000 at 166 (1500 + 140 * 25). Path 3 gains 100 a level to 2000 at 20,
    // then 50 a level to 10000 at 180. Level 0 and path 4 give 0.
    const std::vector<Case> cases = {
        {0, 0, 0},     {0, 3, 0},    {1, 0, 250},   {26, 0, 1500},   {27, 1, 1525},   {166, 2, 5000},
        {200, 2, 5000}, {1, 3, 100}, {20, 3, 2000}, {21, 3, 2050},   {180, 3, 10000}, {255, 3, 10000},
        {10, 4, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(talismanValue(test.level, test.path), test.value)
            << "level " << test.level << " path " << +test.path;
    EXPECT_EQ(talismanMaxLevel(0), 166u);
    EXPECT_EQ(talismanMaxLevel(2), 166u);
    EXPECT_EQ(talismanMaxLevel(3), 180u);
}

TEST(TaskBoardValues, RemainingDaysRoundUpAndStopAt255)
{
    constexpr uint32_t now = 1'800'000'000;
    struct Case
    {
        uint32_t endTime;
        uint32_t days;
    };
    // Days round up and stop at 255: now + 86401 gives 2, an end at or before now gives 0, and
    // UINT32_MAX gives 255 without wrapping.
    const std::vector<Case> cases = {
        {0, 0}, {now - 1, 0}, {now, 0}, {now + 1, 1}, {now + 86400, 1}, {now + 86401, 2}, {now + 255 * 86400, 255},
        {now + 300 * 86400, 255}, {UINT32_MAX, 255},
    };
    for (const Case& test : cases)
        EXPECT_EQ(weeklyRemainingDays(test.endTime, now), test.days) << "end time " << test.endTime;
}

class TaskBoardTest : public WorldRecordsTest
{
protected:
    void TearDown() override
    {
        // The races outlive the thing types: leave none behind.
        writeStaticData({}, {});
        EXPECT_TRUE(g_things.loadStaticData("/"));
        WorldRecordsTest::TearDown();
    }

    // Writes a protobuf static-data file and a catalog entry that names it; loadStaticData("/")
    // then reads both through the resource search path of `dir`.
    void writeStaticData(const std::vector<uint32_t>& monsters, const std::vector<uint32_t>& bosses)
    {
        vantor::protobuf::staticdata::Staticdata data;
        for (const uint32_t raceId : monsters)
            data.add_monsters()->set_raceid(raceId);
        for (const uint32_t raceId : bosses)
            data.add_bosses()->set_raceid(raceId);
        dir.write("staticdata.dat", data.SerializeAsString());
        dir.write("catalog-content.json", R"([{"type": "staticdata", "file": "staticdata.dat"}])");
    }
};

TEST_F(TaskBoardTest, TheBountyRaceListHoldsTheMonsterRacesOnceInOrder)
{
    // Bosses, race 0 and ids beyond 16 bits stay out.
    writeStaticData({7, 3, 7, 0, 70000, 65535, 5}, {4, 9});
    ASSERT_TRUE(g_things.loadStaticData("/"));
    runLua("g_game = { onBountyPreferredData = function(slots, zero, races) bountyRaces = races end }");
    Bytes bounty;
    // 0x5B with sub-type 0, then five zero bytes.
    bounty.u8(0x5B).u8(0).u8(0).u8(0).u8(0).u8(0);
    // Each of the four paths takes three bytes and a u16.
    for (int path = 0; path < 4; ++path)
        bounty.u8(0).u8(0).u8(0).u16(0);
    // A zero count of preferred slots.
    bounty.u8(0);
    feedAndExpectInStep(bounty);
    EXPECT_EQ(evalLua<std::vector<int>>("bountyRaces"), (std::vector<int>{3, 5, 7, 65535}));
}

TEST_F(TaskBoardTest, APreferredSlotsHandlerSetByTheTasksHandlerGetsTheSlots)
{
    // The preferred-slots handler is installed only while onBountyTaskData runs, and the same
    // record still calls it.
    runLua("g_game = { onBountyTaskData = function() "
           "g_game.onBountyPreferredData = function(slots) preferred = slots[2].preferred end end }");
    Bytes bounty;
    bounty.u8(0x5B).u8(0).u8(0).u8(0).u8(0).u8(0);
    for (int path = 0; path < 4; ++path)
        bounty.u8(0).u8(0).u8(0).u16(0);
    // Two slots of a byte and two u16s each; the second slot's first u16, 9, is read as
    // `preferred`.
    bounty.u8(2).u8(1).u16(7).u16(8).u8(1).u16(9).u16(10);
    feedAndExpectInStep(bounty);
    EXPECT_EQ(evalLua<int>("preferred"), 9);
}

TEST_F(TaskBoardTest, AnUnknownSubtypeGoesToThePacketLog)
{
    feed(Bytes().u8(0x5B).u8(3));
    std::ifstream file(dir.path() / "packet.log");
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_THAT(content.str(), HasSubstr("[ProtocolGame::parseTaskBoardData] Unknown subtype 3"));
}

TEST_F(TaskBoardTest, AnActionAbove16IsRefusedWithAnError)
{
    protocol->sendTaskBoardAction(17, 1, 1);
    // 17 is just past the highest action the test name allows, so it is refused before anything is
    // sent.
    EXPECT_TRUE(logged("Unknown task board action option 17"));
}

TEST_F(TaskBoardTest, TheWeeklySummaryCarriesTheLocalPlayersLevel)
{
    runLua("g_game = { onWeeklyTaskData = function(summary) levels[#levels + 1] = summary.currentPlayerLevel end }"
           " levels = {}");
    Bytes weekly;
    // Sub-type 1, the weekly record, with every field zero.
    weekly.u8(0x5B).u8(1).u16(0).u16(0).u8(0).u8(0);
    weekly.u8(0).u32(0).u32(0).u8(0).u8(0).u8(0).u8(0).u32(0).u8(0).u32(0).u32(0);
    player->setLevel(83, 0);
    feedAndExpectInStep(weekly);
    // With no local player, the summary's level falls back to 0.
    g_game.setLocalPlayer(nullptr);
    feedAndExpectInStep(weekly);
    EXPECT_EQ(evalLua<std::vector<int>>("levels"), (std::vector<int>{83, 0}));
}
