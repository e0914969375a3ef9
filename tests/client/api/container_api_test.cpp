// Scripts read the open containers: the Container class's members, the slot positions its items carry,
// g_game's table of containers with its empty entries, the search over the held items, and an item's
// parent container while it is open.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/container.h"
#include "client/map/item.h"
#include "client/things/dat_bytes.h"
#include "core/event_dispatcher.h"

namespace {

// Loads a hand-made dat so opened containers hold real item types. SetUp must start the world at
// 860 before the dat is read. TearDown resets the game before the base teardown, so no container
// outlives the test.
class ContainerApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 (a container) and 101 (plain).
        Bytes dat;
        // The header word is followed by 101 as the last item id and zeros for the other three
        // categories. The entries that follow take the ids 100 and 101 in turn.
        dat.u32(0x00120034).u16(101).u16(0).u16(0).u16(0);
        // Only the first entry has the container attribute, which makes item 100 the container and
        // item 101 a plain item.
        plainEntry(dat, Bytes().u8(ThingAttrContainer));
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        // The load is asserted inside Lua, so a dat the loader rejects fails SetUp rather than a
        // later test.
        runLua("assert(g_things.loadDat('/things'))");
    }

    void TearDown() override
    {
        g_game.resetGameStates();
        // Runs any events that the reset queued, before the base fixture tears the state down.
        g_dispatcher.poll();
        ClientApiTest::TearDown();
    }

    // Opens container `id` holding `count` plain items, one page of a larger container when `firstIndex`
    // is not 0.
    static void open(int id, int count, int firstIndex = 0)
    {
        std::vector<ItemPtr> items;
        for (int i = 0; i < count; ++i)
            items.push_back(Item::create(101));
        // The arguments are id, container item, name, capacity 20, has-parent true, the items,
        // unlocked false, has-pages, size and first index. For example, open(2, 4, 40) gives size
        // 44, first index 40 and pages, as the next test checks.
        g_game.processOpenContainer(id, Item::create(100), "backpack", 20, true, items, false, firstIndex != 0,
                                    count + firstIndex, firstIndex);
    }
};

} // namespace

// getItem indexes the page's own items from 0, not from the first index. So both -1 and the item
// count give nil, and item 3 reports stack position 3.
TEST_F(ContainerApiTest, ContainerMembersAnswerTheOpenMessage)
{
    open(2, 4, 40);
    expectPasses({"members", R"(
        local container = g_game.getContainer(2)
        eq(container:getId(), 2)
        eq(container:getName(), 'backpack')
        eq(container:getCapacity(), 20)
        eq(container:getContainerItem():getId(), 100)
        eq(container:hasParent(), true)
        eq(container:isClosed(), false)
        eq(container:isUnlocked(), false)
        eq(container:hasPages(), true)
        eq(container:getSize(), 44)
        eq(container:getFirstIndex(), 40)
        eq(container:getItemsCount(), 4)
        eq(#container:getItems(), 4)
        eq(container:getItems()[1], container:getItem(0))
        eq(container:getItem(-1), nil)
        eq(container:getItem(container:getItemsCount()), nil)
        eq(container:getSlotPosition(3), {x = 65535, y = 66, z = 3})
        eq(container:getItem(3):getPosition(), container:getSlotPosition(3))
        eq(container:getItem(3):getParentContainer(), container)
        eq(container:getItem(3):getStackPos(), 3)
    )"});
}

// A Lua onClose set on the container runs once when the close message arrives. After that, the
// item no longer names a parent.
TEST_F(ContainerApiTest, AnItemKnowsItsContainerUntilItCloses)
{
    open(2, 4);
    expectPasses({"parent", R"(
        container = g_game.getContainer(2)
        item = container:getItem(3)
        eq(item:getParentContainer(), container)
        closed = 0
        container.onClose = function(self) closed = closed + 1 end
    )"});
    g_game.processCloseContainer(2);
    expectPasses({"closed", R"(
        eq(closed, 1)
        eq(container:isClosed(), true)
        eq(item:getParentContainer(), nil)
        eq(g_game.getContainer(2), nil)
        -- A slot position in an inventory slot or on the map names no container.
        item:setPosition({x = 65535, y = 3, z = 0})
        eq(item:getParentContainer(), nil)
    )"});
}

// Looking up an unopened id from a script returns nil but creates an empty entry on the C++ side.
// getContainers still shows scripts only opened containers.
TEST_F(ContainerApiTest, TheTableOfContainersKeepsOnlyOpenOnesForScripts)
{
    expectPasses({"empty", R"(
        eq(next(g_game.getContainers()), nil)
        eq(g_game.getContainer(7), nil)
        eq(next(g_game.getContainers()), nil)
    )"});
    // Proves that the empty entry exists, so the empty Lua tables above come from skipping it, not
    // from its absence.
    EXPECT_TRUE(g_game.getContainers().contains(7)) << "the lookup leaves an empty entry";
    open(0, 1);
    open(5, 2);
    expectPasses({"two", R"(
        local ids = {}
        for id, container in pairs(g_game.getContainers()) do
            eq(container:getId(), id)
            table.insert(ids, id)
        end
        table.sort(ids)
        eq(ids, {0, 5})
    )"});
}

TEST_F(ContainerApiTest, FindItemInContainersSearchesTheHeldItems)
{
    open(1, 2);
    // Only the second held item gets tier 3, so the third argument of findItemInContainers picks
    // between the two otherwise equal items.
    g_game.getContainer(1)->getItem(1)->setTier(3);
    expectPasses({"find", R"(
        local container = g_game.getContainer(1)
        eq(g_game.findItemInContainers(101, -1, 0), container:getItem(0))
        eq(g_game.findItemInContainers(101, -1, 3), container:getItem(1))
        eq(g_game.findItemInContainers(101, -1, 4), nil)
        eq(g_game.findItemInContainers(100, -1, 0), nil)
    )"});
}

TEST_F(ContainerApiTest, OpenIsRefusedOffline)
{
    // Opening the container succeeds without a session, but g_game.open answers -1 both for a held
    // item and for nil.
    open(0, 1);
    expectPasses({"offline", R"(
        eq(g_game.open(g_game.getContainer(0):getItem(0), nil), -1)
        eq(g_game.open(nil, nil), -1)
    )"});
}
