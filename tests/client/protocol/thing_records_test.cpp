// Item and creature records as tiles carry them, the tile records 0x69 to 0x6D, creature data and outfits,
// the world light, the animated text, the map shader and the discarded 0x85 and 0xCD; broken records never
// crash.
#include "world_records_fixture.h"

#include <random>

#include "client/map/animated_text.h"
#include "client/world/map_view_hooks.h"
#include "core/color.h"

namespace {

// Most tests place their things on this square.
const Position Square{100, 100, 7};

// The tile add record, 0x6A, followed by a position; it returns the buffer so the thing's fields
// can be chained on.
Bytes& addThing(Bytes& bytes, const Position& at) { return position(bytes.u8(0x6A), at); }

// The common fields of a creature record at 860: health, direction, outfit (look type 1, four colours),
// light, speed, skull, shield, unpassable.
Bytes& creatureFields(Bytes& bytes, uint8_t health = 80)
{
    // The outfit's second colour, 20, is the body that the tests read back. The final 1 is the
    // unpassable flag, which makes isPassable false.
    return bytes.u8(health).u8(1).u8(1).u8(10).u8(20).u8(30).u8(40).u8(3).u8(215).u16(220).u8(0).u8(0).u8(1);
}

Bytes& unknownCreature(Bytes& bytes, uint32_t removeId, uint32_t id, const std::string& name)
{
    // A u16 0x61 starts an unknown-creature record: the id to drop, the new id and the name come
    // before the common fields.
    return creatureFields(bytes.u16(0x61).u32(removeId).u32(id).str(name));
}

// A map view that keeps the shaders it is given.
class ShaderView : public MapViewHooks
{
public:
    // One setShader call, as the view received it.
    struct Switch
    {
        std::string name;
        float fadeIn;
        float fadeOut;
    };

    // Required by the interface; these tests need none of them.
    void onTileUpdate(const Position&, const ThingPtr&, TileUpdate) override {}
    void addForegroundTile(const TilePtr&) override {}
    void removeForegroundTile(const TilePtr&) override {}
    void onGlobalLightChange(const Light&) override {}
    void requestRefresh() override {}
    void markRefresh() override {}
    void followCreature(const CreaturePtr&) override {}
    void onKeyboardModifiers(int) override {}
    void setShader(const std::string& name, float fadeIn, float fadeOut) override
    {
        switches.push_back({name, fadeIn, fadeOut});
    }

    std::vector<Switch> switches;
};

} // namespace

// The world-records fixture as it is, supplying `player`, the item ids and the map helpers.
class ThingRecordsTest : public WorldRecordsTest
{
};

