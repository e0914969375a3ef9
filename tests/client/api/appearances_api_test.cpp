// Scripts load the generated asset catalog (appearances, sprite sheets, static data, proficiencies) and
// compare what they read with the manifest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "client/api/client_api_fixture.h"
#include "client/api/game_lua_values.h"
#include "client/world/world_lua_values.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// flagNames maps each flag bit to the ThingType method that reports it; entries 0 to 43 run in
// sequence from isGround, and bits 44 to 46 have no name, so the per-type flag loop never checks
// them. useVersion passes the client version through 0 before the wanted value, so the last call
// always changes it from a different one. findType searches the manifest's types in order and
// raises a Lua error when none matches.
constexpr std::string_view AppearancesPrelude = R"lua(
flagNames = {[0] = 'isGround', 'isGroundBorder', 'isOnBottom', 'isOnTop', 'isContainer', 'isStackable',
  'isForceUse', 'isMultiUse', 'isWritable', 'isChargeable', 'isWritableOnce', 'isFluidContainer', 'isSplash',
  'isNotWalkable', 'isNotMoveable', 'blockProjectile', 'isNotPathable', 'isPickupable', 'isHangable',
  'isHookSouth', 'isHookEast', 'isRotateable', 'hasLight', 'isDontHide', 'isTranslucent', 'hasDisplacement',
  'hasElevation', 'isLyingCorpse', 'isAnimateAlways', 'hasMiniMapColor', 'hasLensHelp', 'isFullGround',
  'isIgnoreLook', 'isCloth', 'isMarketable', 'isUsable', 'isWrapable', 'isUnwrapable', 'hasWearOut',
  'hasClockExpire', 'hasExpire', 'hasExpireStop', 'isPodium', 'isTopEffect',
  [47] = 'isAmmo', [48] = 'hasFloorChange', [49] = 'isDualWield', [50] = 'hasSkillWheelGem'}
set = manifest.appearanceSet

function useVersion(version)
  g_gameConfig.setLastSupportedVersion(version)
  g_game.setClientVersion(0)
  g_game.setClientVersion(version)
end

function findType(category, id)
  for _, t in ipairs(set.types) do
    if t.category == category and t.id == id then return t end
  end
  error('no type ' .. category .. '/' .. id .. ' in the manifest')
end
)lua";

class AppearancesApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        // Runs after the base setup, so manifest and the g_ globals must already exist when the
        // prelude reads manifest.appearanceSet.
        runLua(AppearancesPrelude);
    }
};

} // namespace

