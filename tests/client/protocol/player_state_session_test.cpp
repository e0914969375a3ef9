// The local player's state arriving over a real session with a scripted game server on 127.0.0.1: the
// statistics, skills, information, item counts and inventory slots of one server message reach the game's
// local player and its scripts, at 1098 over plain frames and at 1412 over block-framed XTEA sequence frames
// keyed by the login's RSA block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "session_lua.h"

#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/things/bytes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/crypt.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/fresh_rsa_key.h"
#include "net/game_server_fixture.h"
#include "net/reference_framing.h"
#include "net/version_guard.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;

namespace {

// The only item id the test dat defines; every item record in both tests uses it.
constexpr uint16_t PlainItem = 100;

// Little-endian 32-bit read, used to pull the four XTEA key words from the decrypted RSA block.
uint32_t readU32(const std::string& bytes, size_t at) { return reference::le32(bytes, at); }

// Low word first, as the 1098 statistics expect for the 64-bit experience.
Bytes& appendU64(Bytes& bytes, uint64_t value) { return bytes.u32(static_cast<uint32_t>(value)).u32(value >> 32); }

} // namespace

class PlayerStateSessionTest : public testing::Test
{
protected:
    // One key pair for the suite, so the login's RSA block can be decrypted with g_crypt in the
    // 1412 test.
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        m_previousDir = std::filesystem::current_path();
        // Files written below land in the temporary directory, which is also added as a search
        // path.
        std::filesystem::current_path(m_dir.path());
        g_dispatcher.init(1);
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        registerSessionClasses();
        g_lua.registerClass<Item, Thing>();
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        // Replaces g_game with a table that only records inventory updates, and sets handlers on
        // the LocalPlayer class, so the player the game creates on login reports to events.
        g_lua.loadBuffer(R"(
            events = {}
            g_game = { updateInventoryItems = function() table.insert(events, 'updateInventoryItems') end }
            LocalPlayer.onHealthChange = function(self, health, max) table.insert(events, 'health ' .. health .. '/' .. max) end
            LocalPlayer.onInventoryChange = function(self, slot, item)
                table.insert(events, 'slot ' .. slot .. ' ' .. tostring(item and item:getId()))
            end)",
                         "=events");
        g_lua.safeCall(0, 0);
        loadDat();
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        // Polls before the Lua state closes, so work left on the connection by the disconnect is
        // handled while scripts still exist.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_lua.closeLuaState();
        g_game.setProtocolVersion(0);
        g_game.setWorldName("");
        g_things.resetThingTypes();
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        // Tests enable different feature sets; all are cleared so none leaks into the next test.
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
        std::filesystem::current_path(m_previousDir);
    }

    static std::vector<std::string> events()
    {
        // Unlike the other fixture, reading does not empty the list.
        g_lua.evaluateExpression("events");
        return luavalue_pop<std::vector<std::string>>();
    }

    // The client's next frame after its size word.
    std::string receiveFrame(bool blocks)
    {
        const std::string size = m_server.receive(2);
        if (size.size() != 2)
            return {};
        // The size word is little-endian. Block frames count 8-byte blocks plus 4 more bytes, so a
        // word of 3 means 28 bytes to read.
        const uint32_t value = static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8);
        return m_server.receive(blocks ? value * 8 + 4 : value);
    }

    static bool slotHolds(int slot)
    {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        // False until login has created the local player, so it can serve as a pump condition from
        // the start.
        return player && player->getInventoryItem(static_cast<uint8_t>(slot)) != nullptr;
    }

    TempDir m_dir;
    std::filesystem::path m_previousDir;
    GameServerFixture m_server{[] { Connection::poll(); }};
    const ClientVersionGuard m_version{860};

private:
    void loadDat()
    {
        Bytes dat;
        // Signature, highest item id 100, then counts, followed by two empty entries.
        dat.u32(0x00120034).u16(PlainItem).u16(1).u16(0).u16(0);
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        std::ofstream(m_dir.path() / "things.dat", std::ios::binary) << dat.data();
        ASSERT_TRUE(g_things.loadDat("/things"));
    }
};