TEST_F(ThingRecordsTest, ItemCountsFollowTheItemTypeFlags)
{
    struct Case
    {
        const char* what;
        uint16_t itemId;
        std::vector<Vtr::GameFeature> features;
        Bytes fields;
        int countOrSubType;
        // Only the tooltip case sets a value, so the others expect "".
        std::string tooltip = "";
    };
    // Fields go by the item type's flags and the features. 300 needs the u16 count of feature 104,
    // and the animation phase and the container values are read without changing the count.
    const std::vector<Case> cases = {
        {"stackable: a u8 count", Stackable, {}, Bytes().u8(7), 7},
        {"stackable with feature 104: a u16 count", Stackable, {104}, Bytes().u16(300), 300},
        {"fluid container: a u8 subtype", Fluid, {}, Bytes().u8(2), 2},
        {"plain item: nothing", Common, {}, Bytes(), 0},
        {"animated with feature 15: a phase byte", Animated, {15}, Bytes().u8(2), 0},
        {"animated without feature 15: nothing", Animated, {}, Bytes(), 0},
        {"container with features 83 and 84: flags and values", ContainerItem, {83, 84},
         Bytes().u8(1).u32(5).u8(0), 0},
        {"container kinds with feature 106: kind 3 reads two u32", ContainerItem, {106},
         Bytes().u8(3).u32(1).u32(2), 0},
        {"feature 41 below 1281: a mark byte first", Common, {41}, Bytes().u8(9), 0},
        {"shader and tooltip with features 101 and 117", Common, {101, 117}, Bytes().str("").str("tip"), 0, "tip"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        for (const auto feature : test.features)
            g_game.enableFeature(feature);
        // Emptying the tile first leaves exactly one thing, the new item, for the checks below.
        g_map.cleanTile(Square);
        Bytes bytes;
        addThing(bytes, Square).u16(test.itemId).raw(test.fields.data());
        feedAndExpectInStep(bytes);
        // Features are cleared before the ASSERT, so a failing case cannot leave them on for the
        // rest of the test.
        for (const auto feature : test.features)
            g_game.disableFeature(feature);
        const TilePtr tile = g_map.getTile(Square);
        ASSERT_TRUE(tile && tile->getThings().size() == 1);
        const auto item = std::static_pointer_cast<Item>(tile->getThings().front());
        EXPECT_EQ(item->getId(), test.itemId);
        EXPECT_EQ(item->getCountOrSubType(), test.countOrSubType);
        EXPECT_EQ(item->getTooltip(), test.tooltip);
    }
}

TEST_F(ThingRecordsTest, BadThingsEndTheMessage)
{
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"thing id 0", Bytes().u16(0)},
        {"an id without an item type", Bytes().u16(LastRecordItem + 1)},
        {"creature opcode 0x64 inside a creature data record", Bytes()},
    };
    for (const auto& [what, thing] : cases) {
        SCOPED_TRACE(what);
        // Deleting the log makes packetLogged() tell about this case alone.
        std::filesystem::remove(dir.path() / "packet.log");
        // withMarker appends a record that turns MarkerFeature on; the feature staying off shows
        // the message ended at the bad thing.
        g_game.disableFeature(MarkerFeature);
        Bytes bytes;
        if (thing.size() == 0)
            bytes.u8(0x8B).u32(1).u8(0).u16(0x64);
        else
            addThing(bytes, Square).raw(thing.data());
        feed(withMarker(bytes));
        EXPECT_FALSE(g_game.getFeature(MarkerFeature));
        EXPECT_TRUE(packetLogged());
    }
    EXPECT_TRUE(logged("ProtocolGame::getThing: invalid thing id"));
    EXPECT_TRUE(logged("ProtocolGame::getItem: unable to create item with invalid id 106"));
    EXPECT_TRUE(logged("ProtocolGame::getCreature: invalid creature opcode"));
}

TEST_F(ThingRecordsTest, UnknownCreatureRecords)
{
    // Equal ids keep the creature that already has the id.
    const auto known = std::make_shared<Monster>();
    known->setId(0x40000010);
    g_map.addCreature(known);
    Bytes same;
    // Equal remove and new ids: the record updates the creature that already holds the id.
    unknownCreature(addThing(same, Square), 0x40000010, 0x40000010, "rat");
    feedAndExpectInStep(same);
    EXPECT_EQ(g_map.getCreatureById(0x40000010), known);
    EXPECT_EQ(known->getName(), "rat") << "names are capitalised only with feature 22";
    EXPECT_EQ(known->getHealthPercent(), 80);
    EXPECT_EQ(known->getOutfit().type, 1);
    EXPECT_EQ(known->getOutfit().getBody(), 20);
    EXPECT_EQ(known->getSpeed(), 220);
    EXPECT_EQ(known->getLight().color, 215);
    EXPECT_FALSE(known->isPassable());
    EXPECT_EQ(known->getPosition(), Square);

    // Different ids drop the creature of the first and make a new one, of the type the id's range tells.
    Bytes other;
    // 0x40000011 lies in the monster id range, so a new Monster replaces the dropped one.
    unknownCreature(addThing(other, Square), 0x40000010, 0x40000011, "Wolf");
    feedAndExpectInStep(other);
    EXPECT_EQ(g_map.getCreatureById(0x40000010), nullptr);
    const CreaturePtr wolf = g_map.getCreatureById(0x40000011);
    ASSERT_NE(wolf, nullptr);
    EXPECT_TRUE(wolf->isMonster());
    EXPECT_NE(wolf, known);
}

