// The container records fed through the dispatcher (open 0x6E, close 0x6F, add 0x70, update 0x71, remove
// 0x72) and what the game's container table does with them: replacing, paging, overfilled pages, slots
// outside the held items, the searches and the session's reset. Each container's Lua events are collected
// as lines "event id args..." (items by their id) in the Lua list `events`.
#include "client/map/container.h"

#include "world_records_fixture.h"

#include <algorithm>
#include <optional>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Feature numbers are given as raw values. 40 brings the paging fields of the open record and the
// two-byte slots of the add, update and remove records; 113 brings the filter fields of the open
// record.
constexpr Vtr::GameFeature GameContainerPagination = 40;
constexpr Vtr::GameFeature GameContainerFilter = 113;

// An open-container record's fields with feature 40.
struct Paging
{
    // openRecord writes these in this order, as u8, u8, u16, u16. size counts the slots across all
    // pages, and firstIndex is the slot of the first held item.
    bool unlocked{true};
    bool hasPages{false};
    uint16_t size{0};
    uint16_t firstIndex{0};
};

} // namespace

class ContainerRecordsTest : public WorldRecordsTest
{
protected:
    // The Lua code replaces every container event with a recorder. A container argument is shown
    // as c followed by its id (only it has getItemsCount), an item as its id and nil as nil, so
    // the second of two opens on id 3 reads "onOpen 3 c3".
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        g_lua.registerClass<Container>();
        g_lua.bindClassMemberFunction<Container>("getId", &Container::getId);
        g_lua.bindClassMemberFunction<Container>("getItemsCount", &Container::getItemsCount);
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        runLua(R"(
            events = {}
            local function show(value)
                if type(value) == 'userdata' then
                    return value.getItemsCount and ('c' .. value:getId()) or tostring(value:getId())
                end
                return tostring(value)
            end
            local function record(name)
                return function(container, ...)
                    local line = name .. ' ' .. container:getId()
                    local values = {...}
                    for i = 1, select('#', ...) do line = line .. ' ' .. show(values[i]) end
                    table.insert(events, line)
                end
            end
            for _, name in ipairs({'onOpen', 'onClose', 'onAddItem', 'onRemoveItem', 'onUpdateItem',
                                   'onSizeChange'}) do
                Container[name] = record(name)
            end)");
    }

    // resetGameStates closes the containers a test left open while the Lua handlers set up here
    // are still in place, before the base fixture tears down.
    void TearDown() override
    {
        g_game.resetGameStates();
        WorldRecordsTest::TearDown();
    }

    // Reads the collected lines and empties the list, so each call returns only what happened
    // since the last call; tests call it once to drop the events of their setup records.
    std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        const int count = evalLua<int>("#events");
        for (int i = 1; i <= count; ++i)
            lines.push_back(evalLua<std::string>("events[" + std::to_string(i) + "]"));
        runLua("events = {}");
        return lines;
    }

    // An open record at the fixture's version: item ids 104 (common items without extra fields).
    static Bytes openRecord(uint8_t id, uint8_t capacity, const std::vector<uint16_t>& items,
                            const std::optional<Paging>& paging = std::nullopt)
    {
        Bytes bytes;
        // The layout is: opcode, container id, the container's item id, name, capacity and a
        // has-parent byte of 0, then the paging fields when given, then a one-byte item count and
        // the item ids. The count is cut to one byte, so at most 255 items fit.
        bytes.u8(0x6E).u8(id).u16(ContainerItem).str("bag").u8(capacity).u8(0);
        if (paging)
            bytes.u8(paging->unlocked).u8(paging->hasPages).u16(paging->size).u16(paging->firstIndex);
        bytes.u8(static_cast<uint8_t>(items.size()));
        for (const uint16_t item : items)
            bytes.u16(item);
        return bytes;
    }

    // `count` items of id 104 except the last, a ground item (100), so that the dropped one shows.
    static std::vector<uint16_t> page(int count)
    {
        // count must be at least 1, since back() needs an item. page(20) gives 19 Common items and
        // Ground at index 19, which is why the dropped item is reported as "19 100".
        std::vector<uint16_t> items(static_cast<size_t>(count), Common);
        items.back() = Ground;
        return items;
    }

    static std::vector<uint32_t> heldIds(const ContainerPtr& container)
    {
        std::vector<uint32_t> ids;
        for (const ItemPtr& item : container->getItems())
            ids.push_back(item->getId());
        return ids;
    }

    // Every held item carries the slot position of its index.
    static void expectRenumbered(const ContainerPtr& container)
    {
        // A held item at index i of container id sits at (65535, 0x40 | id, i): index 2 of
        // container 2 is (65535, 0x42, 2).
        for (int i = 0; i < container->getItemsCount(); ++i)
            EXPECT_EQ(container->getItem(i)->getPosition(), Position(65535, 0x40 | container->getId(), i)) << i;
    }
};

