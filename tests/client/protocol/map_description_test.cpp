// Map descriptions: the whole aware area (0x64), one floor (0x4B), a row or column after a step (0x65 to
// 0x68) and floor changes (0xBE, 0xBF), with skip counts, floor orders and the scripts' notifications.
#include "world_records_fixture.h"

#include "lua/lua_value_casts.h"

namespace {

// One square holding one thing, then the end of the tile.
Bytes& tileWith(Bytes& bytes, uint16_t itemId) { return bytes.u16(itemId).u16(0xFF00); }
// One stackable item whose count names the square.
Bytes& countedTile(Bytes& bytes, uint8_t count) { return bytes.u16(Stackable).u8(count).u16(0xFF00); }

int stackableCount(const Position& at)
{
    const TilePtr tile = g_map.getTile(at);
    if (!tile || tile->getThings().empty() || !tile->getThings().front()->isItem())
        return -1;
    return std::static_pointer_cast<Item>(tile->getThings().front())->getCountOrSubType();
}

} // namespace

class MapDescriptionTest : public WorldRecordsTest
{
protected:
    void TearDown() override
    {
        g_map.resetAwareRange();
        WorldRecordsTest::TearDown();
    }

    // A map of one square per floor, or of 2 x 2 squares.
    static void useOneSquare() { g_map.setAwareRange(AwareRange{0, 0, 0, 0}); }
    static void useTwoByTwo() { g_map.setAwareRange(AwareRange{0, 0, 1, 1}); }
};

TEST_F(MapDescriptionTest, SkipCountEmptiesTheNextSquaresAcrossFloors)
{
    useTwoByTwo();
    // Things the description must clean: on floor 7, on floor 6 (reached by the skip from floor 7) and on
    // floor 0 (reached by the last skip across five floors).
    g_map.addThing(Item::create(Common), Position(101, 100, 7));
    g_map.addThing(Item::create(Common), Position(101, 101, 6));
    g_map.addThing(Item::create(Common), Position(108, 108, 0));

    Bytes bytes;
    position(bytes.u8(0x64), Center);
    tileWith(bytes, Ground);         // (100, 100, 7)
    bytes.u16(0xFF03);               // (100, 101, 7) empty; then (101, 100, 7), (101, 101, 7), (101, 101, 6)
    tileWith(bytes, Common);         // (101, 102, 6)
    bytes.u16(0xFF00 + 25);          // (102, 101, 6) empty, then the 25 squares left
    feedAndExpectInStep(bytes);

    EXPECT_THAT(stackIds(Position(100, 100, 7)), testing::ElementsAre(Ground));
    EXPECT_THAT(stackIds(Position(101, 100, 7)), testing::IsEmpty());
    EXPECT_THAT(stackIds(Position(101, 101, 6)), testing::IsEmpty());
    EXPECT_THAT(stackIds(Position(101, 102, 6)), testing::ElementsAre(Common));
    EXPECT_THAT(stackIds(Position(108, 108, 0)), testing::IsEmpty());
    EXPECT_FALSE(packetLogged());
}

TEST_F(MapDescriptionTest, FloorDescriptionDropsTheSkipLeftAtItsEnd)
{
    useTwoByTwo();
    Bytes bytes;
    // Floor 6 of centre (100, 100, 7): offset 1, squares from (101, 101, 6).
    position(bytes.u8(0x4B), Center).u8(6);
    tileWith(bytes, Common);
    bytes.u16(0xFF05); // three squares are left on the floor: the two more are dropped
    feedAndExpectInStep(bytes);
    EXPECT_THAT(stackIds(Position(101, 101, 6)), testing::ElementsAre(Common));
    EXPECT_FALSE(protocol->isMapKnown()) << "only the central floor makes the map known";
}

