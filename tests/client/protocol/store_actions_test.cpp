// The store's and the reward wall's actions need a session: without one they send and log nothing.
#include <gtest/gtest.h>

#include "world_records_fixture.h"

#include "client/world/game.h"

using StoreActionsTest = WorldRecordsTest;

TEST_F(StoreActionsTest, OfflineEveryActionIsQuiet)
{
    // No session exists here, so every call below runs in its offline state.
    ASSERT_FALSE(g_game.canPerformGameAction());
    g_game.buyStoreOffer(5, 5, "N", 1, "T");
    g_game.sendRequestStoreSearch("Abc", 1, 2);
    g_game.sendRequestStoreOfferById(5, 1, 2);
    g_game.sendRequestStorePremiumBoost();
    g_game.sendRequestStoreHome();
    g_game.requestTransactionHistory(2, 10);
    g_game.requestStoreOffers("A", "B", 1, 2);
    g_game.openStore(1, "Home");
    // Both an amount above 65535 and a negative amount are tried offline.
    g_game.transferCoins("Abc", 70000);
    g_game.transferCoins("Abc", -1);
    g_game.openTransactionHistory(10);
    g_game.sendOpenRewardWall();
    g_game.requestOpenRewardHistory();
    g_game.requestGetRewardDaily(0, {{100, 1}});

    // No transfer, not even one with a bad amount, may log under Game::transferCoins.
    EXPECT_FALSE(logged("Game::transferCoins"));
}