TEST_F(AppearancesApiTest, ScriptsLoadTheCatalogAndReadEveryType)
{
    // With feature 135 on, appearances load from '/' and each category's list is checked against
    // the manifest counts; missiles (category 3) are sized by the largest id, 5001 entries, so id
    // 4999 exists but holds the null type. For each manifest type, bits[bit] == true turns an
    // absent bit into false, so every named flag is checked both set and clear, and each value is
    // read through the getter named 'get' .. key.
    expectPasses({"load and compare", R"(
        useVersion(1340)
        g_game.enableFeature(135)
        eq(g_things.loadAppearances('/'), true, 'loadAppearances')
        eq(g_things.isDatLoaded(), true)
        eq(#g_things.getThingTypes(0), set.counts.items, 'items')
        eq(#g_things.getThingTypes(1), set.counts.creatures, 'creatures')
        eq(#g_things.getThingTypes(2), set.counts.effects, 'effects')
        eq(#g_things.getThingTypes(3), 5001, 'the largest missile id sizes the list')
        eq(g_things.getThingType(4999, 3):getCategory(), 4, 'ids without an appearance hold the null type')
        for _, t in ipairs(set.types) do
          local what = 'category ' .. t.category .. ' id ' .. t.id .. ': '
          local type = g_things.getThingType(t.id, t.category)
          eq(type:getId(), t.id, what .. 'id')
          eq(type:getCategory(), t.category, what .. 'category')
          local bits = {}
          for _, bit in ipairs(t.flagBits) do bits[bit] = true end
          for bit, name in pairs(flagNames) do eq(type[name](type), bits[bit] == true, what .. name) end
          for getter, value in pairs(t.values) do eq(type['get' .. getter](type), value, what .. getter) end
        end
        eq(g_things.getThingType(157, 0):hasAttribute(44), true, 'deco kit')
        eq(g_things.getThingType(215, 0):hasAttribute(251), false, 'a default action sets no flag')
        local proficient = g_things.getProficiencyThings()
        eq(#proficient, 1)
        eq(proficient[1]:getId(), 221)
        )"});
    // The whole load, including every type, must log no error.
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(AppearancesApiTest, ProficienciesAndFlagsFollowFeature135)
{
    // Proficiency data follows feature 135: while it is off nothing is read or resolved; disabling
    // it hides the resolved file, and a resolution tried while off clears it, so re-enabling still
    // gives '' until it is resolved again.
    expectPasses({"feature 135", R"(
        useVersion(1340)
        eq(g_things.loadAppearances('/'), true)
        eq(g_things.getThingType(221, 0):getProficiencyId(), 0, 'not read without the feature')
        eq(#g_things.getProficiencyThings(), 0)
        eq(g_things.resolveProficienciesFile('/'), false, 'without the feature')
        eq(g_things.getProficienciesFile(), '')
        g_game.enableFeature(135)
        eq(g_things.resolveProficienciesFile('/'), true)
        eq(g_things.getProficienciesFile(), '/' .. set.proficiencies)
        g_game.disableFeature(135)
        eq(g_things.getProficienciesFile(), '', 'hidden once the feature is off')
        eq(g_things.resolveProficienciesFile('/'), false)
        g_game.enableFeature(135)
        eq(g_things.getProficienciesFile(), '', 'the failed resolution cleared it')
        )"});
}

TEST_F(AppearancesApiTest, RacesComeFromTheStaticData)
{
    // getRacesByName('') returns every race, while a name must match exactly: 'Rat' gives two
    // entries, the second a boss, and 'rat' gives none; an unknown race id gives a zeroed record.
    expectPasses({"races", R"(
        useVersion(1340)
        eq(g_things.loadStaticData('/'), true)
        eq(g_things.getRacesByName(''), set.races, 'every race, the boss last')
        eq(g_things.getRaceData(2), set.races[2])
        eq(g_things.getRaceData(2).outfit.auxType, 3031, 'an item look')
        eq(g_things.getRaceData(2).outfit.type, 0)
        eq(g_things.getRaceData(99), {raceId = 0, name = '', category = 0, hasCategory = false, boss = false,
                                      outfit = {type = 0, auxType = 0, head = 0, body = 0, legs = 0, feet = 0}})
        local rats = g_things.getRacesByName('Rat')
        eq(#rats, 2)
        eq(rats[1].name, 'Rat')
        eq(rats[2].boss, true)
        eq(g_things.getRacesByName('rat'), {}, 'case-sensitive')
        eq(g_things.getRacesByName('King')[1].raceId, 3)
        g_game.enableFeature(44)
        eq(g_things.getRaceData(1).outfit.addons, 1, 'addons with feature 44')
        )"});
}

TEST_F(AppearancesApiTest, FeatureHundredOverlaysItemFlagsOnDatTypes)
{
    // Loads the 1098 dat with the features the manifest lists for that version, then with feature
    // 100 loads appearances over it: the existing type object gains ground and bottom flags while
    // its sprites and size stay as the dat gave them.
    expectPasses({"overlay", R"(
        for _, datSet in ipairs(manifest.sets) do
          if datSet.version == 1098 then
            useVersion(1098)
            for _, feature in ipairs(datSet.features) do g_game.enableFeature(feature) end
          end
        end
        eq(g_things.loadDat('/1098/things'), true)
        local before = g_things.getThingType(201, 0)
        local sprites = before:getSprites()
        local size = before:getSize()
        g_game.enableFeature(100)
        eq(g_things.loadAppearances('/appearances'), true)
        local after = g_things.getThingType(201, 0)
        eq(after == before, true, 'the dat type stays')
        eq(after:isGround(), true)
        eq(after:getGroundSpeed(), 150)
        eq(after:getSprites(), sprites, 'sprites stay')
        eq(after:getSize(), size, 'size stays')
        eq(g_things.getThingType(240, 0):isOnBottom(), true)
        eq(g_things.getThingType(0, 0):isOnBottom(), false, 'the null type is never changed')
        )"});
    const auto errors = logged(Fw::LogError);
    // Client ids 50 and 3031 in category 0 are reported as invalid during this sequence, and the
    // missing asset hash only produces a warning.
    EXPECT_THAT(errors, Contains("Invalid thing type client id 50 in category 0"));
    EXPECT_THAT(errors, Contains("Invalid thing type client id 3031 in category 0"));
    EXPECT_THAT(logged(Fw::LogWarning), Contains(HasSubstr("Cannot load asset hash identifier from assets.json.sha256")));
}

TEST_F(AppearancesApiTest, SheetSpritesAreSavedFromScripts)
{
    // Ids 5 and 1001 must be written; 7000 writes nothing; 8000 and 8001 both fall in the sheet
    // named corrupt-8000-8143, and each request for it logs an error.
    expectPasses({"save", R"(
        useVersion(1340)
        eq(g_things.loadAppearances('/'), true)
        g_spriteAppearances.saveSpriteToFile(5, '/sprite-5.png')
        g_spriteAppearances.saveSpriteToFile(1001, '/sprite-1001.png')
        g_spriteAppearances.saveSpriteToFile(7000, '/missing.png')
        g_spriteAppearances.saveSpriteToFile(8000, '/corrupt.png')
        g_spriteAppearances.saveSpriteToFile(8001, '/corrupt.png')
        )"});
    // The saved file may land under the user subdirectory or directly in dir, so either place
    // counts.
    const auto written = [&](const char* name) { return std::filesystem::exists(dir / "user" / name) ||
                                                         std::filesystem::exists(dir / name); };
    EXPECT_TRUE(written("sprite-5.png"));
    EXPECT_TRUE(written("sprite-1001.png"));
    EXPECT_FALSE(written("missing.png"));
    EXPECT_FALSE(written("corrupt.png"));
    int corruptLines = 0;
    for (const std::string& line : logged(Fw::LogError))
        corruptLines += line.find("corrupt-8000-8143") != std::string::npos;
    // Each failed save logs its own line, so two requests to the same corrupt sheet give exactly
    // two.
    EXPECT_EQ(corruptLines, 2) << "one line per request";
}

TEST_F(AppearancesApiTest, OutfitTablesFollowTheFeatures)
{
    // The default outfit table holds 6 keys; enabling features 44, 12, 123 and 118 adds 7 more, 13
    // in all, with empty shaders and mount 0.
    expectPasses({"outfit keys", R"(
        useVersion(1340)
        eq(g_things.loadStaticData('/'), true)
        local function keys(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
        eq(keys(g_things.getRaceData(1).outfit), 6)
        for _, feature in ipairs({44, 12, 123, 118}) do g_game.enableFeature(feature) end
        local outfit = g_things.getRaceData(1).outfit
        eq(keys(outfit), 13)
        eq(outfit.shaders, '')
        eq(outfit.mount, 0)
        )"});

    // Read back from a table: keys of features that are off are skipped; colours resolve.
    g_game.disableFeature(44);
    // The features enabled by the script stay on in the shared g_game, except 44, turned off just
    // above, so addons = 3 is skipped and reads as 0 while mount 7 is kept.
    runLua("outfitTable = {type = 128, addons = 3, head = 19, mount = 7, shaders = 5}");
    g_lua.getGlobal("outfitTable");
    Outfit outfit;
    ASSERT_TRUE(luavalue_cast(-1, outfit));
    g_lua.pop();
    EXPECT_EQ(outfit.type, 128);
    EXPECT_EQ(outfit.addons, 0);
    EXPECT_EQ(outfit.mount, 7);
    // head 19 is resolved through getOutfitColor instead of being stored as given.
    EXPECT_EQ(outfit.headColor, getOutfitColor(19));
    EXPECT_EQ(outfit.shaders, "") << "a number is not a shader name";
    // A bare integer is not a table, so the cast fails.
    g_lua.pushInteger(1);
    EXPECT_FALSE(luavalue_cast(-1, outfit));
    g_lua.pop();
}
