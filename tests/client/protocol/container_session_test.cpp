// A container's life in a game session at client version 1412 against a scripted game server on
// 127.0.0.1: the server opens, overfills, updates, empties and closes it, and the scripts refresh, climb
// and close it through g_game. The container's Lua events are collected as lines in the Lua list `events`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "loopback_game_server.h"
#include "session_lua.h"

#include "client/map/container.h"
#include "client/map/item.h"
#include "client/map/world_lua_classes.h"
#include "client/things/bytes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/fresh_rsa_key.h"
#include "net/reference_framing.h"
#include "net/version_guard.h"
#include "support/temp_dir.h"

using testing::ElementsAre;

namespace {

// Feature numbers turned on in SetUp; TearDown turns off every feature below LastGameFeature, so
// neither stays on for later tests.
constexpr Vtr::GameFeature PaginationFeature = 40;
constexpr Vtr::GameFeature GameLoginPacketEncryption = 63;

// Ids 100 to 102 of the three item types loadDat writes in this order: Bag has the container
// attribute, Coins the stackable one and Sword none. Events print items by these ids, so
// "onAddItem 0 0 101" means coins entering slot 0 of container 0.
enum SessionItem : uint16_t
{
    Bag = 100,
    Coins,
    Sword,
};

// At 1412 without features: player id, server beat, the bug-report flag, the bytes of 1054 and 1058, and
// the exiva flag of 1281.
std::string loginAnswer()
{
    return std::string("\x17") + reference::u32(0x10000001) + reference::u16(50) + std::string(4, '\0');
}

} // namespace

// g_game, g_lua, g_things, g_resources and the dispatcher are process-wide, so SetUp configures
// them for one session and TearDown puts each back for the next test.
class ContainerSessionTest : public testing::Test
{
protected:
    // A session of 1412 sends its login block under RSA and then runs XTEA-encrypted.
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        // Saved so TearDown can return to it; the test runs inside the temporary directory.
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        g_dispatcher.init(1);
        g_resources.init(nullptr);
        // Makes the things.dat that loadDat writes into the temporary directory readable as
        // "/things".
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        registerSessionClasses();
        registerThingLuaClasses();
        // getId is bound on both Container and Thing because the Lua recorder calls it on the
        // container and on any item passed to a handler.
        g_lua.registerClass<Container>();
        g_lua.bindClassMemberFunction<Container>("getId", &Container::getId);
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        recordGameEvents({});
        // Each handler builds one line from its name, the container's id and every further
        // argument: userdata prints its getId and anything else prints through tostring. Because
        // select('#', ...) counts trailing nils, onOpen with no previous container gives "onOpen 0
        // nil", and onRemoveItem for the sword in slot 1 gives "onRemoveItem 0 1 102".
        runLua(R"(
            local function record(name)
                return function(container, ...)
                    local line = name .. ' ' .. container:getId()
                    local values = {...}
                    for i = 1, select('#', ...) do
                        local value = values[i]
                        line = line .. ' ' .. (type(value) == 'userdata' and value:getId() or tostring(value))
                    end
                    table.insert(events, line)
                end
            end
            for _, name in ipairs({'onOpen', 'onClose', 'onAddItem', 'onRemoveItem', 'onUpdateItem',
                                   'onSizeChange'}) do
                Container[name] = record(name)
            end)");
        // The dat is read under its own 860 guard, before the session's version 1412 and its
        // features are set.
        loadDat();
        g_game.setProtocolVersion(1412);
        g_game.enableFeature(PaginationFeature);
        g_game.enableFeature(GameLoginPacketEncryption);
        g_game.setWorldName("World");
    }

    // The game is disconnected and reset before the Lua state closes. Five poll rounds then give
    // the connection time to handle the disconnect before the server member is destroyed.
    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_lua.closeLuaState();
        // Every global setting made in SetUp is undone here, so the next test starts from version
        // 0, no world, no thing types and no features.
        g_game.setProtocolVersion(0);
        g_game.setWorldName("");
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
        std::filesystem::current_path(m_previousDir);
    }

    // The "=" prefix makes "test" the chunk name in Lua error messages. The call takes no
    // arguments and keeps no results.
    static void runLua(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    // Reads the Lua list in order and then empties it, so each call returns only the events since
    // the previous call. A bare call such as events() therefore just discards what came before.
    static std::vector<std::string> events()
    {
        std::vector<std::string> lines;
        g_lua.evaluateExpression("#events");
        const int count = luavalue_pop<int>();
        for (int i = 1; i <= count; ++i) {
            g_lua.evaluateExpression("events[" + std::to_string(i) + "]");
            lines.push_back(luavalue_pop<std::string>());
        }
        runLua("events = {}");
        return lines;
    }

    // Each test calls this before any record is sent. It fails fatally unless the server received
    // a login packet and the client went online.
    void startGame()
    {
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        ASSERT_FALSE(m_server.acceptLogin().empty()) << "no login packet";
        // From 1405 the first message starts with a byte the client skips.
        serverSends("\x14" + loginAnswer() + "\x0F");
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The fight modes the game start sends.
        ASSERT_EQ(receiveBody(), std::string("\xA0\x02\x00\x01", 4));
    }

    std::string receiveBody() { return m_server.receiveBody(); }
    void serverSends(const std::string& body) { m_server.send(body); }

    // Sends the records and waits until the client has read them (a marker record turns on feature 137).
    void serverSendsAndWait(const Bytes& records)
    {
        Bytes bytes = records;
        bytes.u8(0x43).u16(1).u8(137).u8(1);
        serverSends(bytes.data());
        ASSERT_TRUE(pumpUntil([] { return g_game.getFeature(137); }));
        // Turned off again so the next call's marker can be told apart from this one.
        g_game.disableFeature(137);
    }

    const ClientVersionGuard m_version{1412};
    TempDir m_dir;
    std::filesystem::path m_previousDir;
    // Declared last, so it is destroyed first, before the temporary directory and the version
    // guard.
    LoopbackGameServer m_server;

private:
    // Writes a dat with the highest item id 102 and three zero counts after it, then one entry
    // each for Bag, Coins and Sword in id order.
    void loadDat()
    {
        const ClientVersionGuard datVersion(860);
        Bytes dat;
        dat.u32(0x00120034).u16(Sword).u16(0).u16(0).u16(0);
        plainEntry(dat, Bytes().u8(ThingAttrContainer));
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        plainEntry(dat, Bytes());
        std::ofstream(m_dir.path() / "things.dat", std::ios::binary) << dat.data();
        ASSERT_TRUE(g_things.loadDat("/things"));
    }
};

