// The session's own records fed through the dispatcher: the login answer at several versions and feature
// sets, the pending state, entering the game, the bug-report flag, death, extended opcodes and the player's
// helpers. A trailing feature record shows that each record read exactly its fields.
#include "dispatcher_fixture.h"
#include "session_lua.h"

#include "client/map/creature.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "core/resource_manager.h"

namespace {

// Each int holds one byte of the record; the masks in the helpers below keep every value they add
// within 0..255.
void append(std::vector<int>& bytes, std::initializer_list<int> more) { bytes.insert(bytes.end(), more); }

// Little-endian, low byte first: 40 becomes {0x28, 0x00} and 25 becomes {0x19, 0x00}.
void appendU16(std::vector<int>& bytes, int value) { append(bytes, {value & 0xFF, (value >> 8) & 0xFF}); }

void appendU32(std::vector<int>& bytes, uint32_t value)
{
    // The lowest byte goes first, so 0x10000001 is written as 01 00 00 10.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<int>((value >> shift) & 0xFF));
}

void appendString(std::vector<int>& bytes, const std::string& text)
{
    // A length-prefixed string: a u16 byte count, then the raw characters, so "hello" is 05 00
    // followed by five bytes.
    appendU16(bytes, static_cast<int>(text.size()));
    // Casting to uint8_t first keeps characters above 0x7F from turning into negative ints.
    for (const char c : text)
        bytes.push_back(static_cast<uint8_t>(c));
}

// The wire's decimal: a precision byte and the scaled value offset by 0x7FFFFFFF.
void appendDouble(std::vector<int>& bytes, int precision, int32_t scaled)
{
    bytes.push_back(precision);
    // The addition wraps modulo 2^32, so negative values work too: -4795 becomes 0x7FFFFFFF -
    // 4795. With precision 2, 85736 reads back as 857.36, which the login test checks.
    appendU32(bytes, static_cast<uint32_t>(scaled) + 0x7FFFFFFFu);
}

} // namespace

// Runs each test over the dispatcher fixture and collects the listed game events into the Lua list
// `events`.
class SessionRecordsTest : public DispatcherTest
{
protected:
    void SetUp() override
    {
        DispatcherTest::SetUp();
        // Only these event names land in `events`, so the expected strings below list nothing
        // else.
        recordGameEvents({"onLogin", "onStoreInit", "onPendingGame", "onEnterGame", "onGameStart", "onDeath",
                          "onPingBack", "onPlayerHelpersUpdate", "onGameEnd", "onConnectionFailing"});
    }

    // g_game is shared by every test, so the login state and the speed formula set by a login
    // answer are put back to zeros here.
    void TearDown() override
    {
        g_game.resetGameStates();
        g_game.setSpeedFormula(0, 0, 0);
        DispatcherTest::TearDown();
    }

    // Feeds the record followed by a feature switch and checks that the switch was read.
    void feedRecord(std::vector<int> bytes)
    {
        // The switch record is only read as a record when the record before it consumed exactly
        // its own bytes. Otherwise its bytes are taken as that record's fields, or the message
        // fails before reaching them.
        append(bytes, {0x43, 0x01, 0x00, 0x0B, 0x01});
        // Clearing feature 11 first proves that this feed set it, not an earlier one.
        g_game.disableFeature(11);
        feed(bytes);
        EXPECT_TRUE(g_game.getFeature(11)) << "the record did not read exactly its fields";
    }

    // Joined with ", ", so an empty list yields "".
    std::string events() { return evaluate("table.concat(events, ', ')"); }
    // Lets each case or step compare only the events it caused itself.
    void clearEvents() { runLua("events = {}"); }
};