TEST_F(ContainerRecordsTest, OpeningAnOpenIdReplacesAndClosesTheFirstContainer)
{
    feedAndExpectInStep(openRecord(3, 8, {Common, Ground}));
    const ContainerPtr first = g_game.getContainer(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "bag");
    EXPECT_EQ(first->getContainerItem()->getId(), ContainerItem);
    EXPECT_THAT(heldIds(first), ElementsAre(Common, Ground));
    expectRenumbered(first);
    EXPECT_EQ(first->getItem(1)->getParentContainer(), first);

    // The stackable item carries a count byte, 5, after its id. The new container's onOpen runs
    // first and is given the container it replaces; the old container's onClose comes after it.
    feedAndExpectInStep(openRecord(3, 8, {Stackable}).u8(5));
    const ContainerPtr second = g_game.getContainer(3);
    ASSERT_NE(second, first);
    EXPECT_THAT(events(), ElementsAre("onOpen 3 nil", "onOpen 3 c3", "onClose 3"));
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    EXPECT_EQ(second->getItem(0)->getCount(), 5);
    // The old container's items carry the same slot positions: they now name the new container.
    EXPECT_EQ(first->getItem(0)->getParentContainer(), second);
}

TEST_F(ContainerRecordsTest, CloseRecordEmptiesTheEntryAndTheItemsForgetTheirContainer)
{
    feedAndExpectInStep(openRecord(2, 8, {Common}));
    const ContainerPtr container = g_game.getContainer(2);
    const ItemPtr item = container->getItem(0);
    EXPECT_EQ(item->getParentContainer(), container);
    events();

    Bytes bytes;
    // Two close records in one message: id 2 has a container, while id 9 has none and is still
    // read, so the message stays in step.
    bytes.u8(0x6F).u8(2).u8(0x6F).u8(9);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onClose 2"));
    EXPECT_TRUE(container->isClosed());
    EXPECT_EQ(item->getParentContainer(), nullptr);
    const auto table = g_game.getContainers();
    ASSERT_TRUE(table.contains(2));
    EXPECT_EQ(table.at(2), nullptr);
    EXPECT_TRUE(table.contains(9)) << "the lookup of an id without a container leaves an empty entry";
}

TEST_F(ContainerRecordsTest, AddToAFullUnpagedContainerDropsItsLastItemFirst)
{
    g_game.enableFeature(GameContainerPagination);
    // Paging is on but hasPages is false, so this is one unpaged page whose twenty items fill the
    // capacity of 20.
    feedAndExpectInStep(openRecord(1, 20, page(20), Paging{.size = 20}));
    events();

    Bytes bytes;
    bytes.u8(0x70).u8(1).u16(0).u16(Stackable).u8(7);
    feedAndExpectInStep(bytes);
    const ContainerPtr container = g_game.getContainer(1);
    // Trace: the held count equals the capacity, so Ground at index 19 is removed first and
    // reported with size 19. The add then reports size 21 and puts the stackable at slot 0,
    // leaving 20 held items and a size of 21.
    EXPECT_THAT(events(), ElementsAre("onSizeChange 1 19", "onRemoveItem 1 19 100", "onSizeChange 1 21",
                                      "onAddItem 1 0 101"));
    EXPECT_EQ(container->getSize(), 21);
    EXPECT_EQ(container->getItemsCount(), 20);
    EXPECT_EQ(container->getItem(0)->getId(), Stackable);
    EXPECT_EQ(container->getItem(19)->getId(), Common);
    expectRenumbered(container);
}

