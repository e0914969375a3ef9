/*
 * Exercises the version state of the global g_game. It covers the client and protocol versions
 * allowed by g_gameConfig's last supported version, the feature bits and when they clear, the
 * operating-system code and the protobuf choice. It also covers creature-name capitalisation and
 * the Lua handlers called on version changes. Because g_game and g_gameConfig outlive each test,
 * TearDown puts them back to version 0, no custom OS and a last supported version of 740.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "support/temp_dir.h"

using ::testing::ThrowsMessage;

namespace {

class GameVersionsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        g_gameConfig.setLastSupportedVersion(1500);
        g_game.setClientVersion(0);
        g_game.setProtocolVersion(0);
        g_game.setCustomOs(0);
        g_gameConfig.setLastSupportedVersion(740);
    }
};

} // namespace

TEST_F(GameVersionsTest, VersionsOutsideTheSupportedRangeAreRefused)
{
    // With the last supported version at 740, both 739 and 741 are refused for client and protocol
    // alike. 1412 becomes valid only after the limit is raised to 1412.
    for (const uint16_t version : {739, 741, 1412}) {
        EXPECT_THAT([&] { g_game.setClientVersion(version); },
                    ThrowsMessage<stdext::exception>("Client version " + std::to_string(version) + " not supported"));
        EXPECT_THAT([&] { g_game.setProtocolVersion(version); },
                    ThrowsMessage<stdext::exception>("Protocol version " + std::to_string(version) + " not supported"));
    }
    // The refused calls left the client version at 0.
    EXPECT_EQ(g_game.getClientVersion(), 0);
    g_game.setClientVersion(740);
    EXPECT_EQ(g_game.getClientVersion(), 740);

    g_gameConfig.setLastSupportedVersion(1412);
    g_game.setClientVersion(1412);
    g_game.setProtocolVersion(1412);
    EXPECT_EQ(g_game.getClientVersion(), 1412);
    EXPECT_EQ(g_game.getProtocolVersion(), 1412);
}

TEST_F(GameVersionsTest, ChangingTheClientVersionClearsFeatures)
{
    g_gameConfig.setLastSupportedVersion(1412);
    g_game.setClientVersion(1100);
    g_game.enableFeature(5);
    // Setting the version it already has keeps the features; moving to another version, here 0,
    // clears them.
    g_game.setClientVersion(1100);
    EXPECT_TRUE(g_game.getFeature(5)) << "the same version changes nothing";
    g_game.setProtocolVersion(1100);
    EXPECT_TRUE(g_game.getFeature(5)) << "the protocol version keeps the features";
    g_game.setClientVersion(0);
    EXPECT_FALSE(g_game.getFeature(5));
}

TEST_F(GameVersionsTest, FeaturesAreBitsZeroTo137)
{
    // Positions on both sides of 64 and 128, plus 137, the highest one accepted.
    for (const uint8_t feature : {0, 63, 64, 127, 128, 137}) {
        g_game.enableFeature(feature);
        EXPECT_TRUE(g_game.getFeature(feature)) << int(feature);
        g_game.setFeature(feature, false);
        EXPECT_FALSE(g_game.getFeature(feature)) << int(feature);
    }
    // Setting 70 leaves 6 unset, although 70 - 64 = 6, so each position has its own bit.
    g_game.setFeature(70, true);
    EXPECT_FALSE(g_game.getFeature(6));
    g_game.disableFeature(70);
    // Positions 138 and above throw from every feature accessor, reads included.
    for (const uint8_t feature : {138, 255}) {
        EXPECT_THAT([&] { g_game.getFeature(feature); }, ThrowsMessage<stdext::exception>("invalid bitset position"));
        EXPECT_THROW(g_game.enableFeature(feature), stdext::exception);
        EXPECT_THROW(g_game.disableFeature(feature), stdext::exception);
        EXPECT_THROW(g_game.setFeature(feature, true), stdext::exception);
    }
}

TEST_F(GameVersionsTest, OperatingSystemCodeAndProtobufChoice)
{
    // Neither windows nor mac here.
    EXPECT_EQ(g_game.getOs(), 10);
    // A nonzero custom code replaces the platform's 10, and 0 gives the platform code back.
    g_game.setCustomOs(21);
    EXPECT_EQ(g_game.getOs(), 21);
    g_game.setCustomOs(0);
    EXPECT_EQ(g_game.getOs(), 10);

    g_gameConfig.setLastSupportedVersion(1500);
    // Protobuf starts at protocol 1281, and feature 100 turns it off again.
    g_game.setProtocolVersion(1280);
    EXPECT_FALSE(g_game.isUsingProtobuf());
    g_game.setProtocolVersion(1281);
    EXPECT_TRUE(g_game.isUsingProtobuf());
    g_game.enableFeature(100);
    EXPECT_FALSE(g_game.isUsingProtobuf());
    g_game.disableFeature(100);
}

TEST_F(GameVersionsTest, CreatureNamesAreCapitalisedWithFeature22)
{
    EXPECT_EQ(g_game.formatCreatureNameText("old dragon"), "old dragon");
    g_game.enableFeature(22);
    EXPECT_EQ(g_game.formatCreatureNameText("old dragon"), "Old Dragon");
    // Each word's first letter is raised and the double space is kept; an empty name stays empty.
    EXPECT_EQ(g_game.formatCreatureNameText("a  b"), "A  B");
    EXPECT_EQ(g_game.formatCreatureNameText(""), "");
    g_game.disableFeature(22);
}

TEST_F(GameVersionsTest, ScriptsHearVersionChanges)
{
    TempDir dir;
    g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.addSearchPath(dir.path().string(), true));
    g_lua.init();
    g_lua.loadBuffer(R"(
        heard = {}
        g_game = {
            onClientVersionChange = function(v) table.insert(heard, 'client ' .. v) end,
            onProtocolVersionChange = function(v) table.insert(heard, 'protocol ' .. v) end,
        }
    )", "=handlers");
    g_lua.safeCall(0, 0);

    // Repeating 740 and the refused 800 call no handler, so only three entries are heard.
    g_game.setClientVersion(740);
    g_game.setClientVersion(740);
    g_game.setProtocolVersion(740);
    EXPECT_THROW(g_game.setProtocolVersion(800), stdext::exception);
    g_game.setClientVersion(0);
    // evaluateExpression leaves the joined string on the Lua stack, where luavalue_pop takes it.
    g_lua.evaluateExpression("table.concat(heard, ',')");
    EXPECT_EQ(luavalue_pop<std::string>(), "client 740,protocol 740,client 0");

    g_lua.closeLuaState();
    g_resources.removeSearchPath(dir.path().string());
    g_resources.terminate();
    g_luaThreadId = 0xFFFF;
}
