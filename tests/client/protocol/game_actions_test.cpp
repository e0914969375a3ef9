// The player's actions as `g_game` sends them to a scripted game server on 127.0.0.1, with a real map and
// hand-made thing types: the bytes of each action at old and new protocol versions, the attacked and
// followed creature with the attack sequence, the combat modes, and the server's 0xA3 and 0xA7 records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Before the fixture, whose item enum hides the class name.
#include "client/map/container.h"

#include "session_lua.h"
#include "world_records_fixture.h"

#include "client/map/item.h"
#include "loopback_game_server.h"
#include "net/fresh_rsa_key.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// ChecksumFeature and LoginEncryptionFeature are enabled together by startGame from
// BlockFramingVersion upward.
constexpr Vtr::GameFeature ChecksumFeature = 1;
constexpr Vtr::GameFeature LoginEncryptionFeature = 63;
// From this version, startGame turns on both features above, and the server's first message gets a
// leading byte.
constexpr uint16_t BlockFramingVersion = 1405;

// Serialises a position the way the client writes it, so that expected message bodies can be built
// byte for byte.
Bytes pos(const Position& at)
{
    Bytes bytes;
    position(bytes, at);
    return bytes;
}

} // namespace

class GameActionsTest : public WorldRecordsTest
{
protected:
    // A second square used by the tests; commonOnSquare puts a common item there at stack position
    // 1.
    static inline const Position Square{101, 102, 7};
    static constexpr uint32_t FirstMonsterId = 0x40000001;
    static constexpr uint32_t SecondMonsterId = 0x40000002;

    // Block-framed sessions run encrypted: the server holds the private half of a fresh key.
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        // Items are registered with Lua, so actions that pass an item can reach the recorded
        // events.
        g_lua.registerClass<Item, Thing>();
        // Each of these events is recorded with its arguments; the attack and follow changes get
        // the handlers below instead.
        recordGameEvents({"onUse", "onUseWith", "onCancelAttackAndFollow", "onFightModeChange", "onChaseModeChange",
                          "onSafeFightChange", "onPVPModeChange"});
        // The target changes record which of the two is set.
        g_lua.loadBuffer(R"(
            local function set(creature) return creature and 'creature' or 'nil' end
            for _, name in ipairs({'onAttackingCreatureChange', 'onFollowingCreatureChange'}) do
                g_game[name] = function(new, old) table.insert(events, name .. ' ' .. set(new) .. ' ' .. set(old)) end
            end)",
                         "=targets");
        g_lua.safeCall(0, 0);
    }

    void TearDown() override
    {
        // The session ends before the base teardown, while the server and the map still exist.
        endSession();
        WorldRecordsTest::TearDown();
    }

    // Logs in at the version (client and protocol) with the features and starts the game with a record
    // above the login range; the fight modes the start sends are read.
    void startGame(uint16_t version, std::initializer_list<Vtr::GameFeature> features = {})
    {
        g_game.setClientVersion(version);
        // Client and protocol version are the same value in every test.
        g_game.setProtocolVersion(version);
        if (version >= BlockFramingVersion) {
            g_game.enableFeature(ChecksumFeature);
            g_game.enableFeature(LoginEncryptionFeature);
        }
        for (const Vtr::GameFeature feature : features)
            g_game.enableFeature(feature);
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        // acceptLogin returns the login packet the server read; an empty result means none
        // arrived.
        ASSERT_FALSE(m_server.acceptLogin().empty()) << "no login packet";
        // The first message of a block-framed session starts with a byte that is skipped.
        serverSends(version >= BlockFramingVersion ? std::string("\x00\x9A", 2) : std::string("\x9A"));
        // Pumps until the game record above has made the client online.
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The first body the client sends after the start begins with 0xA0, the byte the combat
        // mode tests expect. Reading it here keeps it out of later sentUntilMarker results.
        ASSERT_EQ(receiveBody().substr(0, 1), "\xA0");
        // Events raised while logging in and starting are discarded.
        clearEvents();
    }

    std::string receiveBody() { return m_server.receiveBody(); }
    void serverSends(const std::string& body) { m_server.send(body); }
    std::vector<std::string> sentUntilMarker() { return m_server.sentUntilMarker(); }

    // Splits the newline-joined events back into lines; "a\nb" gives {"a","b"}. An empty events
    // table gives an empty text and so an empty vector. When no newline is left, find returns
    // npos, substr takes the rest, and start jumps to the end.
    static std::vector<std::string> events()
    {
        g_lua.evaluateExpression("table.concat(events, '\\n')");
        const auto text = luavalue_pop<std::string>();
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    static void clearEvents()
    {
        g_lua.loadBuffer("events = {}", "=test");
        g_lua.safeCall(0, 0);
    }

    static ItemPtr itemOnMap(uint16_t id, const Position& at)
    {
        const ItemPtr item = Item::create(id);
        // Adds the new item to the shared map at the given position; the tests read its stack
        // position from the messages sent.
        g_map.addThing(item, at, -1);
        return item;
    }

    // A ground and a common item on Square: the common item has stack position 1.
    static ItemPtr commonOnSquare()
    {
        itemOnMap(Ground, Square);
        return itemOnMap(Common, Square);
    }

    // One loopback server per test; startGame logs into its port.
    LoopbackGameServer m_server;
};