TEST_F(SessionRecordsTest, LoginAnswerReadsItsFieldsByVersionAndFeatures)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Vtr::GameFeature> features;
        // For example, {1, 9, 9} at 1058 is the bug flag followed by two bytes that are read and
        // checked only by position.
        std::vector<int> fields; // after the player id and the server beat
        bool canReportBugs;
        const char* events;
    };
    // Three wire decimals: 2/85736 is 857.36, 3/261290 is 261.29 and 2/-4795 is -47.95. They are
    // followed by a bug flag of 1, which is why this case expects canReportBugs true.
    std::vector<int> speedLaw;
    appendDouble(speedLaw, 2, 85736);
    appendDouble(speedLaw, 3, 261290);
    appendDouble(speedLaw, 2, -4795);
    speedLaw.push_back(1);
    // The bug flag 1 and the two bytes read from 1058, then the store's URL string and the u16 25
    // that onStoreInit reports.
    std::vector<int> store{1, 9, 9};
    appendString(store, "https://store.example/");
    appendU16(store, 25);
    const std::vector<Case> cases{
        {"1053: the bug flag only", 1053, {}, {1}, true, "onLogin"},
        {"1057: one byte after the flag", 1057, {}, {0, 9}, false, "onLogin"},
        {"1058: two bytes after the flag", 1058, {}, {1, 9, 9}, true, "onLogin"},
        {"111: no bug flag", 1058, {111}, {9, 9}, false, "onLogin"},
        {"36: the speed law", 1053, {36}, speedLaw, true, "onLogin"},
        {"73: the store", 1058, {73}, store, true, "onStoreInit https://store.example/ 25, onLogin"},
        {"1281: exiva options and 92", 1281, {92}, {1, 9, 9, 1, 9}, true, "onLogin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientVersionGuard version(c.version);
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        // Keeps the trailing record from starting the game.
        g_game.enableFeature(35);
        clearEvents();
        // Opcode 0x17, player id 0x10000001 and the server beat 40 that getServerBeat returns.
        std::vector<int> bytes{0x17};
        appendU32(bytes, 0x10000001);
        appendU16(bytes, 40);
        bytes.insert(bytes.end(), c.fields.begin(), c.fields.end());
        feedRecord(bytes);
        EXPECT_EQ(g_game.getServerBeat(), 40);
        EXPECT_EQ(g_game.canReportBugs(), c.canReportBugs);
        // Exiva options follow only the version, so only the 1281 case expects them.
        EXPECT_EQ(g_game.canExivaOptions(), c.version >= 1281);
        EXPECT_EQ(events(), c.events);
        // Returns the game offline so that the next case's login starts fresh.
        g_game.resetGameStates();
    }
    // Only the feature 36 case sets the formula; the test expects it to outlive resetGameStates,
    // so it is checked once, after the loop.
    EXPECT_DOUBLE_EQ(g_game.getSpeedFormulaA(), 857.36);
    EXPECT_DOUBLE_EQ(g_game.getSpeedFormulaB(), 261.29);
    EXPECT_DOUBLE_EQ(g_game.getSpeedFormulaC(), -47.95);
}

TEST_F(SessionRecordsTest, OpcodeTenIsTheLoginAnswerWithoutFeature35AndThePendingStateWithIt)
{
    // Without feature 35, 0x0A carries a u32 player id and further fields, like the login answer.
    std::vector<int> login{0x0A};
    appendU32(login, 7);
    append(login, {0x32, 0x00, 0x00, 0x00, 0x00});
    feedRecord(login);
    // Without feature 35, the trailing switch record also starts the game.
    EXPECT_EQ(events(), "onLogin, onGameStart");

    clearEvents();
    g_game.enableFeature(35);
    // With feature 35 the opcode carries no fields at all.
    feedRecord({0x0A});
    EXPECT_EQ(events(), "onPendingGame");
}

TEST_F(SessionRecordsTest, EnterGameStartsTheGameOnce)
{
    g_game.enableFeature(35);
    // The first 0x0F enters and starts the game; the second only reports onEnterGame again.
    feedRecord({0x0F, 0x0F});
    EXPECT_EQ(events(), "onEnterGame, onGameStart, onEnterGame");
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_TRUE(m_protocol->isGameInitialized());
}

TEST_F(SessionRecordsTest, BugReportFlag)
{
    // Any non-zero byte counts as true, here 5.
    feedRecord({0x1A, 0x05});
    EXPECT_TRUE(g_game.canReportBugs());
    feedRecord({0x1A, 0x00});
    EXPECT_FALSE(g_game.canReportBugs());
}