TEST_F(ContainerSessionTest, AContainerOpenedOverfilledUpdatedEmptiedAndClosed)
{
    ASSERT_NO_FATAL_FAILURE(startGame());

    Bytes open;
    // Id 0, the bag, "bag", capacity 2, no parent, the byte of 1281, unlocked, unpaged, size 2, first index
    // 0, two swords, the two bytes of 1340.
    open.u8(0x6E).u8(0).u16(Bag).str("bag").u8(2).u8(0).u8(0).u8(1).u8(0).u16(2).u16(0);
    open.u8(2).u16(Sword).u16(Sword).u8(0).u8(0);
    // Opens container 0 holding two swords, so its capacity of 2 is full.
    serverSendsAndWait(open);
    const ContainerPtr container = g_game.getContainer(0);
    ASSERT_NE(container, nullptr);
    EXPECT_THAT(events(), ElementsAre("onOpen 0 nil"));

    Bytes overfill;
    // Adds 30 coins at slot 0 of the full container. The client first removes the sword in the
    // last slot and then inserts the coins, so slot 1 holds the remaining sword.
    overfill.u8(0x70).u8(0).u16(0).u16(Coins).u8(30);
    serverSendsAndWait(overfill);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 0 1", "onRemoveItem 0 1 102", "onSizeChange 0 3",
                                      "onAddItem 0 0 101"));

    Bytes update;
    update.u8(0x71).u8(0).u16(1).u16(Coins).u8(5);
    serverSendsAndWait(update);
    // The arguments are the slot, the new item and the old one: the sword in slot 1 becomes coins.
    EXPECT_THAT(events(), ElementsAre("onUpdateItem 0 1 101 102"));
    EXPECT_EQ(container->getItem(1)->getCount(), 5);

    Bytes empty;
    // Two removal records in one message, slot 1 first and then slot 0, leave the container with
    // no items.
    empty.u8(0x72).u8(0).u16(1).u16(0).u8(0x72).u8(0).u16(0).u16(0);
    serverSendsAndWait(empty);
    EXPECT_THAT(events(), ElementsAre("onSizeChange 0 2", "onRemoveItem 0 1 101", "onSizeChange 0 1",
                                      "onRemoveItem 0 0 101"));
    EXPECT_EQ(container->getItemsCount(), 0);

    // The three requests reach the server in call order, each ending with container id 0. None of
    // them changes the client's container by itself.
    g_game.refreshContainer(container);
    g_game.openParent(container);
    g_game.close(container);
    EXPECT_EQ(receiveBody(), std::string("\xCA\x00", 2));
    EXPECT_EQ(receiveBody(), std::string("\x88\x00", 2));
    EXPECT_EQ(receiveBody(), std::string("\x87\x00", 2));
    EXPECT_FALSE(container->isClosed()) << "the container closes when the server says so";

    Bytes close;
    close.u8(0x6F).u8(0);
    serverSendsAndWait(close);
    EXPECT_THAT(events(), ElementsAre("onClose 0"));
    EXPECT_TRUE(container->isClosed());
    // After the server's close record, the container is marked closed and the game no longer lists
    // id 0.
    EXPECT_EQ(g_game.getContainer(0), nullptr);
}