TEST_F(ContainerRecordsTest, PagedAddsBeyondThePageOnlyCountAndOnThePageDropTheLastItem)
{
    g_game.enableFeature(GameContainerPagination);
    // Twenty held items starting at slot 40 cover slots 40 to 59 of the 100.
    feedAndExpectInStep(openRecord(4, 20, page(20), Paging{.hasPages = true, .size = 100, .firstIndex = 40}));
    const ContainerPtr container = g_game.getContainer(4);
    EXPECT_TRUE(container->hasPages());
    EXPECT_EQ(container->getFirstIndex(), 40);
    events();

    Bytes beyond;
    // Slot 61 lies past slot 59, so the add only raises the size from 100 to 101 and no item is
    // held.
    beyond.u8(0x70).u8(4).u16(61).u16(Common);
    feedAndExpectInStep(beyond);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 4 101"));
    EXPECT_EQ(container->getItemsCount(), 20);

    Bytes onPage;
    // Slot 45 is index 45 - 40 = 5 on a full page. Ground at index 19 is dropped with size 100,
    // then the stackable is added at index 5 with size 102, and the Common item that was at index
    // 18 moves to 19.
    onPage.u8(0x70).u8(4).u16(45).u16(Stackable).u8(3);
    feedAndExpectInStep(onPage);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 4 100", "onRemoveItem 4 19 100", "onSizeChange 4 102",
                                      "onAddItem 4 5 101"));
    EXPECT_EQ(container->getSize(), 102);
    EXPECT_EQ(container->getItem(5)->getId(), Stackable);
    EXPECT_EQ(container->getItem(19)->getId(), Common);
    expectRenumbered(container);
}

TEST_F(ContainerRecordsTest, AddsWithoutAnInsertionPointAreClampedToTheHeldItems)
{
    g_game.enableFeature(GameContainerPagination);
    // Unpaged, starting at slot 10, three items: slot 5 is below the page, slot 30 past its end.
    feedAndExpectInStep(openRecord(5, 8, {Ground, Ground, Ground}, Paging{.size = 3, .firstIndex = 10}));
    // Paged with capacity 4 and two items: index 4 equals the capacity, which still lies on the page.
    feedAndExpectInStep(openRecord(6, 4, {Ground, Ground}, Paging{.hasPages = true, .size = 9}));
    events();

    Bytes bytes;
    // Slot 5 gives index 5 - 10 = -5, which is clamped to 0 and logged. Slot 30 gives index 20,
    // past the held items, so the fluid, with its extra byte 2, is appended at index 4 after the
    // first add.
    bytes.u8(0x70).u8(5).u16(5).u16(Common);
    bytes.u8(0x70).u8(5).u16(30).u16(Fluid).u8(2);
    // Container 6 starts at slot 0, so slot 4 is past its two items: Common is appended at index
    // 2, and its size goes from 9 to 10.
    bytes.u8(0x70).u8(6).u16(4).u16(Common);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 5 4", "onAddItem 5 0 104", "onSizeChange 5 5",
                                      "onAddItem 5 4 102", "onSizeChange 6 10", "onAddItem 6 2 104"));
    EXPECT_THAT(heldIds(g_game.getContainer(5)), ElementsAre(Common, Ground, Ground, Ground, Fluid));
    EXPECT_THAT(heldIds(g_game.getContainer(6)), ElementsAre(Ground, Ground, Common));
    EXPECT_EQ(loggedCount("slot not found"), 1) << "only the negative index is an error";
    expectRenumbered(g_game.getContainer(5));
}

