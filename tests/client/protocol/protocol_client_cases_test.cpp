// Runs the client cases of cases/*.lua against a scripted game server on 127.0.0.1: the session starts at the
// case's bracket, the case's Lua call runs with the client's g_game bindings, and the message bodies sent are
// compared with the case's list ("sent", hex; empty for none) up to a marker message sent last. A case's "before"
// records come from the server with the game start. From 1405 the session is block-framed and encrypted.
#include "loopback_game_server.h"
// records come from the server with the game start.
#include "classified_items.h"
// records come from the server with the game start. Monster 0x40000001 stands at the centre (100, 100, 7).
#include "protocol_cases.h"
#include "world_records_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "client/api/client_api_parts.h"
#include "lua/lua_value_casts.h"
#include "net/fresh_rsa_key.h"

namespace {

std::string hex(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes)
        text += fmt::format("{:02X} ", static_cast<uint8_t>(byte));
    if (!text.empty())
        text.pop_back();
    return text;
}

// Block framing starts here; its sessions encrypt with a checksum, as real ones do.
constexpr uint16_t ClientBlockFramingVersion = 1405;
constexpr Vtr::GameFeature ClientChecksumFeature = 1;
constexpr Vtr::GameFeature ClientLoginEncryptionFeature = 63;
// A monster that stands at the centre (100, 100, 7) for the cases.
constexpr uint32_t ClientCaseMonsterId = 0x40000001;

} // namespace

class ProtocolClientCaseTest : public WorldRecordsTest, public testing::WithParamInterface<ProtocolCase>
{
protected:
    // The login block is encrypted: the server holds the private half of a fresh key.
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        clientapi::registerGame();
        clientapi::registerGameActions();
        clientapi::registerGameQuestsAndOutfits();
        clientapi::registerGameEventState();
        clientapi::registerGameVip();
        clientapi::registerGameParty();
        clientapi::registerGameStore();
        clientapi::registerGameBestiary();
        clientapi::registerGameChannels();
        // The typing flag goes out through a creature member.
        g_lua.bindClassMemberFunction<Creature>("setTyping", &Creature::setTyping);
        g_lua.bindClassMemberFunction<Creature>("sendTyping", &Creature::sendTyping);
        clientapi::registerGameMarket();
        // Trade cases find the items and the creature they name through g_map.
        clientapi::registerGameTrade();
        clientapi::registerMap();
        knownCreature(ClientCaseMonsterId, Center);
        clientapi::registerGameSessionMessages();
        // Actions on an item take one the case makes with newItem(id, count) (the prelude's Item is an expectation).
        g_lua.bindGlobalFunction("newItem", [](uint16_t id, int count) {
            const ItemPtr item = Item::create(id);
            item->setCount(count);
            return item;
        });
        clientapi::registerGameCharacterInfo();
        clientapi::registerGamePreyWheel();
        clientapi::registerGameForge();
        const ProtocolCase& which = GetParam();
        const auto path =
            std::filesystem::path(MORLIXA_SOURCE_DIR) / "tests/client/protocol/cases" / (which.file + ".lua");
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        g_lua.loadBuffer(ProtocolCasePrelude, "=prelude");
        g_lua.safeCall(0, 0);
        g_lua.loadBuffer(content.str(), "@" + path.string());
        g_lua.safeCall(0, 1);
        g_lua.setGlobal("caseFile");
        runLua(fmt::format("theCase = caseFile.{}[{}]", which.kind, which.index));
        // Item types the case lists under "classified" carry tiers.
        for (int i = 1, count = evalLua<int>("#(theCase.classified or {})"); i <= count; ++i)
            classifyItemType(static_cast<uint16_t>(evalLua<int>(fmt::format("theCase.classified[{}]", i))));
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }

    void startGame()
    {
        const auto version = static_cast<uint16_t>(evalLua<int>("theCase.protocol or 1098"));
        const auto client = static_cast<uint16_t>(evalLua<int>("theCase.client or theCase.protocol or 1098"));
        g_game.setClientVersion(client);
        g_game.setProtocolVersion(version);
        if (client >= ClientBlockFramingVersion) {
            g_game.enableFeature(ClientChecksumFeature);
            g_game.enableFeature(ClientLoginEncryptionFeature);
        }
        const int count = evalLua<int>("#(theCase.features or {})");
        for (int i = 1; i <= count; ++i)
            g_game.enableFeature(static_cast<Vtr::GameFeature>(evalLua<int>(fmt::format("theCase.features[{}]", i))));
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        ASSERT_FALSE(m_server.acceptLogin().empty()) << "no login packet";
        // Records the case wants the client to hold first ("before", hex) ride with the game start; from 1405
        // the first message starts with a byte the client skips.
        const std::string skipped = client >= ClientBlockFramingVersion ? std::string(1, '\0') : std::string();
        m_server.send(skipped + "\x9A" + luaText("hexBytes(theCase.before)"));
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The fight modes the game start sends.
        ASSERT_EQ(m_server.receiveBody().substr(0, 1), "\xA0");
    }

    std::string luaText(const std::string& expression) { return evalLua<std::string>(expression); }

    LoopbackGameServer m_server;
};

TEST_P(ProtocolClientCaseTest, Sends)
{
    startGame();
    runLua(luaText("theCase.call"));
    std::vector<std::string> expected;
    const int count = evalLua<int>("#(theCase.sent or {})");
    for (int i = 1; i <= count; ++i)
        expected.push_back(luaText(fmt::format("toHex(hexBytes(theCase.sent[{}]))", i)));
    std::vector<std::string> sent;
    for (const std::string& body : m_server.sentUntilMarker())
        sent.push_back(hex(body));
    EXPECT_EQ(sent, expected);
    const int logCount = evalLua<int>("#(theCase.logs or {})");
    for (int i = 1; i <= logCount; ++i) {
        const std::string text = luaText(fmt::format("theCase.logs[{}]", i));
        EXPECT_TRUE(logged(text)) << "not logged: " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolClientCaseTest, testing::ValuesIn(loadProtocolCases("client")),
                         [](const testing::TestParamInfo<ProtocolCase>& info) {
                             std::string name = info.param.file + "_" + info.param.name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });
