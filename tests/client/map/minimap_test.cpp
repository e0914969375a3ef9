/*
 * Tests the per-tile records of g_minimap: what untouched squares read, how updateTile makes
 * blocks and marks them as holding map data, and what clean drops. Items added to or removed from
 * g_map rewrite the record of their square through the ground's colour and the flags of blocking
 * items, while creatures leave it alone. A record loaded from a file is overwritten by the next
 * item change on its square. copyTile may run on other threads while the map changes and blocks
 * are cleaned, and must return whole records.
 */
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "world_fixture.h"

namespace {

class MinimapTest : public WorldTest
{
};

// The record an untouched square reads, including one in a block that does not exist.
constexpr MinimapTile Default{0, 255, 10};

} // namespace

TEST_F(MinimapTest, UntouchedPositionsReadTheDefaultRecord)
{
    EXPECT_EQ(g_minimap.getTile(Position(5, 5, 7)), Default);
    EXPECT_FALSE(g_minimap.hasBlock(Position(5, 5, 7)));
    g_minimap.updateTile(Position(6, 5, 7), nullptr);
    // Updating one tile makes the whole 64x64 block, and its other squares still read the default.
    EXPECT_TRUE(g_minimap.hasBlock(Position(5, 5, 7)));
    EXPECT_EQ(g_minimap.getTile(Position(5, 5, 7)), Default);
    EXPECT_EQ(g_minimap.getTile(Position(6, 5, 7)), (MinimapTile{6, 255, 10}));
    EXPECT_TRUE(g_minimap.getBlock(Position(6, 5, 7))->hasMapData());

    // Floors above max-z are refused.
    g_minimap.updateTile(Position(6, 5, 16), nullptr);
    // Floor 16 gets no block, and copyTile falls back to the default record.
    EXPECT_EQ(g_minimap.getBlock(Position(6, 5, 16)), nullptr);
    EXPECT_EQ(g_minimap.copyTile(Position(6, 5, 16)).second, Default);
}

TEST_F(MinimapTest, UpdatesAfterACleanGoToAFreshBlock)
{
    const Position position(6, 5, 7);
    g_minimap.updateTile(position, nullptr);
    const MinimapBlockPtr before = g_minimap.getBlock(position);
    g_minimap.clean();
    EXPECT_FALSE(g_minimap.hasBlock(position));

    g_minimap.updateTile(position, nullptr);
    EXPECT_TRUE(g_minimap.hasBlock(position));
    // A new block object is made, not the one held before the clean.
    EXPECT_NE(g_minimap.getBlock(position), before);
    EXPECT_EQ(g_minimap.getTile(position), (MinimapTile{6, 255, 10}));
    // A neighbour in the same block, and the same square on another floor, land in their own blocks.
    g_minimap.updateTile(Position(7, 5, 7), nullptr);
    g_minimap.updateTile(Position(6, 5, 6), nullptr);
    EXPECT_EQ(g_minimap.getTile(Position(7, 5, 7)), (MinimapTile{6, 255, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(6, 5, 6)), (MinimapTile{6, 255, 10}));
    // The same x and y on another floor lands in a separate block.
    EXPECT_NE(g_minimap.getBlock(Position(6, 5, 6)), g_minimap.getBlock(position));
}

TEST_F(MinimapTest, ItemChangesOnTheMapRecomputeTheRecord)
{
    const std::pair<WorldItem, MinimapTile> cases[] = {
        {Ground150, {1, 10, 15}},
        {Ground2560, {1, 255, 255}},
        {Ground101, {1, 255, 11}},
        {Ground100, {1, 255, 10}},
    };
    int x = 20;
    for (const auto& [ground, expected] : cases) {
        const Position position(x++, 20, 7);
        g_map.addThing(item(ground), position);
        EXPECT_EQ(g_minimap.getTile(position), expected) << ground;
        // The map's colour lookup agrees with the stored record.
        EXPECT_EQ(g_map.getMinimapColor(position), expected.color);
    }

    const Position wall(30, 20, 7);
    g_map.addThing(item(Ground150), wall);
    const ItemPtr blocking = item(NotWalkable);
    g_map.addThing(blocking, wall);
    g_map.addThing(item(NotPathable), wall);
    // Flags from the ground and the two blocking items add up. Removing the not walkable item
    // clears only its flag.
    EXPECT_EQ(g_minimap.getTile(wall).flags, MinimapTileWasSeen | MinimapTileNotPathable | MinimapTileNotWalkable);
    g_map.removeThing(blocking);
    EXPECT_EQ(g_minimap.getTile(wall).flags, MinimapTileWasSeen | MinimapTileNotPathable);

    // Creatures are not items: they leave the record alone.
    const auto block = g_minimap.getBlock(wall);
    // The flag is cleared first, so any redraw mark set by the creature would show.
    block->setNeedsRedraw(false);
    g_map.addThing(creature(9), wall);
    EXPECT_FALSE(block->needsRedraw());
}

TEST_F(MinimapTest, CopiesOnOtherThreadsWhileTheMapChanges)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                for (int x = 0; x < 64; ++x) {
                    const auto [block, record] = g_minimap.copyTile(Position(x, 40, 7));
                    // A record is whole: seen from the map, or the default of a missing block.
                    EXPECT_TRUE(block ? record.flags == MinimapTileWasSeen || record == Default : record == Default);
                }
            }
        });
    }
    // The writer alternates two grounds over row 40 and cleans the minimap halfway, while the
    // readers copy the same squares.
    for (int round = 0; round < 20; ++round) {
        for (int x = 0; x < 64; ++x)
            g_map.addThing(item(round % 2 ? Ground150 : Ground100), Position(x, 40, 7));
        if (round == 10)
            g_minimap.clean();
    }
    // Stops the readers before joining them, so the joins cannot hang.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(g_minimap.getTile(Position(5, 40, 7)).flags, MinimapTileWasSeen);
}

TEST_F(MinimapTest, ARecordChangedElsewhereIsWrittenAgainByTheNextItemChange)
{
    const Position position(40, 20, 7);
    // A minimap file holding another record for the square.
    g_minimap.updateTile(position, nullptr);
    // The saved file holds the record {6, 255, 10} for the square, from before any item was added.
    g_minimap.saveVtmm("elsewhere.vtmm");

    g_map.addThing(item(Ground150), position);
    ASSERT_EQ(g_minimap.getTile(position), (MinimapTile{1, 10, 15}));

    // A common item leaves the tile's record as it was, which must still be written over the loaded one.
    ASSERT_TRUE(g_minimap.loadVtmm("/elsewhere.vtmm"));
    ASSERT_EQ(g_minimap.getTile(position), (MinimapTile{6, 255, 10}));
    // The common item changes neither the ground nor the flags, yet the record read back from the
    // file is replaced.
    g_map.addThing(item(Common), position);
    EXPECT_EQ(g_minimap.getTile(position), (MinimapTile{1, 10, 15}));

    g_minimap.clean();
    const ItemPtr common = item(Common);
    // After the clean there is no block, so adding the item makes one holding the full record and
    // map data.
    g_map.addThing(common, position);
    EXPECT_EQ(g_minimap.getTile(position), (MinimapTile{1, 10, 15}));
    EXPECT_TRUE(g_minimap.getBlock(position)->hasMapData());
}

TEST_F(MinimapTest, TheRecordFollowsTheGroundColourAndFlagsThroughEveryItemChange)
{
    // After each change the stored record must be the one a full recomputation from the tile gives.
    const Position position(50, 20, 7);
    // Reads the stored record, recomputes it from the map tile, then writes the stored one back.
    // The next step therefore still starts from the record kept up by item changes alone.
    const auto recomputed = [&] {
        const MinimapTile stored = g_minimap.getTile(position);
        g_minimap.updateTile(position, g_map.getTile(position));
        const MinimapTile full = g_minimap.getTile(position);
        g_minimap.getBlock(position)->getTile(position) = stored;
        return full;
    };
    const ItemPtr ground = item(Ground150);
    const ItemPtr bottom = item(Bottom);
    const ItemPtr blocking = item(NotWalkable);
    const ItemPtr border = item(Border);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"a common item on a new square", [&] { g_map.addThing(item(Common), position); }},
        {"a ground under it", [&] { g_map.addThing(ground, position); }},
        {"a coloured bottom item above the ground", [&] { g_map.addThing(bottom, position); }},
        {"another common item", [&] { g_map.addThing(item(Common), position); }},
        {"the bottom item gone", [&] { g_map.removeThing(bottom); }},
        {"the ground's id changed, then a common item", [&] {
             // Changing the id does not notify the map. The common item added next is what brings
             // the new ground's record in.
             ground->setId(Ground2560);
             g_map.addThing(item(Common), position);
         }},
        {"the ground gone", [&] { g_map.removeThing(ground); }},
        {"a border at the bottom", [&] { g_map.addThing(border, position); }},
        {"a not walkable item", [&] { g_map.addThing(blocking, position); }},
        {"the not walkable item gone", [&] { g_map.removeThing(blocking); }},
        {"another ground under the border", [&] { g_map.addThing(item(Ground101), position); }},
        {"the border gone", [&] { g_map.removeThing(border); }},
    };
    for (const auto& [what, change] : steps) {
        change();
        EXPECT_EQ(g_minimap.getTile(position), recomputed()) << what;
    }
    // Ground101 is what remains, and it gives the same record as in
    // ItemChangesOnTheMapRecomputeTheRecord.
    EXPECT_EQ(g_minimap.getTile(position), (MinimapTile{1, 255, 11}));
}