// Without a session every action sends nothing, records no event and leaves the targets unset and
// the fight mode balanced.
TEST_F(GameActionsTest, OfflineEveryActionIsQuiet)
{
    const ItemPtr item = commonOnSquare();
    const CreaturePtr monster = knownCreature(FirstMonsterId, Center);
    g_game.look(item, false);
    g_game.move(item, Center, 1);
    g_game.use(item);
    g_game.attack(monster);
    g_game.follow(monster);
    g_game.cancelAttackAndFollow();
    g_game.setFightMode(Vtr::FightOffensive);
    g_game.sendQuickLoot(0, item);

    EXPECT_EQ(g_game.getAttackingCreature(), nullptr);
    EXPECT_EQ(g_game.getFollowingCreature(), nullptr);
    EXPECT_EQ(g_game.getFightMode(), Vtr::FightBalanced);
    EXPECT_THAT(events(), testing::IsEmpty());
}

// Thirteen calls send nine messages. useInventoryItem(0), useInventoryItem(LastRecordItem + 1),
// rotate(nullptr) and useWith(item, nullptr) send nothing.
TEST_F(GameActionsTest, ThingActionsSendPositionIdAndStackPosition)
{
    startGame(1098);
    const ItemPtr item = commonOnSquare();
    const CreaturePtr monster = knownCreature(FirstMonsterId, Center);
    const std::string square = pos(Square).data();

    g_game.rotate(item);
    g_game.wrap(item);
    g_game.look(item, true);
    g_game.look(monster, false);
    g_game.useWith(item, monster);
    g_game.useWith(item, item);
    g_game.useInventoryItem(Common);
    g_game.useInventoryItem(0);
    g_game.useInventoryItem(LastRecordItem + 1);
    g_game.useInventoryItemWith(Stackable, item);
    g_game.useInventoryItemWith(Stackable, monster);
    g_game.rotate(nullptr);
    g_game.useWith(item, nullptr);

    // Inventory items go out at x 0xFFFF with zeros after it, and with stack position 0.
    const std::string inventory = pos(Position(0xFFFF, 0, 0)).data();
    // A creature is looked at through its square: its position followed by u16 99 and stack byte
    // 0.
    const std::string monsterAt = pos(Center).data() + Bytes().u16(99).u8(0).data();
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre("\x85" + square + Bytes().u16(Common).u8(1).data(),
                            "\x8B" + square + Bytes().u16(Common).u8(1).data(),
                            "\x8C" + square + Bytes().u16(Common).u8(1).data(), "\x8C" + monsterAt,
                            "\x84" + square + Bytes().u16(Common).u8(1).u32(FirstMonsterId).data(),
                            "\x83" + square + Bytes().u16(Common).u8(1).data() + square +
                                Bytes().u16(Common).u8(1).data(),
                            "\x82" + inventory + Bytes().u16(Common).u8(0).u8(0).data(),
                            "\x83" + inventory + Bytes().u16(Stackable).u8(0).data() + square +
                                Bytes().u16(Common).u8(1).data(),
                            "\x84" + inventory + Bytes().u16(Stackable).u8(0).u32(FirstMonsterId).data()));
    // Only the use calls raise events: four onUseWith and one onUse, in the order they were sent.
    EXPECT_THAT(events(), ElementsAre(HasSubstr("onUseWith table: "), HasSubstr("onUseWith table: "),
                                      HasSubstr("onUse table: "), HasSubstr("onUseWith table: "),
                                      HasSubstr("onUseWith table: ")));
}