TEST_F(ContainerSessionTest, TheEndOfTheSessionClosesTheOpenContainersAfterOnGameEnd)
{
    runLua("g_game.onGameEnd = function() table.insert(events, 'onGameEnd') end");
    ASSERT_NO_FATAL_FAILURE(startGame());
    Bytes open;
    // Container id 4 with no items; only its existence matters for the end of the session.
    open.u8(0x6E).u8(4).u16(Bag).str("bag").u8(2).u8(0).u8(0).u8(1).u8(0).u16(0).u16(0).u8(0).u8(0).u8(0);
    serverSendsAndWait(open);
    events();

    // The server drops the connection. The client then runs g_game.onGameEnd before the open
    // container's onClose, and clears its container list.
    m_server.raw().closeClient();
    ASSERT_TRUE(pumpUntil([] { return !g_game.isOnline(); }));
    EXPECT_THAT(events(), ElementsAre("onGameEnd", "onClose 4"));
    EXPECT_TRUE(g_game.getContainers().empty());
}

TEST_F(ContainerSessionTest, OneOpenedByTheGameTakesTheFirstFreeIdOrThePreviousWindow)
{
    ASSERT_NO_FATAL_FAILURE(startGame());
    // Id 0 holds a sword and a bag at slot 1.
    Bytes open;
    // Capacity 8, with the sword in slot 0 and a bag in slot 1.
    open.u8(0x6E).u8(0).u16(Bag).str("bag").u8(8).u8(0).u8(0).u8(1).u8(0).u16(2).u16(0);
    open.u8(2).u16(Sword).u16(Bag).u8(0).u8(0);
    serverSendsAndWait(open);
    events();
    const ContainerPtr outer = g_game.getContainer(0);
    ASSERT_NE(outer, nullptr);
    const ItemPtr bag = outer->getItem(1);

    // The use of an item and the open of a bag: the item at (65535, 0x40, 1), stack position 1, window 1.
    const std::string useBagInWindow1 = Bytes().u8(0x82).u16(0xFFFF).u16(0x40).u8(1).u16(Bag).u8(1).u8(1).data();
    g_game.use(bag);
    EXPECT_EQ(receiveBody(), useBagInWindow1) << "id 0 is taken";
    // With no window to reuse, open picks the first free id, which is 1 because 0 is in use. It
    // returns that id and sends the same request as use.
    EXPECT_EQ(g_game.open(bag, nullptr), 1);
    EXPECT_EQ(receiveBody(), useBagInWindow1);

    Bytes opened;
    // The server opens id 1 as "inner"; unlike the first open, the byte after the capacity is 1.
    opened.u8(0x6E).u8(1).u16(Bag).str("inner").u8(8).u8(1).u8(0).u8(1).u8(0).u16(0).u16(0).u8(0).u8(0).u8(0);
    serverSendsAndWait(opened);
    EXPECT_THAT(events(), ElementsAre("onOpen 1 nil"));

    // Asked with a window to reuse, the bag opens in that window.
    EXPECT_EQ(g_game.open(bag, outer), 0);
    EXPECT_EQ(receiveBody(), Bytes().u8(0x82).u16(0xFFFF).u16(0x40).u8(1).u16(Bag).u8(1).u8(0).data());
    // Without an item, open returns -1.
    EXPECT_EQ(g_game.open(nullptr, nullptr), -1);
}
