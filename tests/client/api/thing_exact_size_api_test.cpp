// Scripts ask a thing for the exact size of its sprite: an item answers with its own patterns and phase, a
// creature with its cached size, a thing without a type with 0.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"

namespace {

constexpr std::string_view LoadSet1098 = R"lua(
for _, datSet in ipairs(manifest.sets) do
  if datSet.version == 1098 then
    g_gameConfig.setLastSupportedVersion(1098)
    g_game.setClientVersion(1098)
    for _, feature in ipairs(datSet.features) do g_game.enableFeature(feature) end
    assert(g_things.loadDat('/' .. datSet.dat:gsub('%.dat$', '')), 'dat')
    assert(g_sprites.loadSpr('/' .. datSet.spr:gsub('%.spr$', '')), 'spr')
  end
end
)lua";

using ThingExactSizeApiTest = ClientApiTest;

} // namespace

TEST_F(ThingExactSizeApiTest, EachClassAnswersItsOwnSize)
{
    g_dispatcher.init(1);
    runLua(LoadSet1098);
    expectPasses({"items", R"(
        local item = Item.create(100)
        eq(item:getExactSize(0, 0, 0, 0, 0), 32)
        eq(item:getExactSize(), 32, 'missing arguments read as 0')
        eq(item:getExactSize(0, 7, 9, 11, 5), 32, 'an item keeps its own patterns and phase')
        eq(Thing.getExactSize(item, 0, 0, 0, 0, 0), 32, 'through the Thing table too')
        eq(Item.create(0):getExactSize(0, 0, 0, 0, 0), 0, 'no type')
        eq(Effect.create():getExactSize(0, 0, 0, 0, 0), 0, 'an effect without an id')
        )"});
    expectPasses({"creatures", R"(
        local creature = Creature.create()
        eq(creature:getExactSize(0, 0, 0, 0, 0), 0, 'no outfit, no type')
        creature:setOutfit({type = 1})
        local size = creature:getExactSize(0, 0, 0, 0, 0)
        assert(size >= 32, 'never below the sprite size: ' .. size)
        eq(creature:getExactSize(3, 9, 9, 9, 9), size, 'the arguments do not matter')
        )"});
}