TEST_F(ContainerRecordsTest, RemovesOutsideTheHeldItemsChangeNothingButPagedCounts)
{
    g_game.enableFeature(GameContainerPagination);
    feedAndExpectInStep(openRecord(4, 20, {Ground, Common}, Paging{.hasPages = true, .size = 30, .firstIndex = 40}));
    feedAndExpectInStep(openRecord(5, 20, {Ground}, Paging{.size = 1}));
    events();

    Bytes bytes;
    // Before the first index; beyond the page of a paged container; beyond an unpaged container's items.
    bytes.u8(0x72).u8(4).u16(39).u16(0);
    // Container 4 holds slots 40 and 41, so slot 42 lies further on in its 30 slots.
    bytes.u8(0x72).u8(4).u16(42).u16(0);
    bytes.u8(0x72).u8(5).u16(1).u16(0);
    // An update outside the held items.
    bytes.u8(0x71).u8(4).u16(42).u16(Common);
    // Of the four records, three log "slot not found". The only event is container 4's size going
    // from 30 to 29.
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 4 29"));
    EXPECT_EQ(loggedCount("slot not found"), 3);
    EXPECT_THAT(heldIds(g_game.getContainer(4)), ElementsAre(Ground, Common));
    EXPECT_EQ(g_game.getContainer(5)->getSize(), 1);
}

TEST_F(ContainerRecordsTest, RemoveBringsTheNextPagesFirstItemIntoView)
{
    g_game.enableFeature(GameContainerPagination);
    // Capacity 3, three held items and a size of 10, so slots 3 to 9 lie on later pages.
    feedAndExpectInStep(openRecord(4, 3, {Ground, Common, Ground}, Paging{.hasPages = true, .size = 10}));
    events();

    Bytes bytes;
    // After the slot comes the item that moves into view, id 101 with count 9; an id of 0 there
    // carries no item.
    bytes.u8(0x72).u8(4).u16(0).u16(Stackable).u8(9);
    feedAndExpectInStep(bytes);
    const ContainerPtr container = g_game.getContainer(4);
    // Trace: the incoming stackable is reported first, at index 2 with size 11, then the removal
    // of Ground at index 0 with size 9.
    EXPECT_THAT(events(), ElementsAre("onSizeChange 4 11", "onAddItem 4 2 101", "onSizeChange 4 9",
                                      "onRemoveItem 4 0 100"));
    EXPECT_EQ(container->getSize(), 9);
    EXPECT_THAT(heldIds(container), ElementsAre(Common, Ground, Stackable));
    expectRenumbered(container);
}

TEST_F(ContainerRecordsTest, UpdateReplacesOneItemAndKeepsTheSize)
{
    feedAndExpectInStep(openRecord(2, 8, {Ground, Common}));
    const ContainerPtr container = g_game.getContainer(2);
    const ItemPtr old = container->getItem(1);
    events();

    Bytes bytes;
    // Without feature 40 the update's slot is one byte and an add carries none (slot 0).
    bytes.u8(0x71).u8(2).u8(1).u16(Stackable).u8(4);
    // The add has no slot, so the fluid goes to index 0 and the held items shift up. Without
    // feature 40 the size starts at 0, so it becomes 1.
    bytes.u8(0x70).u8(2).u16(Fluid).u8(1);
    feedAndExpectInStep(bytes);
    // onUpdateItem gives the slot, then the new item and the one it replaced: 101 replaced 104.
    EXPECT_THAT(events(), ElementsAre("onUpdateItem 2 1 101 104", "onSizeChange 2 1", "onAddItem 2 0 102"));
    EXPECT_THAT(heldIds(container), ElementsAre(Fluid, Ground, Stackable));
    EXPECT_EQ(container->getItem(2)->getPosition(), Position(65535, 0x42, 2));
    EXPECT_EQ(old->getPosition(), Position(65535, 0x42, 1)) << "the replaced item is left as it was";
}

