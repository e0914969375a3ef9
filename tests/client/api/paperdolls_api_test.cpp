// Scripts register paperdoll templates, configure clones and attach them to creatures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/creature.h"
#include "client/map/paperdoll_manager.h"
#include "client/things/dat_bytes.h"
#include "core/event_dispatcher.h"
#include "support/log_history.h"

using ::testing::ElementsAre;

namespace {

// Every test here starts from a world at 8.60 with a small catalog of one item and two creatures
// loaded into the thing registry.
class PaperdollsApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Item 100; creatures 1 and 2.
        Bytes dat;
        // A signature word, then four 16-bit counts for items, creatures, effects and missiles;
        // the three plainEntry calls below append one attribute-less type for each id those counts
        // declare, in the order item 100, creature 1, creature 2.
        dat.u32(0x00120034).u16(100).u16(2).u16(0).u16(0);
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        // The path has no extension while the file was written as things.dat, and the assert makes
        // setup fail at once if the catalog does not load.
        runLua("assert(g_things.loadDat('/things'))");
    }

    void TearDown() override
    {
        // Events queued during the test run here, before the registry is emptied, rather than in a
        // later test.
        g_dispatcher.poll();
        g_paperdolls.clear();
        ClientApiTest::TearDown();
    }
};

} // namespace

TEST_F(PaperdollsApiTest, TheRegistryAnswersTemplatesAndItsTwoErrors)
{
    // Only errors logged after this mark are read back below.
    const LogMark mark;
    expectPasses({"registry", R"(
        local cape = g_paperdolls.register(10, 1)
        eq(cape:getId(), 10)
        eq(g_paperdolls.register(10, 2), nil)
        eq(g_paperdolls.getById(11), nil)
        eq(g_paperdolls.getById(10), cape)
        eq(g_paperdolls.getOutfitColor, nil)
        eq(type(getOutfitColor), 'function')
        g_paperdolls.remove(10)
        eq(g_paperdolls.getById(10), nil)
        g_paperdolls.register(12, 1)
        g_paperdolls.clear()
        eq(g_paperdolls.getById(12), nil)
    )"});
    // Only the first two errors are compared, in order: the second register of id 10 and the
    // lookup of id 11, which was never registered.
    const auto errors = mark.texts(Fw::LogError);
    EXPECT_THAT(std::vector<std::string>(errors.begin(), errors.begin() + 2),
                ElementsAre("PaperdollManager::register(10, 2): has already been registered.",
                            "PaperdollManager::getById(11): not found."));
}

// Scripts change a clone of the registered template; reset brings canDrawOnUI back to true but
// leaves the head colour at the 1 that setColorByOutfit gave it. The hasAddon checks compare with
// true and false exactly, and the if line also fails on a truthy answer that is not a boolean.
TEST_F(PaperdollsApiTest, ScriptsConfigureAPaperdollAndAskItsAddonsAsBooleans)
{
    expectPasses({"settings", R"(
        local cape = g_paperdolls.register(1, 1):clone()
        cape:setAddons(1)
        eq(cape:hasAddon(0), true)
        eq(cape:hasAddon(3), false)
        if cape:hasAddon(2) then error('a false answer must be false in a test') end
        cape:setAddon(2)
        eq(cape:hasAddon(3), true)
        cape:removeAddon(1)
        eq(cape:hasAddon(1), false)
        cape:setSpeed(1.5)
        eq(cape:getSpeed(), 1.5)
        cape:setColor(7)
        cape:setLegsColor(9)
        eq({cape:getHeadColor(), cape:getBodyColor(), cape:getLegsColor(), cape:getFeetColor()}, {7, 7, 9, 7})
        cape:setColorByOutfit({type = 1, head = 1, body = 2, legs = 3, feet = 4})
        eq({cape:getHeadColor(), cape:getBodyColor(), cape:getLegsColor(), cape:getFeetColor()}, {1, 2, 3, 4})
        cape:setCanDrawOnUI(false)
        eq(cape:canDrawOnUI(), false)
        cape:reset()
        eq(cape:canDrawOnUI(), true)
        eq(cape:getHeadColor(), 1)
        cape:setDirOffset(9, 1, 1)
        cape:setOnTop(false)
        cape:setMountOffset(2, 2)
        cape:setShader('no such shader')
    )"});
}

// Dolls attached with priorities 2, 1, 2 are read back as 1, 2, 2. Attaching nil is ignored, so
// three dolls remain, and onAttach has not run yet when the script ends.
TEST_F(PaperdollsApiTest, CreaturesKeepPaperdollsInPriorityOrderAndTellThemOnTheNextPass)
{
    expectPasses({"attach", R"(
        events = {}
        local template = g_paperdolls.register(5, 1)
        template.onAttach = function(self, creature) table.insert(events, 'attach ' .. self:getId()) end
        template.onDetach = function(self, creature) table.insert(events, 'detach ' .. self:getId()) end
        local wearer = Creature.create()
        wearer:setOutfit({type = 1})
        local priorities = {2, 1, 2}
        for i, priority in ipairs(priorities) do
            local doll = g_paperdolls.getById(5):clone()
            doll:setPriority(priority)
            wearer:attachPaperdoll(doll)
        end
        wearer:attachPaperdoll(nil)
        local order = {}
        for _, doll in ipairs(wearer:getPaperdolls()) do table.insert(order, doll) end
        eq(#order, 3)
        eq(events, {})
        creature = wearer
    )"});
    // The script stored the creature in a global so it can be read back into C++ here.
    const auto creature = evalLua<CreaturePtr>("creature");
    ASSERT_TRUE(creature);
    std::vector<int> priorities;
    for (const auto& doll : creature->getPaperdolls())
        priorities.push_back(doll->getPriority());
    EXPECT_THAT(priorities, ElementsAre(1, 2, 2));
    // This pass delivers the three deferred onAttach calls.
    g_dispatcher.poll();
    // detachPaperdollById removes one doll with id 5, leaving 2, and clearPaperdolls removes the
    // other two; the three detach events show up without another dispatcher pass, while a second
    // detach by id finds nothing and answers false.
    expectPasses({"after a pass", R"(
        eq(events, {'attach 5', 'attach 5', 'attach 5'})
        eq(creature:getPaperdollById(5) ~= nil, true)
        eq(creature:getPaperdollById(6), nil)
        eq(creature:detachPaperdollById(5), true)
        eq(#creature:getPaperdolls(), 2)
        creature:clearPaperdolls()
        eq(#creature:getPaperdolls(), 0)
        eq(creature:detachPaperdollById(5), false)
        eq(events, {'attach 5', 'attach 5', 'attach 5', 'detach 5', 'detach 5', 'detach 5'})
    )"});
}
