// g_game's readers of the state that server events keep, as scripts see them: the kill statistics, the open
// PvP situations and the VIP map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"

TEST_F(ClientApiTest, KillStatisticsAndOpenPvpStartEmpty)
{
    expectPasses({"KillStatistics", R"(
        eq(g_game.getUnjustifiedPoints(), {killsDay = 0, killsDayRemaining = 0, killsWeek = 0,
            killsWeekRemaining = 0, killsMonth = 0, killsMonthRemaining = 0, skullTime = 0})
        eq(g_game.getOpenPvpSituations(), 0)
        eq(g_game.getVips(), {}))"});
}

TEST_F(ClientApiTest, VipsAreArraysOfSixByPlayerId)
{
    g_game.processVipStateChange(4000000000u, 2);
    expectPasses({"Vips", R"(
        eq(g_game.getVips(), {[4000000000] = {'', 2, '', 0, false, {}}}))"});
    g_game.resetGameStates();
}