TEST_F(ThingRecordsTest, CreatureRecordFieldsFollowTheVersionAndFeatures)
{
    // The version is changed only while the game is offline.
    g_game.processDisconnect();
    {
        // 1098 with emblems, marks, icons, u16 look types, addons and mounts.
        const ClientVersionGuard guard(1098);
        for (const Vtr::GameFeature feature : {12, 14, 41, 42, 44, 54})
            g_game.enableFeature(feature);
        Bytes bytes;
        // At 1098 with these features, a creature-type byte comes before the name.
        addThing(bytes, Square).u16(0x61).u32(0).u32(0x40000040).u8(1).str("Orc");
        // A u16 look type, four colours, addons 3 and a zero u16 mount.
        bytes.u8(50).u8(2).u16(2).u8(1).u8(2).u8(3).u8(4).u8(3).u16(0); // outfit with addons 3, no mount
        bytes.u8(0).u8(215).u16(180).u8(0).u8(0);                       // light, speed, skull, shield
        // Mark 10 becomes the static square's colour; the final 0 makes the orc passable.
        bytes.u8(2).u8(1).u8(4).u8(10).u16(0).u8(0); // emblem, type, icon, mark and its u16, unpassable
        feedAndExpectInStep(bytes);
        const CreaturePtr orc = g_map.getCreatureById(0x40000040);
        ASSERT_NE(orc, nullptr);
        EXPECT_EQ(orc->getEmblem(), 2);
        EXPECT_EQ(orc->getType(), 1);
        EXPECT_EQ(orc->getIcon(), 4);
        EXPECT_EQ(orc->getOutfit().addons, 3);
        EXPECT_TRUE(orc->isStaticSquareVisible());
        EXPECT_EQ(orc->getStaticSquareColor(), Color::fromCube216(10));
        EXPECT_TRUE(orc->isPassable());
        g_game.processDisconnect();
    }
    {
        // 1281: icons, a summon's master and a player's vocation.
        const ClientVersionGuard guard(1281);
        g_game.enableFeature(41);
        Bytes bytes;
        // Type 3 is followed by the master's u32 id, 7.
        addThing(bytes, Square).u16(0x61).u32(0).u32(0x40000041).u8(3).u32(7).str("Summon");
        bytes.u8(100).u8(2).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(215).u16(100);
        bytes.u8(1).u8(5).u8(6).u16(3);                  // one icon
        // Mark 255 leaves the static square hidden, which the test checks below.
        bytes.u8(0).u8(0).u8(3).u32(7).u8(255).u8(0).u8(1); // skull, shield, type 3 and master, mark, u8, unpassable
        // 0x10000041 is in the player range. Type 0 is followed by a vocation byte, 6, and the
        // extra u8(0) on the next line is an empty icon count.
        addThing(bytes, Square).u16(0x61).u32(0).u32(0x10000041).u8(0).str("Sorcerer");
        bytes.u8(100).u8(2).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(215).u16(100).u8(0);
        bytes.u8(0).u8(0).u8(0).u8(6).u8(255).u8(0).u8(1); // skull, shield, type 0 and vocation, mark, u8, unpassable
        feedAndExpectInStep(bytes);
        const CreaturePtr summon = g_map.getCreatureById(0x40000041);
        ASSERT_NE(summon, nullptr);
        // Type 3 is stored as 4 because master 7 is not the local player.
        EXPECT_EQ(summon->getType(), 4) << "another player's summon";
        EXPECT_EQ(summon->getMasterId(), 7u);
        ASSERT_EQ(summon->getIcons().size(), 1u);
        EXPECT_EQ(summon->getIcons().front().icon, 5);
        EXPECT_EQ(summon->getIcons().front().count, 3);
        EXPECT_FALSE(summon->isStaticSquareVisible());
        const CreaturePtr sorcerer = g_map.getCreatureById(0x10000041);
        ASSERT_NE(sorcerer, nullptr);
        EXPECT_TRUE(sorcerer->isPlayer());
        EXPECT_EQ(sorcerer->getVocation(), 6);
        g_game.processDisconnect();
    }
}

TEST_F(ThingRecordsTest, ThePlayerIsMatchedByNameUntilItHasAnId)
{
    Bytes bytes;
    // The first record carries the fixture player's id and the name the test matches it by; the
    // second becomes another player.
    unknownCreature(addThing(bytes, Square), 0, PlayerId, "Knight");
    unknownCreature(addThing(bytes, Square), 0, PlayerId + 1, "Paladin");
    feedAndExpectInStep(bytes);
    EXPECT_EQ(g_map.getCreatureById(PlayerId), player);
    EXPECT_EQ(player->getId(), PlayerId);
    EXPECT_TRUE(player->isKnown());
    const CreaturePtr stranger = g_map.getCreatureById(PlayerId + 1);
    ASSERT_NE(stranger, nullptr);
    EXPECT_TRUE(stranger->isPlayer());
    EXPECT_FALSE(stranger->isLocalPlayer());

    // Described on a tile, the player drops its pending steps.
    player->addPreWalk(Position(100, 99, 7));
    Bytes tile;
    // Tile description 0x69: ground, then a known-creature 0x62 with the player's id.
    position(tile.u8(0x69), Square).u16(Ground).u16(0x62).u32(PlayerId);
    creatureFields(tile).u16(0xFF00);
    feedAndExpectInStep(tile);
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_THAT(stackIds(Square), testing::ElementsAre(Ground, PlayerId));
}

