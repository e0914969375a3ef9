// The real Lua state with the framework and client APIs registered, over a temporary work directory, with
// the generated test assets as a further search path and their manifest in the Lua global `manifest`.
#pragma once

#include "api/api_test_fixture.h"
#include "client/api/client.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"

class ClientApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        Client::registerLuaFunctions();
        g_things.resetThingTypes();
        ASSERT_TRUE(g_resources.addSearchPath(assetsDir(), true));
        runLua("manifest = dofile('/manifest.lua')");
    }

    void TearDown() override
    {
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_sprites.unload();
        g_spriteAppearances.unload();
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.removeSearchPath(assetsDir());
        ApiTest::TearDown();
    }

    static std::string assetsDir() { return MORLIXA_TEST_ASSETS_DIR; }

    // What the world's objects need before a hand-made dat loads: the dispatcher and client version 860.
    static void startWorldAt860()
    {
        g_dispatcher.init(1);
        g_gameConfig.setLastSupportedVersion(1098);
        g_game.setClientVersion(860);
    }
};
