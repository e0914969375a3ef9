// Scripts load generated dat and spr files of every version and read each type through the API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// The flag accessors by bit, and a loader that switches to a set's version and features first.
constexpr std::string_view ThingsPrelude = R"lua(
flagNames = {[0] = 'isGround', 'isGroundBorder', 'isOnBottom', 'isOnTop', 'isContainer', 'isStackable',
  'isForceUse', 'isMultiUse', 'isWritable', 'isChargeable', 'isWritableOnce', 'isFluidContainer', 'isSplash',
  'isNotWalkable', 'isNotMoveable', 'blockProjectile', 'isNotPathable', 'isPickupable', 'isHangable',
  'isHookSouth', 'isHookEast', 'isRotateable', 'hasLight', 'isDontHide', 'isTranslucent', 'hasDisplacement',
  'hasElevation', 'isLyingCorpse', 'isAnimateAlways', 'hasMiniMapColor', 'hasLensHelp', 'isFullGround',
  'isIgnoreLook', 'isCloth', 'isMarketable', 'isUsable', 'isWrapable', 'isUnwrapable', 'hasWearOut',
  'hasClockExpire', 'hasExpire', 'hasExpireStop', 'isPodium', 'isTopEffect',
  [47] = 'isAmmo', [48] = 'hasFloorChange', [49] = 'isDualWield', [50] = 'hasSkillWheelGem'}

function assetSet(version)
  for _, set in ipairs(manifest.sets) do
    if set.version == version then return set end
  end
  error('no set for ' .. version)
end

function useSet(set)
  g_gameConfig.setLastSupportedVersion(set.version)
  g_game.setClientVersion(0)
  g_game.setClientVersion(set.version)
  for _, feature in ipairs(set.features) do g_game.enableFeature(feature) end
end
)lua";

// The prelude runs before every test, so flagNames, assetSet and useSet exist in each script.
class ThingsApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        runLua(ThingsPrelude);
    }
};

// The parameter is a client version; versionName turns it into the instance suffix, as in v860.
class GeneratedSetApiTest : public ThingsApiTest, public testing::WithParamInterface<int>
{
};

// The parameter is a named Lua script that is run through expectPasses.
class ThingTypeApiTest : public ThingsApiTest, public testing::WithParamInterface<LuaCase>
{
};

std::string versionName(const testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

} // namespace

// One instance runs for each generated asset set: 740, 760, 800, 860 and 1098.
INSTANTIATE_TEST_SUITE_P(Versions, GeneratedSetApiTest, testing::Values(740, 760, 800, 860, 1098), versionName);