TEST_F(ThingRecordsTest, KnownAndTurningCreatureRecordsOfMissingCreaturesAreReadWhole)
{
    Bytes bytes;
    // Creature 77 and creature 78 are not on the map, yet both records are read to their end, so
    // the records after them still parse.
    creatureFields(addThing(bytes, Square).u16(0x62).u32(77));
    addThing(bytes, Square).u16(0x63).u32(78).u8(2);
    feedAndExpectInStep(bytes);
    EXPECT_TRUE(logged("server said that a creature is known, but it's not"));
    EXPECT_TRUE(logged("ProtocolGame::getCreature: invalid creature"));
    EXPECT_THAT(stackIds(Square), testing::IsEmpty());
}

TEST_F(ThingRecordsTest, TileRecordsTransformRemoveAndMove)
{
    g_map.addThing(Item::create(Ground), Square);
    g_map.addThing(Item::create(Common), Square);
    const CreaturePtr rat = knownCreature(0x40000020, Square);

    // The rat may sit above or below the item in the stack, so the item is taken from whichever
    // slot holds it.
    const ThingPtr common = g_map.getTile(Square)->getThings().back()->isItem()
                                ? g_map.getTile(Square)->getThings().back()
                                : g_map.getTile(Square)->getThings().at(1);
    ASSERT_EQ(common->getId(), Common);
    Bytes transform;
    // Transforms the thing at Common's stack position into Stackable with count 4.
    position(transform.u8(0x6B), Square).u8(static_cast<uint8_t>(common->getStackPos())).u16(Stackable).u8(4);
    feedAndExpectInStep(transform);
    EXPECT_THAT(stackIds(Square), testing::UnorderedElementsAre(Ground, Stackable, rat->getId()));

    Bytes move;
    // A stack position of 0xFFFF makes the next u32 a creature id, which is used instead of the
    // tile position.
    move.u8(0x6D).u16(0xFFFF).u32(rat->getId());
    position(move, Position(101, 100, 7));
    feedAndExpectInStep(move);
    EXPECT_THAT(stackIds(Position(101, 100, 7)), testing::ElementsAre(rat->getId()));

    Bytes remove;
    // With the rat gone, Stackable is at stack position 1.
    position(remove.u8(0x6C), Square).u8(1);
    feedAndExpectInStep(remove);
    EXPECT_THAT(stackIds(Square), testing::ElementsAre(Ground));

    // Things the map does not hold: logged, read whole, nothing changes.
    Bytes missing;
    position(missing.u8(0x6B), Square).u8(5).u16(Common);
    position(missing.u8(0x6C), Square).u8(5);
    // Creature 99 does not exist: this logs the mapped-thing failure and also counts as one of the
    // two failed moves.
    position(missing.u8(0x6D).u16(0xFFFF).u32(99), Square);
    // Stack position 0 on Square is the ground, not a creature, which is the second failed move.
    position(missing.u8(0x6D), Square).u8(0);
    position(missing, Position(102, 100, 7));
    feedAndExpectInStep(missing);
    EXPECT_TRUE(logged("ProtocolGame::parseTileTransformThing: no thing"));
    EXPECT_TRUE(logged("ProtocolGame::parseTileRemoveThing: no thing"));
    EXPECT_TRUE(logged("ProtocolGame::getMappedThing: no creature with id 99"));
    EXPECT_EQ(loggedCount("ProtocolGame::parseCreatureMove: no creature found to move"), 2);
    EXPECT_THAT(stackIds(Square), testing::ElementsAre(Ground));
}

