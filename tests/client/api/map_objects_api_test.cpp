// Scripts reach things and items: the class chain, the dispatched questions and the shared fields of clones.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/attached_effect_manager.h"
#include "client/things/dat_bytes.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

// Each test loads a things table with items 100 and 101 and one type in each other category, so 1
// is the only effect and missile id that is accepted.
class MapObjectsApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 (plain, 2 x 2 patterns) and 101 (stackable, 4 x 2); one type of each other category.
        Bytes dat;
        dat.u32(0x00120034).u16(101).u16(1).u16(1).u16(1);
        GroupSpec plain;
        plain.patternX = 2;
        plain.patternY = 2;
        plainEntry(dat, Bytes(), plain);
        GroupSpec counts;
        counts.patternX = 4;
        counts.patternY = 2;
        plainEntry(dat, Bytes().u8(ThingAttrStackable), counts);
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
    }
};

} // namespace

// Unknown ids give an item with id 0. This stackable item reads 5 for both stack priority and
// stack position, and x 65535 is kept whole. Market data defaults to empty fields. A position that
// isn't a table raises an error naming Position.
TEST_F(MapObjectsApiTest, ItemsAnswerAsThingsAndItems)
{
    expectPasses({"items", R"(
        eq(Item.create(99999):getId(), 0)
        eq(Item.create(0):getId(), 0)
        local item = Item.create(101)
        eq(item:getId(), 101)
        eq(item:isItem(), true)
        eq(item:isCreature(), false)
        eq(item:isStackable(), true)
        eq(item:getStackPriority(), 5)
        eq(item:getPosition(), nil)
        item:setPosition({x = 65535, y = 67, z = 5}, 0)
        eq(item:getPosition(), {x = 65535, y = 67, z = 5})
        eq(item:getStackPos(), 5)
        item:setCount(25)
        eq(item:getCount(), 25)
        eq(item:getMarketData(), {category = 0, name = '', requiredLevel = 0, restrictVocation = 0, showAs = 0,
                                  tradeAs = 0})
        eq(item:getNpcSaleData(), {})
        eq(item:hasWearout(), false)
        eq(item:hasWearOut(), false)
        item:setMarked('red')
        eq(item:isMarked(), true)
        item:setScaleFactor(1.0, 100)
        eq(item:getScaleFactor(), 1)
        raises(function() item:setPosition(7, 0) end, 'Position')
    )"});
}

// A clone shares one field table with its source. Fields set before cloning, and later on either
// side, are seen by both, and they outlive the collection of the copy. The last clone is dropped
// together with its source and collected inside the passing chunk.
TEST_F(MapObjectsApiTest, ClonesShareTheirFieldsBothWays)
{
    expectPasses({"clones", R"(
        local item = Item.create(100)
        item.before = 1
        local copy = item:clone()
        eq(copy.before, 1)
        copy.fromCopy = 'c'
        item.fromItem = 'i'
        eq(item.fromCopy, 'c')
        eq(copy.fromItem, 'i')
        copy = nil
        collectgarbage()
        collectgarbage()
        eq(item.fromCopy, 'c')
        local second = item:clone()
        second = nil
        item = nil
        collectgarbage()
    )"});
}

// Id 5 has no effect or missile type, so setId(5) is ignored: the effect keeps 1 and the missile
// stays at 0. setPath puts the missile at the start of its path.
TEST_F(MapObjectsApiTest, EffectsAndMissilesAreThings)
{
    expectPasses({"effects", R"(
        local effect = Effect.create()
        eq(effect:getId(), 0)
        effect:setId(1)
        effect:setId(5)
        eq(effect:getId(), 1)
        eq(effect:isEffect(), true)
        eq(effect:isItem(), false)
        eq(effect:isPermanent(), false)
        effect:setPermanent(true)
        eq(effect:isPermanent(), true)
        local missile = Missile.create()
        missile:setId(5)
        eq(missile:getId(), 0)
        missile:setId(1)
        missile:setPath({x = 100, y = 100, z = 7}, {x = 103, y = 96, z = 7})
        eq(missile:getPosition(), {x = 100, y = 100, z = 7})
        eq(missile:isMissile(), true)
    )"});
}

// A static text takes a further message only from the same name, so Bob after Ann returns false.
// The default colour is (239, 239, 0) at alpha 255. AnimatedText offers scripts no create.
TEST_F(MapObjectsApiTest, ScriptsAddTextsToTheMap)
{
    expectPasses({"texts", R"(
        local text = StaticText.create()
        eq(text:addMessage('Ann', 1, 'hi'), true)
        eq(text:addMessage('Bob', 1, 'hi'), false)
        eq(text:getColor(), {r = 239, g = 239, b = 0, a = 255})
        text:setColor({r = 1, g = 2, b = 3, a = 4})
        eq(text:getColor(), {r = 1, g = 2, b = 3, a = 4})
        g_map.addStaticText(text, {x = 100, y = 100, z = 7})
        g_map.cleanTexts()
        eq(AnimatedText.create, nil)
    )"});
}

// Alphas are read per source. After these sets, EffectSourceNone and own spells read 1, the other
// named sources read their own setter's value, and the unknown sources 5 and 7 read 1. The missile
// alpha applies to no source, while a creature spell's missile reads the creature spell alpha.
TEST_F(MapObjectsApiTest, ScriptsSetTheEffectOpacities)
{
    runLua(R"(
        g_client.setEffectAlpha(0.5)
        g_client.setOwnSpellEffectAlpha(1.0)
        g_client.setOtherPlayerSpellEffectAlpha(0.25)
        g_client.setCreatureSpellEffectAlpha(0.5)
        g_client.setBossAreaCreatureEffectAlpha(0.75)
        g_client.setMissileAlpha(0.125)
    )");
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(Client::EffectSourceNone), 1.0f);
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(Client::EffectSourceOwnSpell), 1.0f);
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(Client::EffectSourceOtherPlayerSpell), 0.25f);
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(Client::EffectSourceCreatureSpell), 0.5f);
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(Client::EffectSourceBossArea), 0.75f);
    EXPECT_FLOAT_EQ(g_client.getEffectAlpha(5), 1.0f);
    EXPECT_FLOAT_EQ(g_client.getMissileAlpha(Client::EffectSourceNone), 0.125f);
    EXPECT_FLOAT_EQ(g_client.getMissileAlpha(Client::EffectSourceCreatureSpell), 0.5f);
    EXPECT_FLOAT_EQ(g_client.getMissileAlpha(7), 1.0f);
    // Sets the process-wide alphas back to 1, so later tests start opaque.
    runLua(R"(
        g_client.setOtherPlayerSpellEffectAlpha(1)
        g_client.setCreatureSpellEffectAlpha(1)
        g_client.setBossAreaCreatureEffectAlpha(1)
        g_client.setMissileAlpha(1)
    )");
}

