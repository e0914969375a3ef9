// The records that change one property of a creature the map knows, and the aware range.
#include "dispatcher_fixture.h"

#include "client/map/attachable_object.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/map/thing.h"
#include "core/color.h"
#include "core/resource_manager.h"

#include <random>

class CreatureRecordsTest : public DispatcherTest
{
protected:
    void SetUp() override
    {
        DispatcherTest::SetUp();
        // A creature looks for its icon images in the work directory.
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.registerClass<AttachableObject>();
        g_lua.registerClass<Thing, AttachableObject>();
        g_lua.registerClass<Creature, Thing>();
        m_creature = Creature::create();
        m_creature->setId(0x10000001);
        g_map.addCreature(m_creature);
    }
    void TearDown() override
    {
        g_map.removeCreatureById(0x10000001);
        m_creature.reset();
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        DispatcherTest::TearDown();
    }

    // The record's opcode, the creature's id, then its fields.
    void feedFor(int opcode, std::vector<int> fields, uint32_t id = 0x10000001)
    {
        std::vector<int> bytes{opcode, int(id & 0xFF), int((id >> 8) & 0xFF), int((id >> 16) & 0xFF), int(id >> 24)};
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        // A trailing record shows the message went on after this one.
        bytes.insert(bytes.end(), {0x43, 0x01, 0x00, 0x0C, 0x01});
        g_game.disableFeature(12);
        feed(bytes);
        EXPECT_TRUE(g_game.getFeature(12)) << "the record after 0x" << std::hex << opcode << " was not read";
    }

    CreaturePtr m_creature;
};

TEST_F(CreatureRecordsTest, PropertyRecordsChangeTheKnownCreature)
{
    feedFor(0x8C, {42});
    EXPECT_EQ(m_creature->getHealthPercent(), 42);
    feedFor(0x90, {3});
    EXPECT_EQ(m_creature->getSkull(), 3);
    feedFor(0x91, {4});
    EXPECT_EQ(m_creature->getShield(), 4);
    feedFor(0x95, {2});
    EXPECT_EQ(m_creature->getType(), 2);
    feedFor(0x92, {1});
    EXPECT_FALSE(m_creature->isPassable());
    feedFor(0x92, {0});
    EXPECT_TRUE(m_creature->isPassable());
    feedFor(0x8D, {6, 215});
    EXPECT_EQ(m_creature->getLight().intensity, 6);
    EXPECT_EQ(m_creature->getLight().color, 215);
    // 1098 reads a base speed first; a base speed of 0 leaves the stored one.
    feedFor(0x8F, {0xDC, 0x00, 0x2C, 0x01});
    EXPECT_EQ(m_creature->getSpeed(), 300);
    EXPECT_EQ(m_creature->getBaseSpeed(), 220);
    feedFor(0x8F, {0x00, 0x00, 0x90, 0x01});
    EXPECT_EQ(m_creature->getSpeed(), 400);
    EXPECT_EQ(m_creature->getBaseSpeed(), 220);
    feedFor(0x38, {1});
    EXPECT_TRUE(m_creature->getTyping());
}

TEST_F(CreatureRecordsTest, SquareMarks)
{
    // Type 2 with colour 0 shows the static square in the cube colour of index 1.
    feedFor(0x93, {2, 0});
    EXPECT_TRUE(m_creature->isStaticSquareVisible());
    EXPECT_EQ(m_creature->getStaticSquareColor(), Color::fromCube216(1));
    feedFor(0x93, {1, 30});
    EXPECT_TRUE(m_creature->isTimedSquareVisible());
    feedFor(0x93, {0, 0});
    EXPECT_FALSE(m_creature->isStaticSquareVisible());
    EXPECT_FALSE(m_creature->isTimedSquareVisible());
    feedFor(0x86, {30});
    EXPECT_TRUE(m_creature->isTimedSquareVisible());
}

TEST_F(CreatureRecordsTest, RecordsOfAnUnknownCreatureAreReadWholeAndApplyNothing)
{
    const std::vector<std::pair<int, std::vector<int>>> records{
        {0x8C, {42}}, {0x8D, {1, 2}}, {0x8F, {1, 0, 2, 0}}, {0x90, {1}}, {0x91, {1}}, {0x92, {1}},
        {0x93, {2, 5}}, {0x95, {1}}, {0x38, {1}}, {0x35, {1, 0}}, {0x36, {0x02, 0x00, 'f', 'x'}}, {0x86, {5}},
    };
    const uint8_t health = m_creature->getHealthPercent();
    for (const auto& [opcode, fields] : records) {
        SCOPED_TRACE(opcode);
        feedFor(opcode, fields, 77);
    }
    EXPECT_EQ(m_creature->getHealthPercent(), health);
    EXPECT_FALSE(m_creature->isStaticSquareVisible());
}

TEST_F(CreatureRecordsTest, AwareRangeSplitsWidthAndHeight)
{
    runLua("ranges = {} g_game = { onMapChangeAwareRange = function(w, h) table.insert(ranges, w .. 'x' .. h) end }");
    feed({0x33, 18, 14});
    EXPECT_EQ(g_map.getAwareRange(), (AwareRange{8, 6, 9, 7}));
    feed({0x33, 15, 15});
    EXPECT_EQ(g_map.getAwareRange().left, 7);
    EXPECT_EQ(g_map.getAwareRange().right, 7);
    EXPECT_EQ(evaluate("table.concat(ranges, ',')"), "18x14,15x15");
    g_map.resetAwareRange();
}

TEST_F(CreatureRecordsTest, RandomMessagesNeverCrash)
{
    // Every handled opcode, cut and filled at random, at versions on both sides of the record gates.
    std::mt19937 random(29);
    for (const uint16_t version : {860, 1098, 1281}) {
        const ClientVersionGuard guard(version);
        for (int message = 0; message < 400; ++message) {
            std::vector<int> bytes;
            const int size = static_cast<int>(random() % 24);
            for (int i = 0; i < size; ++i)
                bytes.push_back(static_cast<int>(random() % 256));
            if (!bytes.empty() && random() % 2 == 0)
                bytes[0] = std::vector<int>{0x33, 0x35, 0x36, 0x38, 0x43, 0x63, 0x86, 0x8C, 0x8F, 0x93, 0xBB,
                                            0xC6}[random() % 12];
            // Ids that hit the known creature now and then.
            if (bytes.size() >= 5 && random() % 2 == 0) {
                bytes[1] = 0x01;
                bytes[2] = bytes[3] = 0x00;
                bytes[4] = 0x10;
            }
            feed(bytes);
        }
        // Random records start the game; the version changes only offline.
        g_game.processDisconnect();
    }
    SUCCEED();
}

// The records take no reference to the creature: a handler that makes the map forget it does not end the
// record's later handlers.
TEST_F(CreatureRecordsTest, AHandlerThatDropsTheCreatureLeavesTheRecordsOtherHandlersWhole)
{
    g_lua.bindGlobalFunction("forgetCreature", [] { g_map.removeCreatureById(0x10000001); });
    push_luavalue(m_creature);
    g_lua.setGlobal("creature");
    runLua("calls = {} "
           "creature.onHealthPercentChange = function(self) table.insert(calls, 'health') forgetCreature() "
           "creature = nil collectgarbage() end "
           "creature.onDeath = function(self) table.insert(calls, 'death') end");
    m_creature.reset();
    feedFor(0x8C, {0});
    EXPECT_EQ(evaluate("table.concat(calls, ' ')"), "health death");
    EXPECT_EQ(g_map.getCreatureById(0x10000001), nullptr);
}