TEST_F(PlayerStateSessionTest, StateRoundAt1098)
{
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    for (const Vtr::GameFeature feature : {6, 7, 8, 9, 10, 20, 28, 43, 66, 78, 79})
        g_game.enableFeature(feature);
    g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
    ASSERT_TRUE(m_server.accept());
    // The first frame is the login packet, which this test only requires to be present.
    ASSERT_FALSE(receiveFrame(false).empty()) << "no login packet";

    Bytes body;
    // Health 1500/2000. Free capacity 123456 and total 654321 are hundredths, read as 1234 and
    // 6543 (truncated).
    body.u8(0xA0).u32(1500).u32(2000).u32(123456).u32(654321);
    // Experience 2^33 needs the high word, then level 300 and percent 42.
    appendU64(body, 1ull << 33).u16(300).u8(42);
    // Five experience rates at keys 0 to 4; key 4 holds 104.
    body.u16(100).u16(101).u16(102).u16(103).u16(104);
    // Mana 800/900, magic level 60 (base 55), percent 70, soul 100, stamina 2520, speed 440, a
    // 16-bit 12, training 600, boost 30, then a byte.
    body.u32(800).u32(900).u8(60).u8(55).u8(70).u8(100).u16(2520).u16(440).u16(12).u16(600).u16(30).u8(0);
    body.u8(0xA1);
    for (int skill = 0; skill <= 6; ++skill)
        body.u8(static_cast<uint8_t>(80 + skill)).u8(static_cast<uint8_t>(70 + skill)).u8(static_cast<uint8_t>(skill));
    body.u8(0x9F).u8(1).u8(2).u16(2).u8(5).u8(6);
    // Below 1500 the count is 16-bit: 77.
    body.u8(0xF5).u16(1).u16(PlainItem).u8(0).u16(77);
    body.u8(0x78).u8(3).u16(PlainItem);
    m_server.send(reference::frame(body.data(), reference::Mode{}));
    // The slot record comes last, so once slot 3 holds an item every earlier record has been
    // applied.
    ASSERT_TRUE(pumpUntil([] { return slotHolds(3); }));

    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    EXPECT_EQ(player->getHealth(), 1500u);
    EXPECT_EQ(player->getFreeCapacity(), 1234u);
    EXPECT_EQ(player->getTotalCapacity(), 6543u);
    EXPECT_EQ(player->getExperience(), 1ull << 33);
    EXPECT_EQ(player->getLevel(), 300);
    EXPECT_EQ(player->getExperienceRates().at(4), 104);
    EXPECT_EQ(player->getMaxMana(), 900u);
    EXPECT_EQ(player->getMagicLevel(), 60);
    EXPECT_EQ(player->getBaseMagicLevel(), 55);
    EXPECT_EQ(player->getSoul(), 100);
    EXPECT_EQ(player->getStamina(), 2520);
    EXPECT_EQ(player->getBaseSpeed(), 440);
    EXPECT_EQ(player->getOfflineTrainingTime(), 600);
    EXPECT_EQ(player->getStoreExpBoostTime(), 30);
    EXPECT_EQ(player->getSkillLevel(6), 86);
    EXPECT_EQ(player->getSkillBaseLevel(6), 76);
    EXPECT_TRUE(player->isPremium());
    EXPECT_EQ(player->getVocation(), 2);
    EXPECT_THAT(player->getSpells(), ElementsAre(5, 6));
    EXPECT_EQ(player->getInventoryCount(PlainItem, 0), 77u);
    // Events keep the message's record order.
    EXPECT_THAT(events(), ElementsAre("health 1500/2000", "updateInventoryItems", "slot 3 100"));
}