// The clock starts at 100000 seconds. create refuses the three given pairs, and registerByThing
// refuses an id already taken. The stored speed is not 3 but rounds to 0.44. Fields and handlers
// set on the prototype or on getById's result are seen on both. attachEffect only queues onAttach,
// so events is still empty.
TEST_F(MapObjectsApiTest, AttachedEffectsRunTheirScriptEvents)
{
    g_clock.setMicros(int64_t{100000} * 1000);
    runLua(R"(
        eq(AttachedEffect.create(0, 2), nil)
        eq(AttachedEffect.create(1, 4), nil)
        eq(AttachedEffect.create(2, 2), nil)
        local prototype = g_attachedEffects.registerByThing(7, 'aura', 1, 2)
        eq(g_attachedEffects.registerByThing(7, 'again', 1, 2), nil)
        prototype:setSpeed(3)
        eq(math.floor(prototype:getSpeed() * 100 + 0.5), 44)
        prototype.shared = 'yes'
        events = {}
        effect = g_attachedEffects.getById(7)
        eq(effect.shared, 'yes')
        effect.onAttach = function(self, owner) events[#events + 1] = 'attach ' .. owner:getId() end
        effect.onDetach = function(self, owner) events[#events + 1] = 'detach ' .. owner:getId() end
        eq(prototype.onAttach ~= nil, true)
        effect:setDuration(500)
        owner = Item.create(100)
        owner:attachEffect(effect)
        eq(events, {})
        eq(#owner:getAttachedEffects(), 1)
        eq(owner:getAttachedEffectById(7), effect)
    )");
    // The queued onAttach runs on this poll.
    g_dispatcher.poll();
    runLua("eq(events, {'attach 100'})");
    // Exactly the 500 ms duration later, the poll detaches the effect and calls onDetach. In the
    // next chunk clearAttachedEffects(true) calls no onDetach, while detachEffectById calls it
    // once and then returns false.
    g_clock.setMicros(int64_t{100500} * 1000);
    g_dispatcher.poll();
    runLua(R"(
        eq(events, {'attach 100', 'detach 100'})
        eq(#owner:getAttachedEffects(), 0)
        owner:attachEffect(effect:clone())
        owner:attachEffect(g_attachedEffects.getById(7))
        owner:clearAttachedEffects(true)
        eq(#events, 2)
        owner:attachEffect(g_attachedEffects.getById(7))
        eq(owner:detachEffectById(7), true)
        eq(owner:detachEffectById(7), false)
        eq(events[3], 'detach 100')
        g_attachedEffects.clear()
    )");
}

// A detach handler here detaches its owner's remaining effects while one detach is under way. Each
// of the four handlers still runs once, in attach order, and the owner ends with no effects.
TEST_F(MapObjectsApiTest, ADetachHandlerThatDetachesItsOwnersEffectsIsCalledOncePerEffect)
{
    runLua(R"(
        calls = {}
        owner = Item.create(100)
        for i = 1, 4 do
            local effect = AttachedEffect.create(1, 2)
            effect.number = i
            effect.onDetach = function(self, from)
                calls[#calls + 1] = self.number
                for _, other in ipairs(from:getAttachedEffects()) do from:detachEffect(other) end
            end
            owner:attachEffect(effect)
        end
        eq(owner:detachEffect(owner:getAttachedEffects()[1]), true)
        eq(calls, {1, 2, 3, 4})
        eq(#owner:getAttachedEffects(), 0)
    )");
}