TEST_F(MapDescriptionTest, FloorOrdersAboveAndBelowTheSeaFloor)
{
    useOneSquare();
    // z 7: floors 7 down to 0, offsets 0 to 7.
    Bytes above;
    position(above.u8(0x64), Center);
    for (int floor = 7; floor >= 0; --floor)
        countedTile(above, static_cast<uint8_t>(floor + 1));
    feedAndExpectInStep(above);
    for (int floor = 7; floor >= 0; --floor) {
        const int offset = 7 - floor;
        EXPECT_EQ(stackableCount(Position(100 + offset, 100 + offset, static_cast<uint8_t>(floor))), floor + 1)
            << "floor " << floor;
    }

    // z 8: floors 6 to 10, offsets 2 to -2.
    const Position under(200, 200, 8);
    Bytes below;
    position(below.u8(0x64), under);
    for (int floor = 6; floor <= 10; ++floor)
        countedTile(below, static_cast<uint8_t>(floor + 1));
    feedAndExpectInStep(below);
    for (int floor = 6; floor <= 10; ++floor) {
        const int offset = 8 - floor;
        EXPECT_EQ(stackableCount(Position(200 + offset, 200 + offset, static_cast<uint8_t>(floor))), floor + 1)
            << "floor " << floor;
    }
    EXPECT_EQ(g_map.getCentralPosition(), under);
}

TEST_F(MapDescriptionTest, MovesDescribeOneRowOrColumnOnEveryAwareFloor)
{
    // The default range: left 8, right 9, top 6, bottom 7.
    ASSERT_EQ(g_map.getAwareRange(), (AwareRange{8, 6, 9, 7}));
    Bytes north;
    north.u8(0x65);
    for (int square = 0; square < 18 * 8; ++square)
        tileWith(north, Common);
    feedAndExpectInStep(north);
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 99, 7));
    // The new top row is y 99 - 6 on floor 7, shifted by the floor's offset on the floors above.
    for (int x = 92; x <= 109; ++x)
        EXPECT_THAT(stackIds(Position(x, 93, 7)), testing::ElementsAre(Common)) << "x " << x;
    EXPECT_THAT(stackIds(Position(91, 93, 7)), testing::IsEmpty());
    EXPECT_THAT(stackIds(Position(110, 93, 7)), testing::IsEmpty());
    EXPECT_THAT(stackIds(Position(92 + 7, 93 + 7, 0)), testing::ElementsAre(Common));

    // East from (100, 99, 7): the column x 101 + 9 from y 99 - 6, 14 squares a floor.
    Bytes east;
    east.u8(0x66).u16(0xFF00 + 14 * 8 - 1);
    feedAndExpectInStep(east);
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 99, 7));

    // With feature 31 the move starts from the position in the record.
    g_game.enableFeature(31);
    useOneSquare();
    Bytes west;
    position(west.u8(0x68), Position(50, 50, 7));
    countedTile(west, 9).u16(0xFF00 + 6);
    feedAndExpectInStep(west);
    EXPECT_EQ(g_map.getCentralPosition(), Position(49, 50, 7));
    EXPECT_EQ(stackableCount(Position(49, 50, 7)), 9);
}

TEST_F(MapDescriptionTest, FullMapSetsThePlayerAndTellsTheScripts)
{
    useOneSquare();
    runLua(R"(
        events = {}
        g_game = {
            onMapKnown = function() table.insert(events, 'known') end,
            onMapDescription = function() table.insert(events, 'description') end,
            onTeleport = function(player, new, old)
                table.insert(events, string.format('teleport %s %d,%d,%d from %d,%d,%d', tostring(player ~= nil),
                    new.x, new.y, new.z, old.x, old.y, old.z))
            end,
        }
    )");
    player->setPosition(Position(90, 90, 7));
    player->addPreWalk(Position(91, 90, 7));
    Bytes bytes;
    position(bytes.u8(0x64), Center).u16(0xFF00 + 7);
    feedAndExpectInStep(bytes);
    // The teleport is immediate; the other two wait for the dispatcher.
    EXPECT_EQ(evalLua<std::string>("table.concat(events, ';')"), "teleport true 100,100,7 from 91,90,7");
    g_dispatcher.poll();
    EXPECT_EQ(evalLua<std::string>("table.concat(events, ';')"),
              "teleport true 100,100,7 from 91,90,7;known;description");
    EXPECT_TRUE(protocol->isMapKnown());
    player->resetPreWalk();
    EXPECT_EQ(player->getPosition(), Center);

    // Once known, the map is not known again and the player keeps its position.
    runLua("events = {}");
    Bytes again;
    position(again.u8(0x64), Position(120, 120, 7)).u16(0xFF00 + 7);
    position(again.u8(0x4B), Position(120, 120, 7)).u8(7).u16(0xFF00);
    feedAndExpectInStep(again);
    EXPECT_EQ(player->getPosition(), Center);
    g_dispatcher.poll();
    EXPECT_EQ(evalLua<std::string>("table.concat(events, ';')"),
              "teleport true 120,120,7 from 100,100,7;teleport true 120,120,7 from 100,100,7;"
              "description;description");
    // The player stands on no tile: the centre check after the message puts it at the new centre.
    EXPECT_EQ(player->getPosition(), Position(120, 120, 7));
}