TEST_F(GameActionsTest, BelowVersion780AnInventoryItemIsUsedFromWhereItIsCarried)
{
    // Needed because processOpenContainer passes a container to Lua.
    g_lua.registerClass<class Container>();
    for (const uint16_t version : {760, 780}) {
        SCOPED_TRACE(version);
        startGame(version);
        const ItemPtr target = commonOnSquare();
        // Slot 0 is not searched; slot 3 holds the stackable item, container 0 the common one at slot 1.
        g_game.processInventoryChange(0, Item::create(Common));
        g_game.processInventoryChange(3, Item::create(Stackable));
        g_game.processOpenContainer(0, Item::create(Common), "bag", 8, false,
                                    {Item::create(Stackable), Item::create(Common)}, true, false, 2, 0);

        g_game.useInventoryItemWith(Stackable, target);
        g_game.useInventoryItemWith(Common, target);
        g_game.useInventoryItemWith(Ground, target);

        const std::string toTarget = pos(Square).data() + Bytes().u16(Common).u8(1).data();
        const std::string inventory = pos(Position(0xFFFF, 0, 0)).data();
        // At 760 the stackable item goes out from slot 3 as (0xFFFF, 3, 0). The common item goes
        // out from open container 0 as (0xFFFF, 0x40, 1) with stack position 1. Ground is found
        // nowhere and uses the inventory marker. At 780 all three use the marker with stack 0.
        if (version < 780)
            EXPECT_THAT(sentUntilMarker(),
                        ElementsAre("\x83" + pos(Position(0xFFFF, 3, 0)).data() + Bytes().u16(Stackable).u8(0).data() +
                                        toTarget,
                                    "\x83" + pos(Position(0xFFFF, 0x40, 1)).data() + Bytes().u16(Common).u8(1).data() +
                                        toTarget,
                                    "\x83" + inventory + Bytes().u16(Ground).u8(0).data() + toTarget));
        else
            EXPECT_THAT(sentUntilMarker(),
                        ElementsAre("\x83" + inventory + Bytes().u16(Stackable).u8(0).data() + toTarget,
                                    "\x83" + inventory + Bytes().u16(Common).u8(0).data() + toTarget,
                                    "\x83" + inventory + Bytes().u16(Ground).u8(0).data() + toTarget));
        // The session, the game state, the server's client and the map are all cleared, so the
        // next version starts offline on an empty map.
        g_game.processDisconnect();
        g_game.resetGameStates();
        m_server.raw().closeClient();
        g_map.clean();
    }
}

TEST_F(GameActionsTest, LookAtACreatureFromTheBattleListByIdFrom961)
{
    for (const uint16_t version : {960, 961}) {
        SCOPED_TRACE(version);
        startGame(version);
        const CreaturePtr monster = knownCreature(FirstMonsterId, Center);
        g_game.look(monster, true);
        // 960 looks at the creature by position like a map thing; 961 sends 0x8D with only the
        // creature id.
        const std::string expected = version == 960 ? "\x8C" + pos(Center).data() + Bytes().u16(99).u8(0).data()
                                                    : "\x8D" + Bytes().u32(FirstMonsterId).data();
        EXPECT_THAT(sentUntilMarker(), ElementsAre(expected));
        g_game.processDisconnect();
        m_server.raw().closeClient();
        g_map.clean();
    }
}

TEST_F(GameActionsTest, MoveSendsAtLeastOneAndTheCountWidthFollowsFeature104)
{
    startGame(1098);
    const ItemPtr item = commonOnSquare();
    const std::string from = "\x78" + pos(Square).data() + Bytes().u16(Common).u8(1).data();
    const std::string to = pos(Center).data();

    // Count 0 is sent as 1.
    g_game.move(item, Center, 0);
    g_game.move(item, Center, 7);
    // Moving to the item's own square sends nothing, and so does moveToParentContainer with count
    // 0; only the count 2 call below sends.
    g_game.move(item, Square, 7);
    g_game.moveToParentContainer(item, 0);
    g_game.moveToParentContainer(item, 2);
    g_game.enableFeature(104);
    // With feature 104 the count is a u16: -3 is sent as 1, and 300 fits where a byte could not
    // hold it.
    g_game.move(item, Center, -3);
    g_game.move(item, Center, 300);
    EXPECT_THAT(sentUntilMarker(), ElementsAre(from + to + "\x01", from + to + "\x07",
                                               from + pos(Position(101, 102, 254)).data() + "\x02",
                                               from + to + Bytes().u16(1).data(), from + to + Bytes().u16(300).data()));
}