// The event reads "onDeath <type> <penalty>", with type 0 and penalty 100 when a field is absent.
TEST_F(SessionRecordsTest, DeathReadsTypeAndPenaltyByFeatures)
{
    struct Case
    {
        const char* name;
        uint16_t version;
        std::vector<Vtr::GameFeature> features;
        std::vector<int> fields;
        const char* event;
    };
    const std::vector<Case> cases{
        {"no fields", 1098, {}, {}, "onDeath 0 100"},
        {"4: a penalty", 1098, {4}, {30}, "onDeath 0 30"},
        {"70 and 4, type 1: no penalty", 1098, {4, 70}, {1}, "onDeath 1 100"},
        {"70 and 4, type 0: a penalty", 1098, {4, 70}, {0, 50}, "onDeath 0 50"},
        {"1281: a byte more", 1281, {70}, {2, 9}, "onDeath 2 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientVersionGuard version(c.version);
        for (const auto feature : c.features)
            g_game.enableFeature(feature);
        clearEvents();
        std::vector<int> bytes{0x28};
        bytes.insert(bytes.end(), c.fields.begin(), c.fields.end());
        feedRecord(bytes);
        EXPECT_TRUE(g_game.isDead());
        // The feature record after the death starts the game.
        EXPECT_EQ(events(), std::string(c.event) + ", onGameStart");
        // A fresh protocol and cleared features keep one case's initialized state and feature set
        // out of the next.
        g_game.resetGameStates();
        m_protocol = ProtocolGame::create();
        for (const auto feature : c.features)
            g_game.disableFeature(feature);
    }
}

TEST_F(SessionRecordsTest, ExtendedOpcodes)
{
    // The handler sits on the protocol's Lua table, so extended opcodes reach it only once they
    // are enabled.
    runLua("protocol.onExtendedOpcode = function(self, opcode, buffer) "
           "  table.insert(events, 'extended ' .. opcode .. ' ' .. buffer) end");
    // Opcode 0 enables them whatever its buffer says; the buffer reaches no script.
    std::vector<int> enable{0x32, 0x00};
    appendString(enable, "ignored");
    feedRecord(enable);
    EXPECT_TRUE(m_protocol->isExtendedOpcodesEnabled());

    std::vector<int> custom{0x32, 0x05};
    appendString(custom, "hello");
    feedRecord(custom);
    // Opcode 2 is a ping answer; with no ping sent it is an invalid one.
    feedRecord({0x32, 0x02, 0x00, 0x00});
    EXPECT_TRUE(logged("Got an invalid ping from server"));
    // onGameStart comes first because the first trailing switch record started the game; opcodes 0
    // and 2 add nothing.
    EXPECT_EQ(events(), "onGameStart, extended 5 hello");
}

TEST_F(SessionRecordsTest, PlayerHelpersOfAKnownCreatureOnly)
{
    // The helpers event passes a creature to Lua, so the resource path and the creature classes
    // are set up before it is sent.
    g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    const auto creature = Creature::create();
    creature->setId(0x10000002);
    g_map.addCreature(creature);

    // This id is not on the map, so the record is read whole and fires no event.
    std::vector<int> unknown{0x94};
    appendU32(unknown, 0x10000003);
    appendU16(unknown, 3);
    feedRecord(unknown);
    std::vector<int> known{0x94};
    appendU32(known, 0x10000002);
    appendU16(known, 300);
    feedRecord(known);
    EXPECT_EQ(events(), "onGameStart, onPlayerHelpersUpdate 300");

    // g_map and g_resources are globals, so the creature and the search path are removed for the
    // tests that follow.
    g_map.removeCreatureById(0x10000002);
    g_resources.removeSearchPath(m_dir.path().string());
    g_resources.terminate();
}

TEST_F(SessionRecordsTest, DisconnectEndsTheGameBeforeWithdrawingTheFailingReport)
{
    // 0x9A carries no fields; the trailing record only starts the game.
    feedRecord({0x9A});
    // The game holds no protocol of its own here, which counts as failing.
    g_game.checkConnection();
    // After the second check the game reports failing, and the events show a single
    // onConnectionFailing true.
    g_game.checkConnection();
    EXPECT_TRUE(g_game.isConnectionFailing());
    // The game ends before the failing report is withdrawn, as the event order checks.
    g_game.processDisconnect();
    EXPECT_EQ(events(), "onGameStart, onConnectionFailing true, onGameEnd, onConnectionFailing false");
    EXPECT_FALSE(g_game.isConnectionFailing());
    EXPECT_FALSE(g_game.isOnline());
}

TEST_F(SessionRecordsTest, DeathStopsTheLocalPlayersWalk)
{
    g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
    // The player's walk end tells its scripts.
    registerSessionClasses();
    const auto player = LocalPlayer::create();
    g_game.setLocalPlayer(player);
    // A one-square step east, so the player is walking when the death arrives.
    player->walk(Position(100, 100, 7), Position(101, 100, 7));
    ASSERT_TRUE(player->isWalking());
    // Death with no fields reports type 0 and penalty 100, as in the first death case.
    feedRecord({0x28});
    EXPECT_FALSE(player->isWalking());
    EXPECT_TRUE(g_game.isDead());
    EXPECT_EQ(events(), "onDeath 0 100, onGameStart");

    // The local player and the resource path would otherwise carry into later tests.
    g_game.resetGameStates();
    g_resources.removeSearchPath(m_dir.path().string());
    g_resources.terminate();
}