TEST_F(MapDescriptionTest, FloorChanges)
{
    useOneSquare();
    runLua(R"(
        moves = {}
        g_game = { onTeleport = function(player, new, old)
            table.insert(moves, string.format('%d,%d,%d from %d,%d,%d', new.x, new.y, new.z, old.x, old.y, old.z))
        end }
    )");
    // Up from 8 to the sea floor: floors 5 down to 0, offsets 3 to 8.
    g_map.setCentralPosition(Position(100, 100, 8));
    Bytes up;
    up.u8(0xBE);
    for (int floor = 5; floor >= 0; --floor)
        countedTile(up, static_cast<uint8_t>(floor + 1));
    feedAndExpectInStep(up);
    for (int floor = 5; floor >= 0; --floor)
        EXPECT_EQ(stackableCount(Position(100 + 8 - floor, 100 + 8 - floor, static_cast<uint8_t>(floor))), floor + 1);
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 101, 7));

    // Down from 7 to the first floor under the sea: floors 8 to 10, offsets -1 to -3.
    Bytes down;
    down.u8(0xBF);
    for (int floor = 8; floor <= 10; ++floor)
        countedTile(down, static_cast<uint8_t>(floor + 1));
    feedAndExpectInStep(down);
    for (int floor = 8; floor <= 10; ++floor)
        EXPECT_EQ(stackableCount(Position(101 + 7 - floor, 101 + 7 - floor, static_cast<uint8_t>(floor))), floor + 1)
            << "floor " << floor;
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 8));

    // Deeper: the one floor that comes into range, offset -3.
    Bytes deeper;
    countedTile(deeper.u8(0xBF), 12);
    feedAndExpectInStep(deeper);
    EXPECT_EQ(stackableCount(Position(100 - 3, 100 - 3, 11)), 12);
    EXPECT_EQ(g_map.getCentralPosition(), Position(99, 99, 9));

    // Between surface floors, and up from 5, nothing is read.
    g_map.setCentralPosition(Position(100, 100, 6));
    Bytes surface;
    feedAndExpectInStep(surface.u8(0xBF));
    EXPECT_EQ(g_map.getCentralPosition(), Position(99, 99, 7));
    g_map.setCentralPosition(Position(100, 100, 5));
    Bytes quiet;
    feedAndExpectInStep(quiet.u8(0xBE));
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 101, 4));
    EXPECT_EQ(evalLua<std::string>("table.concat(moves, ';')"),
              "101,101,7 from 100,100,7;100,100,8 from 101,101,8;99,99,9 from 100,100,9;"
              "99,99,7 from 100,100,7;101,101,4 from 100,100,4");
}

TEST_F(MapDescriptionTest, LeavingTheMapFloorsIsAParseError)
{
    struct Case
    {
        const char* what;
        Position center;
        int opcode;
    };
    const Case cases[] = {
        {"up from floor 0", Position(100, 100, 0), 0xBE},
        {"down from the last floor", Position(100, 100, 15), 0xBF},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove(dir.path() / "packet.log");
        g_map.setCentralPosition(test.center);
        g_game.disableFeature(MarkerFeature);
        Bytes bytes;
        feed(withMarker(bytes.u8(static_cast<uint8_t>(test.opcode))));
        EXPECT_FALSE(g_game.getFeature(MarkerFeature)) << "the message must end at the failing record";
        EXPECT_TRUE(packetLogged());
        EXPECT_EQ(g_map.getCentralPosition(), test.center);
    }

    // A central position beyond the last floor, in a full map and in a move with its own position.
    std::filesystem::remove(dir.path() / "packet.log");
    Bytes full;
    position(full.u8(0x64), Position(100, 100, 16));
    feed(full);
    EXPECT_TRUE(packetLogged());
    EXPECT_FALSE(protocol->isMapKnown());
    g_game.enableFeature(31);
    std::filesystem::remove(dir.path() / "packet.log");
    Bytes move;
    position(move.u8(0x65), Position(100, 100, 200));
    feed(move);
    EXPECT_TRUE(packetLogged());
}

