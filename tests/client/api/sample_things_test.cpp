// The sample work directory loads the thing types and sprites the build generated for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "core/module_manager.h"

namespace {

// The repository's data directory is added as a search path, so /init.lua and the module files
// resolve from it. Teardown unloads the modules and clears them before removing that path.
class SampleThingsTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data", true));
    }

    void TearDown() override
    {
        g_modules.unloadModules();
        g_modules.clear();
        g_resources.removeSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data");
        ClientApiTest::TearDown();
    }
};

} // namespace

TEST_F(SampleThingsTest, InitScriptLoadsTheGeneratedThingTypesAndSprites)
{
    // The sample's startup script is what loads the game_things module and, through it, the dat
    // and spr files checked below.
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    expectPasses({"Sample things", R"(
        local module = g_modules.getModule('game_things')
        assert(module, 'the game_things module was not found')
        eq(module:isLoaded(), true)
        eq(g_game.getClientVersion(), 1098)
        eq(g_things.isDatLoaded(), true)
        eq(g_sprites.isLoaded(), true)
        assert(g_sprites.getSpritesCount() > 0)
        eq(g_things.getThingType(1, 1):getSize(), {width = 2, height = 2})
        eq(#g_things.getRacesByName(''), 3, 'the races of the generated catalog'))"});
    // The whole startup and the checks above must run without logging an error.
    EXPECT_THAT(logged(Fw::LogError), testing::IsEmpty());
}

// same() walks both tables, so a key found on only one side fails just as a different value does.
// Each manifest set is compared only after its types are dropped.
TEST_F(SampleThingsTest, TheSetListHoldsTheManifestsSetsWithoutTheirThingTypes)
{
    // The modules choose their set from sets.lua: it must say of every set what manifest.lua says.
    expectPasses({"Set list", R"(
        local function same(a, b, path)
          if type(a) ~= 'table' or type(b) ~= 'table' then
            assert(a == b, path .. ': ' .. tostring(a) .. ' against ' .. tostring(b))
            return
          end
          for key, value in pairs(a) do same(value, b[key], path .. '.' .. tostring(key)) end
          for key in pairs(b) do assert(a[key] ~= nil, path .. '.' .. tostring(key) .. ' is missing') end
        end
        local sets = dofile('/sets.lua').sets
        eq(#sets, #manifest.sets)
        for i, set in ipairs(manifest.sets) do
          assert(set.types and sets[i].types == nil, 'set ' .. i .. ' still holds its types')
          set.types = nil
          same(sets[i], set, 'sets[' .. i .. ']')
        end)"});
}