TEST_F(ContainerRecordsTest, ItemRecordsForIdsWithoutAContainerAreReadAndIgnored)
{
    Bytes bytes;
    // Each record for id 7 is read to its end although no container has that id, so the next
    // record parses; the lookups leave one empty entry for 7.
    bytes.u8(0x70).u8(7).u16(Common);
    bytes.u8(0x71).u8(7).u8(0).u16(Common);
    bytes.u8(0x72).u8(7).u8(0);
    bytes.u8(0x6F).u8(7);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), IsEmpty());
    const auto table = g_game.getContainers();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(7), nullptr);
}

TEST_F(ContainerRecordsTest, OpenRecordFieldsFollowTheVersionAndFeatures)
{
    {
        const ClientVersionGuard version(1280);
        Bytes bytes;
        // At 1280 the record is capacity 6, has-parent 1, the item count 1 and the item. Without
        // feature 40 the container counts as unlocked and unpaged, with size 0 and first index 0.
        bytes.u8(0x6E).u8(1).u16(ContainerItem).str("old").u8(6).u8(1).u8(1).u16(Common);
        feedAndExpectInStep(bytes);
        const ContainerPtr container = g_game.getContainer(1);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->getCapacity(), 6);
        EXPECT_TRUE(container->hasParent());
        EXPECT_TRUE(container->isUnlocked());
        EXPECT_FALSE(container->hasPages());
        EXPECT_EQ(container->getSize(), 0);
        EXPECT_EQ(container->getFirstIndex(), 0);
        EXPECT_THAT(heldIds(container), ElementsAre(Common));
        // The records started the game; the version changes only offline.
        g_game.processDisconnect();
    }
    {
        const ClientVersionGuard version(1340);
        g_game.enableFeature(GameContainerFilter);
        Bytes bytes;
        // The byte of 1281; the filter byte and list (two entries); the two bytes of 1340.
        bytes.u8(0x6E).u8(2).u16(ContainerItem).str("new").u8(6).u8(0).u8(9).u8(1).u16(Common);
        bytes.u8(1).u8(2).u8(3).str("a").u8(4).str("bc").u8(5).u8(6);
        feedAndExpectInStep(bytes);
        const ContainerPtr container = g_game.getContainer(2);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->getName(), "new");
        EXPECT_FALSE(container->hasParent());
        EXPECT_THAT(heldIds(container), ElementsAre(Common));
        g_game.processDisconnect();
    }
}

TEST_F(ContainerRecordsTest, RemoveRecordWithPagingReadsAnItemOnlyForANonZeroId)
{
    g_game.enableFeature(GameContainerPagination);
    // The record carries paging fields but is unpaged: size 2 with two held items.
    feedAndExpectInStep(openRecord(3, 4, {Ground, Common}, Paging{.size = 2}));
    events();
    Bytes bytes;
    // Slot 0 and an item id of 0, so no item follows; only the removal is reported, with the size
    // going from 2 to 1.
    bytes.u8(0x72).u8(3).u16(0).u16(0);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 3 1", "onRemoveItem 3 0 100"));
    EXPECT_THAT(heldIds(g_game.getContainer(3)), ElementsAre(Common));
}

TEST_F(ContainerRecordsTest, CountsThatTheMessageCannotHoldFailTheRecord)
{
    Bytes bytes;
    // The count byte says 200 items but only one item id follows. Reading runs out of bytes, the
    // record fails with "eof", and no container is stored for id 1.
    bytes.u8(0x6E).u8(1).u16(ContainerItem).str("bag").u8(6).u8(0).u8(200).u16(Common);
    feed(bytes);
    EXPECT_EQ(g_game.getContainer(1), nullptr);
    EXPECT_TRUE(logged("eof"));
}