TEST_F(MapDescriptionTest, EnvironmentEffectsAndTooManyThings)
{
    // With feature 13 a tile starts with an effect word; the things start at stack index 1.
    g_game.enableFeature(13);
    Bytes effects;
    position(effects.u8(0x69), Position(100, 100, 7)).u16(0x0007).u16(Ground).u16(Common).u16(0xFF00);
    position(effects.u8(0x69), Position(101, 100, 7)).u16(0x0009).u16(Common).u16(0xFF00);
    feedAndExpectInStep(effects);
    EXPECT_THAT(stackIds(Position(100, 100, 7)), testing::ElementsAre(Ground, Common));
    EXPECT_THAT(stackIds(Position(101, 100, 7)), testing::ElementsAre(Common));
    g_game.disableFeature(13);

    // "max-things" 10: eleven things (indices 0 to 10) log nothing, twelve log index 11 once.
    ASSERT_EQ(g_gameConfig.getTileMaxThings(), 10);
    for (const int things : {11, 12}) {
        SCOPED_TRACE(things);
        const LogMark mark;
        Bytes bytes;
        position(bytes.u8(0x69), Position(102, 100, 7));
        for (int i = 0; i < things; ++i)
            bytes.u16(Common);
        feedAndExpectInStep(bytes.u16(0xFF00));
        std::vector<std::string> warnings;
        for (const auto& text : mark.texts()) {
            if (text.find("too many things") != std::string::npos)
                warnings.push_back(text);
        }
        if (things == 11)
            EXPECT_THAT(warnings, testing::IsEmpty());
        else
            EXPECT_THAT(warnings, testing::ElementsAre(testing::HasSubstr("stackpos=11")));
        EXPECT_FALSE(g_map.getTile(Position(102, 100, 7))->getThings().empty());
    }
}

TEST_F(MapDescriptionTest, TheMinimapRecordsEachDescribedSquareAsItEnds)
{
    const Position square(100, 100, 7);
    const auto describe = [&](std::initializer_list<uint16_t> ids) {
        Bytes bytes;
        position(bytes.u8(0x69), square);
        for (const uint16_t id : ids)
            bytes.u16(id);
        feedAndExpectInStep(bytes.u16(0xFF00));
    };
    // Seen, walkable on a ground of speed 150; then without a ground; then with no tile at all.
    describe({Ground, Common});
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{MinimapTileWasSeen, 255, 15}));
    describe({Common});
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{MinimapTileWasSeen | MinimapTileNotWalkable, 255, 10}));
    describe({});
    EXPECT_EQ(g_map.getTile(square), nullptr);
    EXPECT_EQ(g_minimap.getTile(square), (MinimapTile{MinimapTileNotPathable | MinimapTileNotWalkable, 255, 10}));

    // A square in a block the map never made, described empty, leaves the minimap untouched.
    const Position unseen(300, 300, 7);
    Bytes empty;
    position(empty.u8(0x69), unseen);
    feedAndExpectInStep(empty.u16(0xFF00));
    EXPECT_EQ(g_minimap.getTile(unseen), MinimapTile{});
}

TEST_F(MapDescriptionTest, DescribedCountsShowTheirPatternsOnceOnTheTile)
{
    // The same item described again takes its next count's patterns, as an item given that count does.
    const Position square(100, 100, 7);
    for (const uint8_t count : {1, 3, 7, 30, 60, 2}) {
        SCOPED_TRACE(count);
        Bytes bytes;
        position(bytes.u8(0x69), square).u16(Ground).u16(Stackable).u8(count);
        feedAndExpectInStep(bytes.u16(0xFF00));
        const TilePtr tile = g_map.getTile(square);
        ASSERT_TRUE(tile && tile->getThingCount() == 2);
        const auto described = std::static_pointer_cast<Item>(tile->getThing(1));
        const ItemPtr counted = Item::create(Stackable);
        counted->setCount(count);
        EXPECT_EQ(described->getCountOrSubType(), count);
        EXPECT_EQ(described->getPatternX(), counted->getPatternX());
        EXPECT_EQ(described->getPatternY(), counted->getPatternY());
    }
}