TEST_F(GameActionsTest, UseOfAThingWithoutPositionGoesOutAtTheInventoryMarker)
{
    startGame(1098);
    const ItemPtr loose = Item::create(Common);
    // An item with an inventory position goes out at that position with stack 0. An item with no
    // position goes out at the marker with stack byte 0xFF. nullptr sends nothing.
    loose->setPosition(Position(0xFFFF, 3, 0));
    g_game.use(loose);
    g_game.use(Item::create(Stackable));
    g_game.use(nullptr);

    const std::string inventory = pos(Position(0xFFFF, 0, 0)).data();
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre("\x82" + pos(Position(0xFFFF, 3, 0)).data() + Bytes().u16(Common).u8(0).u8(0).data(),
                            "\x82" + inventory + Bytes().u16(Stackable).u8(0xFF).u8(0).data()));
    EXPECT_THAT(events(),
                ElementsAre(MatchesRegex("onUse table: .* 104 0 0"), MatchesRegex("onUse table: .* 101 255 0")));
}

TEST_F(GameActionsTest, AttackingTwiceCancelsTheAttack)
{
    // Feature 32 adds the sequence u32 to attack and follow messages.
    startGame(1098, {32});
    const CreaturePtr monster = knownCreature(FirstMonsterId, Center);
    g_game.attack(monster);
    EXPECT_TRUE(g_game.isAttacking());
    g_game.attack(monster);
    // A second attack on the current target toggles the attack off and sends a cancel.
    EXPECT_FALSE(g_game.isAttacking());
    EXPECT_EQ(g_game.getAttackingCreature(), nullptr);
    // From 963 a cancel sends the last target's id as the sequence.
    const std::string attack = Bytes().u8(0xA1).u32(FirstMonsterId).u32(FirstMonsterId).data();
    const std::string cancel = Bytes().u8(0xA1).u32(0).u32(FirstMonsterId).data();
    EXPECT_THAT(sentUntilMarker(), ElementsAre(attack, cancel));
    EXPECT_THAT(events(),
                ElementsAre("onAttackingCreatureChange creature nil", "onAttackingCreatureChange nil creature"));
}

// Below 963 the sequence counts up with every attack or follow message, from 1 to 5.
TEST_F(GameActionsTest, AttackingWhileFollowingCancelsTheFollowAndTheSequenceCountsBelow963)
{
    startGame(960, {32});
    const CreaturePtr first = knownCreature(FirstMonsterId, Center);
    const CreaturePtr second = knownCreature(SecondMonsterId, Square);
    g_game.follow(first);
    // Sends a follow cancel (sequence 2) before the attack (sequence 3).
    g_game.attack(second);
    EXPECT_EQ(g_game.getFollowingCreature(), nullptr);
    EXPECT_EQ(g_game.getAttackingCreature(), second);
    // Following the attacked creature ends the attack first.
    g_game.follow(second);
    EXPECT_EQ(g_game.getAttackingCreature(), nullptr);
    // The local player is never a target.
    g_game.attack(g_game.getLocalPlayer());

    EXPECT_THAT(sentUntilMarker(),
                ElementsAre(Bytes().u8(0xA2).u32(FirstMonsterId).u32(1).data(), Bytes().u8(0xA2).u32(0).u32(2).data(),
                            Bytes().u8(0xA1).u32(SecondMonsterId).u32(3).data(),
                            Bytes().u8(0xA1).u32(0).u32(4).data(),
                            Bytes().u8(0xA2).u32(SecondMonsterId).u32(5).data()));
    EXPECT_EQ(g_game.getAttackSequence(), 5u);
}

TEST_F(GameActionsTest, CancelAttackAndFollowClearsBothAndStopsTheAutoWalk)
{
    startGame(1098);
    const CreaturePtr first = knownCreature(FirstMonsterId, Center);
    g_game.follow(first);
    clearEvents();
    g_game.cancelAttackAndFollow();
    EXPECT_FALSE(g_game.isFollowing());
    // The follow message has no sequence without feature 32. The cancel itself sends only 0xBE and
    // raises the follow change before onCancelAttackAndFollow.
    EXPECT_THAT(sentUntilMarker(), ElementsAre(Bytes().u8(0xA2).u32(FirstMonsterId).data(), "\xBE"));
    EXPECT_THAT(events(), ElementsAre("onFollowingCreatureChange nil creature", "onCancelAttackAndFollow"));
}

