// g_game's session, state, version and feature functions, g_gameConfig and the sprite singletons as scripts see them, and the
// client's start-up and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"

namespace {

// Runs each LuaCase as its own parameterized test. The case's script goes to expectPasses, which
// checks it with eq and raises.
class GameApiTest : public ClientApiTest, public testing::WithParamInterface<LuaCase>
{
};

// Cases may change the game versions freely, because TearDown sets the client and protocol
// versions to 0 and the last supported version to 740. Settings that TearDown does not reset are
// put back inside the script itself, as with setCustomOs(0) and setWalkMaxSteps(1). A case that
// needs a version above 740 first raises the last supported version.
const LuaCase GameCases[] = {
    {"VersionsAreCheckedAndClearFeatures", R"(
        raises(function() g_game.setClientVersion(739) end, 'Client version 739 not supported')
        raises(function() g_game.setProtocolVersion(1412) end, 'Protocol version 1412 not supported')
        g_gameConfig.setLastSupportedVersion(1098)
        g_game.setClientVersion(1098)
        g_game.enableFeature(59)
        eq(g_game.getFeature(59), true)
        g_game.setFeature(59, false)
        eq(g_game.getFeature(59), false)
        g_game.enableFeature(137)
        g_game.setClientVersion(0)
        eq(g_game.getFeature(137), false, 'a new client version clears the features')
        eq(g_game.getClientVersion(), 0))"},
    {"TalkFunctionsAreQuietOffline", R"(
        g_game.talk('hi')
        g_game.talkChannel(7, 1, 'hi')
        g_game.talkPrivate(5, 'Bob', 'hi')
        eq(g_game.isOnline(), false))"},
    {"FeaturesStopAt137", R"(
        eq(g_game.getFeature(137), false)
        raises(function() g_game.getFeature(138) end, 'invalid bitset position')
        raises(function() g_game.enableFeature(138) end, 'invalid bitset position'))"},
    {"ProtobufNeedsANewProtocolWithoutFeature100", R"(
        g_gameConfig.setLastSupportedVersion(1310)
        g_game.setProtocolVersion(1310)
        eq(g_game.getProtocolVersion(), 1310)
        eq(g_game.isUsingProtobuf(), true)
        g_game.enableFeature(100)
        eq(g_game.isUsingProtobuf(), false))"},
    {"CustomOperatingSystem", R"(
        eq(g_game.getOs(), 10)
        g_game.setCustomOs(11)
        eq(g_game.getOs(), 11)
        g_game.setCustomOs(0))"},
    {"GameConfiguration", R"(
        eq(g_gameConfig.getSpriteSize(), 32)
        eq(g_gameConfig.isExtendedViewUI(), false)
        eq(g_gameConfig.isUseCropSizeForUIDraw(), true)
        eq(g_gameConfig.getShieldBlinkTicks(), 500)
        eq(g_gameConfig.isDrawingInformationByWidget(), false)
        eq(g_gameConfig.isAdjustCreatureInformationBasedCropSize(), false)
        eq(type(g_gameConfig.loadFonts), 'function')
        eq(g_gameConfig.getCreatureNameFontName(), 'verdana-11px-rounded')
        eq(g_gameConfig.getAnimatedTextFontName(), 'verdana-11px-rounded')
        eq(g_gameConfig.getStaticTextFontName(), 'verdana-11px-rounded')
        eq(g_gameConfig.getWidgetTextFontName(), 'verdana-11px-antialised'))"},
    {"SpritesAfterAFailedLoad", R"(
        eq(g_sprites.loadSpr('/nowhere'), false)
        eq(g_sprites.isLoaded(), false)
        eq(g_sprites.getSpritesCount(), 0)
        g_sprites.unload()
        g_spriteAppearances.saveSpriteToFile(1, '/none.png')
        eq(g_resources.fileExists('/none.png'), false))"},
    {"ProtocolGameIsAProtocolThatRefusesExtendedOpcodesUntilEnabled", R"(
        local protocol = ProtocolGame.create()
        eq(type(protocol.connect), 'function', 'inherits the protocol functions')
        eq(protocol:isConnected(), false)
        protocol:sendExtendedOpcode(5, 'hello')
        eq(protocol:isConnected(), false))"},
    {"SessionOfflineRefusesLoginAndIgnoresLogouts", R"(
        eq(g_game.isOnline(), false)
        eq(g_game.isLogging(), false)
        eq(g_game.isDead(), false)
        eq(g_game.isConnectionOk(), false)
        eq(g_game.getPing(), -1)
        eq(g_game.getServerBeat(), 50)
        eq(g_game.getRecivedPacketsCount(), 0)
        eq(g_game.getRecivedPacketsSize(), 0)
        eq(g_game.getLocalPlayer(), nil)
        eq(g_game.getProtocolGame(), nil)
        eq(g_game.isGM(), false)
        eq(#g_game.getGMActions(), 0)
        eq(g_game.canReportBugs(), false)
        eq(g_game.canExivaOptions(), false)
        raises(function() g_game.loginWorld('1', 'pw', 'W', '127.0.0.1', 7171, 'K', '', '', '') end,
               'Must set a valid game protocol version before logging.')
        g_gameConfig.setLastSupportedVersion(1098)
        g_game.setProtocolVersion(1098)
        raises(function() g_game.playRecord('missing.rec') end, 'Invalid record file.')
        g_game.cancelLogin()
        g_game.safeLogout()
        g_game.forceLogout()
        g_game.ping()
        eq(g_game.getProtocolGame(), nil))"},
    {"SessionSettingsKeepTheirValues", R"(
        eq(g_game.getWalkMaxSteps(), 1)
        g_game.setWalkMaxSteps(3)
        eq(g_game.getWalkMaxSteps(), 3)
        g_game.setWalkMaxSteps(1)
        g_game.setPingDelay(250)
        g_game.setPingDelay(1000)
        eq(g_game.isTileThingLuaCallbackEnabled(), false)
        g_game.enableTileThingLuaCallback(true)
        eq(g_game.isTileThingLuaCallbackEnabled(), true)
        g_game.enableTileThingLuaCallback(false)
        eq(g_game.getCharacterName(), '')
        eq(g_game.getWorldName(), ''))"},
    {"ActionsAreQuietOfflineAndKeepTheirState", R"(
        local at = {x = 100, y = 100, z = 7}
        g_game.look(nil, true)
        g_game.move(nil, at, 1)
        g_game.moveToParentContainer(nil, 1)
        g_game.rotate(nil)
        g_game.wrap(nil)
        g_game.use(nil)
        g_game.useWith(nil, nil)
        g_game.useInventoryItem(100)
        g_game.useInventoryItemWith(100, nil)
        g_game.attack(nil)
        g_game.cancelAttack()
        g_game.follow(nil)
        g_game.cancelFollow()
        g_game.cancelAttackAndFollow()
        g_game.setChaseMode(1)
        g_game.setFightMode(1)
        g_game.setPVPMode(2)
        g_game.setSafeFight(false)
        eq(g_game.getChaseMode(), 0)
        eq(g_game.getFightMode(), 2)
        eq(g_game.getPVPMode(), 0)
        eq(g_game.isSafeFight(), true)
        g_game.equipItem(nil)
        g_game.equipItemId(100, 1)
        g_game.changeMapAwareRange(10, 8)
        eq(g_game.isAttacking(), false)
        eq(g_game.isFollowing(), false)
        eq(g_game.getAttackingCreature(), nil)
        eq(g_game.getFollowingCreature(), nil)
        g_game.browseField(at)
        g_game.seekInContainer(1, 2)
        g_game.sendRequestUsefulThings(1)
        g_game.stashWithdraw(100, 1, 0)
        g_game.stashStowItem(at, 100, 1, 0, 0)
        g_game.sendQuickLoot(1, nil)
        g_game.requestQuickLootBlackWhiteList(1, 2, {100, 101})
        g_game.openContainerQuickLoot(0, 1, at, 100, 0, false)
        g_game.sendGmTeleport(at)
        g_game.sendStartOfflineTraining(1)
        eq(g_game.isOnline(), false))"},
    {"NoOtherSingletonFunctions", R"(
        eq(g_spriteAppearances.setDrawViewportEdge, nil)
        eq(g_things.onLoadDat, nil)
        eq(type(g_things.loadDat), 'function'))"},
};

} // namespace

TEST_P(GameApiTest, Passes) { expectPasses(GetParam()); }
// Names each instance after its case, so a failure reads as Cases/GameApiTest.Passes/ followed by
// that case's name.
INSTANTIATE_TEST_SUITE_P(Cases, GameApiTest, testing::ValuesIn(GameCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ClientApiTest, ScriptsSaveSheetSprites)
{
    // The sheet path is relative to the resource root, and the sheet file is found through the
    // assets search path that the fixture adds.
    g_spriteAppearances.setPath("/");
    // The sheet covers sprites 1000 to 1035, so sprite 1006 lies inside it and both the single
    // sprite and its whole sheet can be written.
    g_spriteAppearances.setSpriteSheets({std::make_shared<SpriteSheet>(1000, 1035, 3,
                                                                       "sheets/sprites-1000-1035.bmp.lzma")});
    expectPasses({"save", R"(
        g_spriteAppearances.saveSpriteToFile(1006, '/sprite.png')
        g_spriteAppearances.saveSheetToFileBySprite(1006, '/sheet.png')
        eq(g_resources.fileExists('/sprite.png'), true)
        eq(g_resources.fileExists('/sheet.png'), true))"});
}

TEST_F(ClientApiTest, InitLoadsTheConfigurationAndTerminateEmptiesTheCatalogs)
{
    // Client::init reads data/setup.vtml from the work directory. A size of 64, which differs from
    // the 32 the other tests expect, shows that init applied the file.
    dir.write("data/setup.vtml", "game\n  sprite-size: 64\n");
    Client::init();
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 64);
    // After init, the catalogs are empty but usable. Item id 0 gives a null type rather than
    // failing, and the missile category holds one entry.
    EXPECT_TRUE(g_things.getThingType(0, ThingCategoryItem)->isNull());
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), 1u);
    expectPasses({"registered", "eq(type(g_things.getThingType), 'function')"});

    // Raises the last supported version before setting 860, since a client version above it would
    // raise. Feature 56 is enabled before the real 860 assets load.
    g_gameConfig.setLastSupportedVersion(860);
    g_game.setClientVersion(860);
    g_game.enableFeature(56);
    ASSERT_TRUE(g_things.loadDat("/860/things"));
    ASSERT_TRUE(g_sprites.loadSpr("/860/things"));
    // Terminate must empty both the thing catalog and the sprites. The sprite lookup afterwards
    // gives nullptr, with loading as its out-parameter.
    Client::terminate();
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryItem).empty());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0u);
    bool loading = false;
    EXPECT_EQ(g_sprites.getSpriteImage(1, loading), nullptr);

    // Puts sprite size 32 back through the same file. TearDown does not reset it, and the
    // GameConfiguration case expects 32.
    dir.write("data/setup.vtml", "game\n  sprite-size: 32\n");
    g_gameConfig.load();
}