TEST_P(GeneratedSetApiTest, ScriptsLoadTheSetAndReadEveryType)
{
    // The version reaches the script as the global VERSION.
    runLua("VERSION = " + std::to_string(GetParam()));
    // getThingTypes returns one more entry than the manifest count for each category. Each
    // manifest attribute is expected to be present except 38 and 253, and the phase count comes
    // from the animator when the type has one, otherwise from animationPhases.
    expectPasses({"load and compare", R"(
        local set = assetSet(VERSION)
        useSet(set)
        function g_things.onLoadDat(file) datFile = file end
        function g_sprites.onLoadSpr(file) sprFile = file end
        local base = '/' .. set.name .. '/things'
        eq(g_things.loadDat(base), true, 'loadDat')
        eq(datFile, base .. '.dat', 'onLoadDat')
        eq(g_sprites.loadSpr(base), true, 'loadSpr')
        eq(sprFile, base .. '.spr', 'onLoadSpr')
        eq(g_sprites.isLoaded(), true)
        eq(g_sprites.getSprSignature(), set.sprites.signature, 'spr signature')
        eq(g_sprites.getSpritesCount(), set.sprites.count, 'sprite count')

        eq(g_things.isDatLoaded(), true)
        eq(g_things.getDatSignature(), set.signature, 'signature')
        eq(g_things.getContentRevision(), set.revision, 'revision')
        eq(#g_things.getThingTypes(0), set.counts.items + 1, 'items')
        eq(#g_things.getThingTypes(1), set.counts.creatures + 1, 'creatures')
        eq(#g_things.getThingTypes(2), set.counts.effects + 1, 'effects')
        eq(#g_things.getThingTypes(3), set.counts.missiles + 1, 'missiles')

        for _, t in ipairs(set.types) do
          local what = 'category ' .. t.category .. ' id ' .. t.id .. ': '
          local type = g_things.getThingType(t.id, t.category)
          eq(type:getId(), t.id, what .. 'id')
          eq(type:getCategory(), t.category, what .. 'category')
          local bits = {}
          for _, bit in ipairs(t.flagBits) do bits[bit] = true end
          for bit, name in pairs(flagNames) do eq(type[name](type), bits[bit] == true, what .. name) end
          for _, attr in ipairs(t.attributes) do
            eq(type:hasAttribute(attr), attr ~= 38 and attr ~= 253, what .. 'attribute ' .. attr)
          end
          eq(type:getGroundSpeed(), t.groundSpeed, what .. 'ground speed')
          eq(type:getMaxTextLength(), t.maxTextLength, what .. 'text length')
          eq(type:getLight(), t.light, what .. 'light')
          eq(type:getDisplacement(), t.displacement, what .. 'displacement')
          eq(type:getDisplacementX(), t.displacement.x, what .. 'displacement x')
          eq(type:getElevation(), t.elevation, what .. 'elevation')
          eq(type:getMinimapColor(), t.minimapColor, what .. 'minimap colour')
          eq(type:getLensHelp(), t.lensHelp, what .. 'lens help')
          eq(type:getClothSlot(), t.clothSlot, what .. 'cloth slot')
          eq(type:getMarketData(), t.market, what .. 'market')
          eq(type:getDefaultAction(), t.defaultAction, what .. 'default action')
          eq(type:getSize(), {width = t.width, height = t.height}, what .. 'size')
          eq(type:getWidth(), t.width, what .. 'width')
          eq(type:getRealSize(), t.realSize, what .. 'real size')
          eq(type:getLayers(), t.layers, what .. 'layers')
          eq(type:getNumPatternX(), t.patternX, what .. 'pattern x')
          eq(type:getNumPatternY(), t.patternY, what .. 'pattern y')
          eq(type:getNumPatternZ(), t.patternZ, what .. 'pattern z')
          eq(type:getAnimationPhases(), t.animator and t.animator.phaseCount or t.animationPhases, what .. 'phases')
          eq(type:getSprites(), t.sprites, what .. 'sprites')
          eq(type:getNpcSaleData(), {}, what .. 'npc data')
          eq(type:getMeanPrice(), 0, what .. 'mean price')
        end)"});
}

// A client id past the end, or a category that does not exist, gives the shared null type of
// category 4 instead of nil, and logs an error. Asking for the list of category 4 raises an error
// instead of returning anything.
TEST_F(ThingsApiTest, FailedLookupsLogAndGiveTheNullType)
{
    expectPasses({"lookups", R"(
        local set = assetSet(860)
        useSet(set)
        eq(g_things.loadDat('/860/things'), true)
        local far = g_things.getThingType(5000, 0)
        assert(far ~= nil, 'the null type is an object')
        eq(far:getCategory(), 4)
        local bad = g_things.getThingType(0, 5)
        eq(bad:getCategory(), 4)
        eq(bad:getSize(), {width = -1, height = -1})
        raises(function() g_things.getThingTypes(4) end, 'invalid thing type category 4')
        raises(function() g_things.findThingTypeByAttr(0, 4) end, 'invalid thing type category 4')
        local grounds = g_things.findThingTypeByAttr(0, 0)
        assert(#grounds > 0)
        for _, type in ipairs(grounds) do eq(type:isGround(), true) end
        eq(g_things.getCyclopediaItemName(101), '')
        )"});
    // Exactly these two errors are expected, so the other calls in the script must log none.
    EXPECT_THAT(logged(Fw::LogError), ElementsAre("Invalid thing type client id 5000 in category 0",
                                                  "Invalid thing type client id 0 in category 5"));
}

TEST_F(ThingsApiTest, OverridesFromScripts)
{
    dir.write("good.vtml", "items\n  101\n    opacity: -0.5\n    image: /images/x\n");
    dir.write("point-first.vtml", "items\n  101\n    opacity: .5\n");
    dir.write("point-last.vtml", "items\n  101\n    opacity: 5.\n");
    dir.write("two-points.vtml", "items\n  101\n    opacity: 1.2.3\n");
    dir.write("outfits.vtml", "outfits\n  1\n    opacity: 0.5\n");
    dir.write("unknown.vtml", "items\n  60000\n    opacity: 0.5\n");
    dir.write("null.vtml", "items\n  99\n    opacity: 0.5\n");
    expectPasses({"overrides", R"(
        useSet(assetSet(860))
        eq(g_things.loadDat('/860/things'), true)
        eq(g_things.loadVtml('/good'), true)
        for _, name in ipairs({'point-first', 'point-last', 'two-points', 'outfits', 'unknown', 'null'}) do
          eq(g_things.loadVtml('/' .. name), false, name)
        end
        )"});
    // A negative opacity is kept as written.
    EXPECT_EQ(g_things.getThingType(101, ThingCategoryItem)->getOpacity(), -0.5f);
    EXPECT_EQ(g_things.getThingType(101, ThingCategoryItem)->getImage(), "/images/x");
    EXPECT_EQ(g_things.getNullThingType()->getOpacity(), 1.0f);
    const auto errors = logged(Fw::LogError);
    EXPECT_THAT(errors, Contains(testing::HasSubstr("failed to cast node value '.5' to type 'float'")));
    EXPECT_THAT(errors, Contains(testing::HasSubstr("failed to cast node value '5.' to type 'float'")));
    EXPECT_THAT(errors, Contains(testing::HasSubstr("failed to cast node value '1.2.3' to type 'float'")));
    EXPECT_THAT(errors, Contains(testing::HasSubstr("not a valid thing category")));
    EXPECT_THAT(errors, Contains(testing::HasSubstr("thing not found")));
}

// A type made by ThingType.create is a fresh null type that never enters the catalog. hasAttribute
// reads its argument as eight bits, so 256 asks for attribute 0. getThingType hands out the
// catalog's own object, so setPathable on it shows up in later lookups. Member calls on nil return
// defaults instead of raising.
const LuaCase ThingTypeCases[] = {
    {"CreateMakesAFreeNullType", R"(
        local type = ThingType.create()
        eq(type:getId(), 0)
        eq(type:getCategory(), 4)
        eq(type:getSize(), {width = -1, height = -1})
        eq(type:getSprites(), {})
        eq(type:getLight(), {color = 215, intensity = 0})
        eq(type:getMarketData(), {category = 0, name = '', requiredLevel = 0, restrictVocation = 0, showAs = 0,
                                  tradeAs = 0})
        eq(type:getDisplacement(), {x = 0, y = 0})
        eq(type:getMeanPrice(), 0)
        eq(type:getRestrictVocation(), {})
        eq(type:getName(), '')
        eq(g_things.getThingType(0, 0) == type, false, 'not entered into the catalog'))"},
    {"AttributesAreEightBitNumbers", R"(
        useSet(assetSet(860))
        eq(g_things.loadDat('/860/things'), true)
        local ground = g_things.getThingType(102, 0)
        eq(ground:isGround(), true)
        eq(ground:hasAttribute(0), true)
        eq(ground:hasAttribute(256), true, '256 is read as 0')
        eq(ground:hasAttribute(38), false, 'no flag')
        eq(ThingType.create():hasAttribute(256), false))"},
    {"SetPathableChangesTheCatalogsType", R"(
        useSet(assetSet(860))
        eq(g_things.loadDat('/860/things'), true)
        local type = g_things.getThingType(100, 0)
        type:setPathable(false)
        eq(g_things.getThingType(100, 0):isNotPathable(), true)
        type:setPathable(true)
        eq(type:isNotPathable(), false))"},
    {"MemberCallsOnNilAreSkipped", R"(
        eq(ThingType.getId(nil), 0)
        eq(ThingType.isGround(nil), false))"},
};

TEST_P(ThingTypeApiTest, Passes) { expectPasses(GetParam()); }
// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ThingTypeApiTest, testing::ValuesIn(ThingTypeCases),
                         [](const auto& info) { return info.param.name; });