// Without feature 32, cancels are an id of 0 with no sequence.
TEST_F(GameActionsTest, ATargetThatLeavesTheMapIsNoLongerAttackedOrFollowed)
{
    startGame(1098);
    const CreaturePtr first = knownCreature(FirstMonsterId, Center);
    const CreaturePtr second = knownCreature(SecondMonsterId, Square);
    g_game.attack(first);
    g_map.removeThing(first);
    // Until the posted disappearance runs the target is still attacked.
    EXPECT_TRUE(g_game.isAttacking());
    // Runs the posted disappearance, which clears the target and sends the cancel.
    g_dispatcher.poll();
    EXPECT_EQ(g_game.getAttackingCreature(), nullptr);

    g_game.follow(second);
    g_map.removeThing(second);
    g_dispatcher.poll();
    EXPECT_EQ(g_game.getFollowingCreature(), nullptr);
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre(Bytes().u8(0xA1).u32(FirstMonsterId).data(), Bytes().u8(0xA1).u32(0).data(),
                            Bytes().u8(0xA2).u32(SecondMonsterId).data(), Bytes().u8(0xA2).u32(0).data()));
}

TEST_F(GameActionsTest, TheServerCancelsTheAttackWithItsSequenceOrZero)
{
    startGame(1098, {32});
    const CreaturePtr monster = knownCreature(FirstMonsterId, Center);
    g_game.attack(monster);
    // 12345 matches neither the sequence nor 0, so the attack continues. The next record carries
    // the sequence (the target's id from 963 up) and ends it.
    serverSends(Bytes().u8(0xA3).u32(12345).data());
    serverSends(Bytes().u8(0xA3).u32(FirstMonsterId).data());
    ASSERT_TRUE(pumpUntil([] { return !g_game.isAttacking(); }));
    g_game.attack(monster);
    // 0 ends any attack whatever the sequence; each server cancel also makes the client send its
    // own cancel.
    serverSends(Bytes().u8(0xA3).u32(0).data());
    ASSERT_TRUE(pumpUntil([] { return !g_game.isAttacking(); }));
    const std::string attack = Bytes().u8(0xA1).u32(FirstMonsterId).u32(FirstMonsterId).data();
    const std::string cancel = Bytes().u8(0xA1).u32(0).u32(FirstMonsterId).data();
    EXPECT_THAT(sentUntilMarker(), ElementsAre(attack, cancel, attack, cancel));
}

TEST_F(GameActionsTest, CombatModesSendAllFourWhenOneChanges)
{
    startGame(1098);
    // The second identical call sends nothing, as does the PvP change without feature 50, so eight
    // calls send six messages.
    g_game.setFightMode(Vtr::FightOffensive);
    g_game.setFightMode(Vtr::FightOffensive);
    g_game.setChaseMode(Vtr::ChaseOpponent);
    g_game.setSafeFight(false);
    g_game.setSafeFight(true);
    // Without feature 50 the PvP mode stays.
    g_game.setPVPMode(Vtr::YellowHand);
    EXPECT_EQ(g_game.getPVPMode(), Vtr::WhiteDove);
    g_game.enableFeature(50);
    g_game.setPVPMode(Vtr::YellowHand);
    g_game.enableFeature(136);
    g_game.setFightMode(Vtr::FightDefensive);
    // Literals with a zero byte need an explicit length, because a char array ends at its first
    // NUL. With feature 50 a PvP byte is appended. With 136 the fight byte is left out, yet
    // onFightModeChange 3 is still raised.
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre(std::string("\xA0\x01\x00\x01", 4), "\xA0\x01\x01\x01", std::string("\xA0\x01\x01\x00", 4),
                            "\xA0\x01\x01\x01", "\xA0\x01\x01\x01\x02", "\xA0\x01\x01\x02"));
    EXPECT_THAT(events(), ElementsAre("onFightModeChange 1", "onChaseModeChange 1", "onSafeFightChange false",
                                      "onSafeFightChange true", "onPVPModeChange 2", "onFightModeChange 3"));
}