TEST_F(ThingRecordsTest, ACreatureMovedToAFloorOffTheMapStaysWhereItWas)
{
    const CreaturePtr rat = knownCreature(0x40000020, Square);
    // Floor 16 is just past the map and 200 is far past it; each must end the message and leave
    // the rat in place.
    for (const uint8_t floor : {16, 200}) {
        SCOPED_TRACE(int(floor));
        std::filesystem::remove(dir.path() / "packet.log");
        g_game.disableFeature(MarkerFeature);
        Bytes move;
        move.u8(0x6D).u16(0xFFFF).u32(rat->getId());
        position(move, Position(101, 100, floor));
        feed(withMarker(move));
        EXPECT_FALSE(g_game.getFeature(MarkerFeature)) << "the message must end at the failing record";
        EXPECT_TRUE(packetLogged());
        EXPECT_TRUE(logged("ProtocolGame::parseCreatureMove: floor " + std::to_string(floor) + " is outside the map"));
        EXPECT_EQ(rat->getPosition(), Square);
        EXPECT_THAT(stackIds(Square), testing::ElementsAre(rat->getId()));
    }
}

TEST_F(ThingRecordsTest, CreatureDataAndOutfit)
{
    const CreaturePtr rat = knownCreature(0x40000030, Square);
    Bytes bytes;
    // Look type 2 and the colours 1 to 4. The creature record later in the same message puts look
    // type 1 back.
    bytes.u8(0x8E).u32(rat->getId()).u8(2).u8(1).u8(2).u8(3).u8(4);
    // Data type 12 carries the vocation byte, 5.
    bytes.u8(0x8B).u32(rat->getId()).u8(12).u8(5);
    // Type 0 embeds the creature record that follows it.
    bytes.u8(0x8B).u32(rat->getId()).u8(0);
    unknownCreature(bytes, rat->getId(), rat->getId(), "Rat");
    // Type 99 is unknown and carries no bytes here.
    bytes.u8(0x8B).u32(rat->getId()).u8(99);
    // Unknown creatures: read whole, nothing applied.
    bytes.u8(0x8E).u32(55).u8(0).u16(0);
    bytes.u8(0x8B).u32(55).u8(13).u8(5);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(rat->getVocation(), 5);
    EXPECT_EQ(rat->getOutfit().type, 1) << "the creature record came after the outfit";
    EXPECT_EQ(rat->getHealthPercent(), 80);

    Bytes outfit;
    outfit.u8(0x8E).u32(rat->getId()).u8(2).u8(1).u8(2).u8(3).u8(4);
    feedAndExpectInStep(outfit);
    EXPECT_EQ(rat->getOutfit().type, 2);
    EXPECT_EQ(rat->getOutfit().getFeet(), 4);

    // An item look and a look type beyond the creature types (logged, taken as 0).
    Bytes item;
    item.u8(0x8E).u32(rat->getId()).u8(0).u16(Common);
    // Look type 9 is beyond the loaded creature types: it is logged and taken as 0.
    item.u8(0x8E).u32(rat->getId()).u8(9).u8(0).u8(0).u8(0).u8(0);
    feedAndExpectInStep(item);
    EXPECT_TRUE(logged("invalid outfit looktype 9"));
}

TEST_F(ThingRecordsTest, WorldLightTellsTheScriptsOnlyOfChanges)
{
    runLua(R"(
        lights = {}
        g_game = { onWorldLightChange = function(new, old)
            table.insert(lights, string.format('%d/%d from %d/%d', new.intensity, new.color, old.intensity, old.color))
        end }
    )");
    Bytes bytes;
    // The first record is reported against the starting light, 0/215; the repeat is not a change
    // and stays silent.
    bytes.u8(0x82).u8(5).u8(215);
    bytes.u8(0x82).u8(5).u8(215);
    bytes.u8(0x82).u8(6).u8(215);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(evalLua<std::string>("table.concat(lights, ';')"), "5/215 from 0/215;6/215 from 5/215");
    EXPECT_EQ(g_map.getLight().intensity, 6);
}

TEST_F(ThingRecordsTest, AnimatedTextAndDiscardedRecords)
{
    Bytes text;
    position(text.u8(0x84), Square).u8(180).str("120");
    feedAndExpectInStep(text);
    // Animated texts reach the map only once the map text dispatcher is polled.
    g_mapTextDispatcher.poll();
    ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
    EXPECT_EQ(g_map.getAnimatedTexts().front()->getText(), "120");

    g_game.enableFeature(95);
    Bytes discarded;
    // 0x85 sub-type 2 carries a u16 and sub-type 3 carries nothing; both are read and dropped.
    discarded.u8(0x85).u8(2).u16(7);
    discarded.u8(0x85).u8(3);
    // Before 1281, each 0xCD entry is an item id and a u32.
    discarded.u8(0xCD).u16(2).u16(Common).u32(1).u16(Stackable).u32(2);
    feedAndExpectInStep(discarded);

    // From 1281 the entry is an item id and a u64 (the tier only for classified items).
    g_game.processDisconnect();
    {
        const ClientVersionGuard newer(1281);
        Bytes newerDiscarded;
        newerDiscarded.u8(0xCD).u16(1).u16(Common).u32(1).u32(2);
        feedAndExpectInStep(newerDiscarded);
        // The records started the game; the version changes only offline.
        g_game.processDisconnect();
    }
}