TEST_F(ContainerRecordsTest, TableLookupsLeaveEmptyEntriesThatCountAsFree)
{
    EXPECT_EQ(g_game.findFreeContainerId(), 0);
    EXPECT_EQ(g_game.getContainer(7), nullptr);
    EXPECT_TRUE(g_game.getContainers().contains(7));

    feedAndExpectInStep(openRecord(0, 8, {Common}));
    // Checking id 1 leaves an empty entry for it, as any lookup does. The lowest id without a
    // container is returned: 2 once 0, 1 and 3 are open.
    EXPECT_EQ(g_game.findFreeContainerId(), 1);
    EXPECT_TRUE(g_game.getContainers().contains(1));
    feedAndExpectInStep(openRecord(1, 8, {Common}));
    feedAndExpectInStep(openRecord(3, 8, {Common}));
    EXPECT_EQ(g_game.findFreeContainerId(), 2);
}

TEST_F(ContainerRecordsTest, FindItemInContainersMatchesIdSubTypeAndTier)
{
    feedAndExpectInStep(openRecord(0, 8, {Ground, Common}));
    const ItemPtr common = g_game.getContainer(0)->getItem(1);
    // Up to version 862 an item without fluid has sub-type 1.
    EXPECT_EQ(g_game.findItemInContainers(Common, -1, 0), common);
    // The second argument is the sub-type, where -1 matches any, and the third is the tier, which
    // must match exactly: tier 1 finds the item only after setTier(1).
    EXPECT_EQ(g_game.findItemInContainers(Common, 1, 0), common);
    EXPECT_EQ(g_game.findItemInContainers(Common, 2, 0), nullptr);
    EXPECT_EQ(g_game.findItemInContainers(Common, -1, 1), nullptr);
    common->setTier(1);
    EXPECT_EQ(g_game.findItemInContainers(Common, -1, 1), common);
    EXPECT_EQ(g_game.findItemInContainers(Stackable, -1, 0), nullptr);
}

TEST_F(ContainerRecordsTest, TheSessionResetClosesEveryContainer)
{
    feedAndExpectInStep(openRecord(0, 8, {Common}));
    feedAndExpectInStep(openRecord(5, 8, {Common}));
    const ContainerPtr first = g_game.getContainer(0);
    events();
    // During the reset this handler looks the closing container's id up in the game, and the table
    // still ends empty.
    runLua("Container.onClose = function(container) "
           "  table.insert(events, 'onClose ' .. container:getId()); g_game_lookup(container:getId()) end");
    // Binding after the handler is defined works because Lua resolves the global name only when
    // the handler runs.
    g_lua.bindGlobalFunction("g_game_lookup", [](int id) { return g_game.getContainer(id) != nullptr; });

    g_game.resetGameStates();
    auto closed = events();
    // The closing order is not checked, so the lines are sorted before the comparison.
    std::ranges::sort(closed);
    EXPECT_THAT(closed, ElementsAre("onClose 0", "onClose 5"));
    EXPECT_TRUE(first->isClosed());
    EXPECT_THAT(g_game.getContainers(), IsEmpty());
}

TEST_F(ContainerRecordsTest, TheSizeOfAnUnpagedContainerNeverWrapsBelowZero)
{
    // Without feature 40 the server sends no size: the container starts at 0 with items held.
    feedAndExpectInStep(openRecord(2, 8, {Ground, Common}));
    events();
    Bytes bytes;
    // Without feature 40 the remove record is the id and a one-byte slot, with no item after it.
    bytes.u8(0x72).u8(2).u8(0);
    feedAndExpectInStep(bytes);
    // The held item is removed, but a size already at 0 is reported as 0, not as a wrapped value.
    EXPECT_THAT(events(), ElementsAre("onSizeChange 2 0", "onRemoveItem 2 0 100"));
    EXPECT_EQ(g_game.getContainer(2)->getSize(), 0);
}