TEST_F(GameActionsTest, PlayerModesRecordRaisesAllFourEvents)
{
    // Fight, chase, safe fight, then the PvP mode with feature 50.
    feed(Bytes().u8(0xA7).u8(1).u8(1).u8(0));
    EXPECT_EQ(g_game.getFightMode(), Vtr::FightOffensive);
    EXPECT_EQ(g_game.getChaseMode(), Vtr::ChaseOpponent);
    EXPECT_FALSE(g_game.isSafeFight());
    EXPECT_EQ(g_game.getPVPMode(), Vtr::WhiteDove);
    g_game.enableFeature(50);
    feed(Bytes().u8(0xA7).u8(1).u8(1).u8(0).u8(3));
    EXPECT_EQ(g_game.getPVPMode(), Vtr::RedFist);
    // With feature 136 no fight mode: it keeps its value.
    g_game.enableFeature(136);
    // With 136 the bytes are chase 0, safe fight 1 and PvP 2. onFightModeChange is still raised,
    // with the kept value 1.
    feed(Bytes().u8(0xA7).u8(0).u8(1).u8(2));
    EXPECT_EQ(g_game.getFightMode(), Vtr::FightOffensive);
    EXPECT_EQ(g_game.getChaseMode(), Vtr::DontChase);
    EXPECT_TRUE(g_game.isSafeFight());
    EXPECT_EQ(g_game.getPVPMode(), Vtr::YellowHand);
    EXPECT_THAT(events(), ElementsAre("onFightModeChange 1", "onChaseModeChange 1", "onSafeFightChange false",
                                      "onPVPModeChange 0", "onFightModeChange 1", "onChaseModeChange 1",
                                      "onSafeFightChange false", "onPVPModeChange 3", "onFightModeChange 1",
                                      "onChaseModeChange 0", "onSafeFightChange true", "onPVPModeChange 2"));
}

TEST_F(GameActionsTest, EquipByTierWithFeature86ForClassifiedItemsElseByCount)
{
    startGame(1098);
    const ItemPtr stack = Item::create(Stackable);
    stack->setCount(25);
    g_game.equipItem(stack);
    // Without 104 the count is a byte; from 104 on it is a u16.
    g_game.equipItemId(Common, 3);
    g_game.enableFeature(104);
    g_game.equipItem(stack);
    // No hand-made type has a classification: feature 86 changes nothing here.
    g_game.enableFeature(86);
    g_game.equipItemId(Common, 3);
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre(Bytes().u8(0x77).u16(Stackable).u8(25).data(), Bytes().u8(0x77).u16(Common).u8(3).data(),
                            Bytes().u8(0x77).u16(Stackable).u16(25).data(),
                            Bytes().u8(0x77).u16(Common).u16(3).data()));
}

TEST_F(GameActionsTest, QuickLootAndStashMessages)
{
    startGame(1098);
    const ItemPtr item = commonOnSquare();
    const std::string square = pos(Square).data();
    const std::string origin = pos(Position(0, 0, 0)).data();

    // Variant 1 sends the item's square, id and stack position. An item with no position sends the
    // origin with stack 0xFF, and nullptr sends the origin with id 0 and stack 0. Variant 2 sends
    // only the item's square.
    g_game.sendQuickLoot(1, item);
    g_game.sendQuickLoot(1, Item::create(Stackable));
    g_game.sendQuickLoot(1, nullptr);
    g_game.sendQuickLoot(2, item);
    // Each action writes a different subset of its arguments after the action byte: 7 writes none,
    // and 0 writes all of them but the final flag.
    g_game.openContainerQuickLoot(7, 9, Square, Common, 1, true);
    g_game.openContainerQuickLoot(0, 9, Square, Common, 1, true);
    g_game.openContainerQuickLoot(3, 9, Square, Common, 1, true);
    g_game.openContainerQuickLoot(5, 9, Square, Common, 1, true);
    // Stowing with the last argument 0 appends the count as a u32; with 1 no count is sent. The
    // withdraw count 70000 shows a u32 as well.
    g_game.stashStowItem(Square, Common, 40, 1, 0);
    g_game.stashStowItem(Square, Common, 40, 1, 1);
    g_game.stashWithdraw(Common, 70000, 4);

    EXPECT_THAT(sentUntilMarker(),
                ElementsAre("\x8F" + square + Bytes().u16(Common).u8(1).data(),
                            "\x8F" + origin + Bytes().u16(Stackable).u8(0xFF).data(),
                            "\x8F" + origin + Bytes().u16(0).u8(0).data(), "\x8F" + square,
                            std::string("\x90\x07"),
                            std::string("\x90\x00\x09", 3) + square + Bytes().u16(Common).u8(1).data(),
                            std::string("\x90\x03\x01"), std::string("\x90\x05\x09"),
                            std::string("\x28\x00", 2) + square + Bytes().u16(Common).u8(1).u32(40).data(),
                            "\x28\x01" + square + Bytes().u16(Common).u8(1).data(),
                            Bytes().u8(0x28).u8(3).u16(Common).u32(70000).u8(4).data()));
}

