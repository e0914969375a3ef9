// The session messages from a replayed recording (g_game.playRecord's path): their events reach the scripts'
// handlers, and a record whose count cannot fit ends only its own message, with one "packet.log" entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session_test_fixture.h"

using testing::ElementsAre;

class SessionMessagesReplayTest : public SessionTest
{
protected:
    void installScripts() override
    {
        recordGameEvents({"onGameStart", "onGameEnd"});
        runLua(R"(
            g_game.onGMActions = function(actions)
                table.insert(events, 'onGMActions ' .. table.concat(actions, ','))
            end
            g_game.onItemInfo = function(entries) table.insert(events, 'onItemInfo ' .. #entries) end
            g_game.onUpdateBlessDialog = function(dialog)
                table.insert(events, 'onUpdateBlessDialog ' .. dialog.totalBless .. ' ' .. dialog.aol)
            end
            LocalPlayer.onTakeScreenshot = function(self, type)
                table.insert(events, 'onTakeScreenshot ' .. type)
            end)");
    }
};

TEST_F(SessionMessagesReplayTest, RecordsReachTheHandlersAndABrokenOneEndsOnlyItsMessage)
{
    // Login answer, enter game; GM actions (20 at 1098) with a screenshot; item information whose count
    // cannot fit, and a screenshot after it that is dropped with it; then the blessings dialog.
    writeRecord("session.rec", "< 0 17010000103200010000\n< 10 0f\n"
                               "< 20 0b0102030405060708090a0b0c0d0e0f10111213147505\n"
                               "< 30 f4ff64000100007506\n"
                               "< 40 9b0000000000000000000900\n");
    g_game.playRecord("session.rec");
    ASSERT_TRUE(pumpUntil([] {
        advance(10);
        return g_game.getProtocolGame() == nullptr;
    }));
    EXPECT_THAT(events(), ElementsAre("onGameStart", "onGMActions 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
                                      "onTakeScreenshot 5", "onUpdateBlessDialog 0 9", "onGameEnd"));
    const std::string log = readFile("packet.log");
    EXPECT_THAT(log, testing::HasSubstr("current: 0xF4"));
    EXPECT_EQ(log.find("[EXCEPTION]"), log.rfind("[EXCEPTION]")) << "more than one entry";
}
