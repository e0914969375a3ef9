// The bestiary and bosstiary requests outside a session do nothing: there is no protocol to send them with.
#include <gtest/gtest.h>

#include "client/world/game.h"

TEST(BestiaryActions, OfflineRequestsAreQuiet)
{
    ASSERT_FALSE(g_game.canPerformGameAction());
    ASSERT_EQ(g_game.getProtocolGame(), nullptr);
    g_game.requestBestiary();
    g_game.requestBestiaryOverview("Abc", true, {5, 6});
    g_game.requestBestiarySearch(5);
    g_game.BuyCharmRune(1, 2, 3);
    g_game.requestBosstiaryInfo();
    g_game.requestBossSlootInfo();
    g_game.requestBossSlotAction(1, 7);
    g_game.sendStatusTrackerBestiary(5, true);
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
}