TEST_F(GameActionsTest, QuickLootVariantIsWrittenFrom1332)
{
    // 1412 is block-framed, so startGame also enables the checksum and encryption features.
    startGame(1412);
    g_game.sendQuickLoot(2, nullptr);
    g_game.sendQuickLoot(0, nullptr);
    const std::string origin = pos(Position(0, 0, 0)).data();
    // From 1332 the variant byte follows 0x8F. Variant 2 then sends only the origin, and variant 0
    // adds id 0 and stack 0.
    EXPECT_THAT(sentUntilMarker(), ElementsAre("\x8F\x02" + origin, std::string("\x8F\x00", 2) + origin +
                                                                        Bytes().u16(0).u8(0).data()));
}

TEST_F(GameActionsTest, QuickLootListSendsTheIdsItHoldsAndWarnsOfAnotherCount)
{
    startGame(1098);
    // Sends a u16 count and then the ids. The count argument is ignored in favour of the list's
    // size: 5 with one id sends 1 and logs a warning.
    g_game.requestQuickLootBlackWhiteList(1, 2, {100, 101});
    g_game.requestQuickLootBlackWhiteList(0, 5, {102});
    EXPECT_THAT(sentUntilMarker(),
                ElementsAre(Bytes().u8(0x91).u8(1).u16(2).u16(100).u16(101).data(),
                            Bytes().u8(0x91).u8(0).u16(1).u16(102).data()));
    EXPECT_EQ(loggedCount("requestQuickLootBlackWhiteList: count 5 differs from the list's 1 ids; sending 1"), 1);
    // Exactly one log line names the request, so the first call, whose count matches, logs
    // nothing.
    EXPECT_EQ(loggedCount("requestQuickLootBlackWhiteList"), 1);
}

// The simple actions at an old and a new protocol: feature-gated ones send nothing without their feature.
class GameActionsAtVersionTest : public GameActionsTest, public testing::WithParamInterface<uint16_t>
{
};

// Before the features, only one of the two offline-training calls and the teleport send.
// browseField, seekInContainer and changeMapAwareRange send nothing until their features are on.
// Feature 113 appends a zero byte to the seek. Without feature 32 the cancels carry no sequence.
TEST_P(GameActionsAtVersionTest, SimpleActionsFollowTheirFeatures)
{
    startGame(GetParam());
    const std::string square = pos(Square).data();
    g_game.browseField(Square);
    g_game.seekInContainer(2, 40);
    g_game.changeMapAwareRange(10, 8);
    g_game.sendStartOfflineTraining(7);
    g_game.sendStartOfflineTraining(6);
    g_game.sendGmTeleport(Square);
    g_game.enableFeature(58);
    g_game.enableFeature(40);
    g_game.enableFeature(30);
    g_game.browseField(Square);
    g_game.seekInContainer(2, 40);
    g_game.enableFeature(113);
    g_game.seekInContainer(2, 40);
    g_game.changeMapAwareRange(10, 8);
    g_game.cancelAttack();
    g_game.cancelFollow();

    EXPECT_THAT(sentUntilMarker(),
                ElementsAre("\x74\x06", "\x73" + square, "\xCB" + square, Bytes().u8(0xCC).u8(2).u16(40).data(),
                            Bytes().u8(0xCC).u8(2).u16(40).u8(0).data(), "\x33\x0A\x08",
                            Bytes().u8(0xA1).u32(0).data(), Bytes().u8(0xA2).u32(0).data()));
}

// 1098 is below BlockFramingVersion and 1412 is above it, so the same actions are checked with and
// without block framing.
INSTANTIATE_TEST_SUITE_P(Versions, GameActionsAtVersionTest, testing::Values(1098, 1412));
