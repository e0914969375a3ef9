// Scripts switch ghost mode through g_map: the opacity is stored (clamped) for the draw preparation to apply.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "graphics/draw_pool_manager.h"

using MapGhostModeApiTest = ClientApiTest;

TEST_F(MapGhostModeApiTest, BeginStoresTheOpacityAndEndRestoresFull)
{
    runLua("g_map.beginGhostMode(0.5)");
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 0.5f);
    runLua("g_map.endGhostMode()");
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 1.0f);
    runLua("g_map.beginGhostMode(-1)");
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 0.0f);
    runLua("g_map.beginGhostMode(2)");
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 1.0f);
    runLua("g_map.beginGhostMode(0.25) g_map.endGhostMode(0.25)");
    EXPECT_FLOAT_EQ(g_drawPool.getGhostOpacity(), 1.0f) << "surplus arguments are dropped";
}