TEST_F(PlayerStateSessionTest, StateRoundAt1412OverEncryptedSequenceFrames)
{
    g_game.setClientVersion(1412);
    g_game.setProtocolVersion(1412);
    for (const Vtr::GameFeature feature : {2, 63, 69})
        g_game.enableFeature(feature);
    g_game.loginWorld("acc", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "session-key", "");
    ASSERT_TRUE(m_server.accept());
    // At this version the client first sends the world name as a text line.
    ASSERT_EQ(m_server.receive(6), "World\n");
    const std::string inner = receiveFrame(true);
    // At least the five header bytes plus a 128-byte RSA block.
    ASSERT_GT(inner.size(), 5u + 128u);
    // Byte 4 gives how many padding bytes end the payload, and they are cut off.
    const auto padding = static_cast<uint8_t>(inner[4]);
    const std::string login = inner.substr(5, inner.size() - 5 - padding);
    // The RSA block is the last rsaGetSize() bytes of the login.
    std::string block = login.substr(login.size() - static_cast<size_t>(g_crypt.rsaGetSize()));
    ASSERT_TRUE(g_crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(block.data()), static_cast<int>(block.size())));
    // The key words start at byte 1 of the decrypted block.
    const reference::Key key{readU32(block, 1), readU32(block, 5), readU32(block, 9), readU32(block, 13)};
    const auto mode = reference::encryptedSequenceMode(key, 1412);

    // From 1405 the first message starts with a byte of its own.
    Bytes body;
    body.u8(0);
    // Health 150/200, free capacity 50000 hundredths (500), 32-bit experience 4200, level 20 at 10
    // %, mana 80/90, boost 15, then a byte.
    body.u8(0xA0).u16(150).u16(200).u16(50000).u32(4200).u8(20).u8(10).u16(80).u16(90).u16(15).u8(0);
    body.u16(5).u16(9);
    // Magic level 40 (base 35), a 16-bit 0, and percent 2500 hundredths (25).
    body.u8(0xA1).u16(40).u16(35).u16(0).u16(2500);
    for (int skill = 0; skill <= 6; ++skill)
        body.u8(static_cast<uint8_t>(30 + skill)).u16(0).u16(static_cast<uint16_t>(skill * 100));
    body.u8(0x9F).u8(0).u8(3).u16(1).u8(9).u8(0);
    // Two entries of the same item at tiers 0 and 4. The item has no classification, so both count
    // at tier 0: 7 + 8 = 15.
    body.u8(0xF5).u16(2).u16(PlainItem).u8(0).u16(7).u16(PlainItem).u8(4).u16(8);
    body.u8(0x78).u8(1).u16(PlainItem);
    body.u8(0x79).u8(1);
    body.u8(0x78).u8(2).u16(PlainItem);
    m_server.send(reference::frame(body.data(), mode, 1));
    // Slot 2 is set last, after slot 1 was set and cleared, so waiting for it covers the whole
    // message.
    ASSERT_TRUE(pumpUntil([] { return slotHolds(2); }));

    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    EXPECT_EQ(player->getHealth(), 150u);
    EXPECT_EQ(player->getFreeCapacity(), 500u);
    EXPECT_EQ(player->getExperience(), 4200u);
    EXPECT_EQ(player->getStoreExpBoostTime(), 15);
    EXPECT_EQ(player->getManaShield(), 5u);
    EXPECT_EQ(player->getMaxManaShield(), 9u);
    EXPECT_EQ(player->getMagicLevel(), 40);
    EXPECT_EQ(player->getMagicLevelPercent(), 25);
    EXPECT_EQ(player->getBaseMagicLevel(), 35);
    EXPECT_EQ(player->getSkillLevel(5), 35);
    EXPECT_EQ(player->getSkillLevelPercent(5), 5);
    EXPECT_EQ(player->getVocation(), 3);
    EXPECT_THAT(player->getSpells(), ElementsAre(9));
    EXPECT_EQ(player->getInventoryCount(PlainItem, 0), 15u);
    EXPECT_EQ(player->getInventoryItem(1), nullptr);
    EXPECT_THAT(events(), ElementsAre("health 150/200", "updateInventoryItems", "slot 1 100", "slot 1 nil", "slot 2 100"));
}