TEST_F(ThingRecordsTest, TheMapShaderGoesToTheFirstMapViewAtOnce)
{
    Bytes record;
    record.u8(0x37).str("Map1");
    // Without a view the name is read and dropped.
    feedAndExpectInStep(record);

    const auto first = std::make_shared<ShaderView>();
    const auto second = std::make_shared<ShaderView>();
    g_map.addMapView(first);
    g_map.addMapView(second);
    // Only the first view gets the shader, with zero fade times; the second gets nothing.
    feedAndExpectInStep(record);
    g_map.removeMapView(first);
    g_map.removeMapView(second);
    ASSERT_EQ(first->switches.size(), 1u);
    EXPECT_EQ(first->switches[0].name, "Map1");
    EXPECT_EQ(first->switches[0].fadeIn, 0.0f);
    EXPECT_EQ(first->switches[0].fadeOut, 0.0f);
    EXPECT_TRUE(second->switches.empty());
}

TEST_F(ThingRecordsTest, CountsThatCannotFitFailAtOnce)
{
    const ClientVersionGuard newer(1281);
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"0xCD with 60000 entries", Bytes().u8(0xCD).u16(60000).u16(Common)},
        {"creature icons of 200 entries", Bytes().u8(0x8B).u32(1).u8(14).u8(200).u32(0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove(dir.path() / "packet.log");
        feed(test.bytes);
        EXPECT_TRUE(packetLogged());
    }
    // One end-of-input entry per case.
    EXPECT_EQ(loggedCount("InputMessage eof reached"), 2);
    g_game.processDisconnect();
}

TEST_F(ThingRecordsTest, RandomRecordsNeverCrash)
{
    // The world records, cut and filled at random, at versions and features on both sides of their gates,
    // over a map that holds things and creatures for the references to hit.
    const std::vector<uint8_t> opcodes{0x4B, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C,
                                       0x6D, 0x82, 0x84, 0x85, 0x8B, 0x8E, 0xBE, 0xBF, 0xCD};
    const std::vector<Vtr::GameFeature> features{12, 13, 14, 15, 31, 41, 42, 44, 54, 83, 84, 85, 87, 88,
                                                 95, 101, 102, 103, 104, 106, 112, 117, 118, 124, 128};
    // A fixed seed makes every run feed the same bytes, so a crash can be reproduced.
    std::mt19937 random(105);
    for (const uint16_t version : {860, 1098, 1281}) {
        const ClientVersionGuard guard(version);
        for (int message = 0; message < 600; ++message) {
            // Every 50 messages the features are drawn again, and fresh ground and a creature give
            // the references something to hit.
            if (message % 50 == 0) {
                for (const auto feature : features)
                    g_game.setFeature(feature, random() % 2 == 0);
                g_map.addThing(Item::create(Ground), Square);
                // Adding the message number keeps each refill's creature id distinct.
                knownCreature(0x40000000 + message, Square);
            }
            Bytes bytes;
            bytes.u8(opcodes[random() % opcodes.size()]);
            // Payloads run from 0 to 47 bytes, so many records are cut short.
            const int size = static_cast<int>(random() % 48);
            for (int i = 0; i < size; ++i) {
                // Bytes that often form valid positions, thing ids and creature opcodes.
                switch (random() % 4) {
                case 0: bytes.u8(static_cast<uint8_t>(random())); break;
                case 1: bytes.u16(static_cast<uint16_t>(100 + random() % 8)); break;
                case 2: bytes.u16(static_cast<uint16_t>(0x61 + random() % 3)); break;
                default: bytes.u16(static_cast<uint16_t>(0xFF00 + random() % 4)); break;
                }
            }
            feed(bytes);
            // Work that a record queued runs at once, under the same version and features.
            g_dispatcher.poll();
        }
        // The version may change only offline, and the guard restores it when this iteration ends.
        g_game.processDisconnect();
    }
    // Reaching this line without a crash is the whole check.
    SUCCEED();
}
