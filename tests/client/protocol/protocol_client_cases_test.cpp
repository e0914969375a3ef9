// Runs the client cases of cases/*.lua against a scripted game server on 127.0.0.1: the session starts at the
// case's bracket, the case's Lua call runs with the client's g_game bindings, and the message bodies sent are
// compared with the case's list ("sent", hex; empty for none) up to a marker message sent last. A case's "before"
// records come from the server with the game start.
#include "protocol_cases.h"
#include "world_records_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "client/api/client_api_parts.h"
#include "core/crypt.h"
#include "lua/lua_value_casts.h"
#include "net/fresh_rsa_key.h"
#include "net/game_server_fixture.h"
#include "net/reference_framing.h"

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

// Frames carry a sequence number from this version on.
constexpr uint16_t SequenceModeVersion = 1200;
// Block framing (and its encryption) starts at this version; the client cases stay below it.
constexpr uint16_t BlockFramingVersion = 1405;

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
        clientapi::registerGamePreyWheel();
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
        ASSERT_LT(version, BlockFramingVersion) << "client cases run without block framing";
        g_game.setClientVersion(static_cast<uint16_t>(evalLua<int>("theCase.client or theCase.protocol or 1098")));
        g_game.setProtocolVersion(version);
        const int count = evalLua<int>("#(theCase.features or {})");
        for (int i = 1; i <= count; ++i)
            g_game.enableFeature(static_cast<Vtr::GameFeature>(evalLua<int>(fmt::format("theCase.features[{}]", i))));
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        ASSERT_TRUE(m_server.accept());
        if (version >= 1200)
            ASSERT_EQ(m_server.receive(6), "World\n");
        ASSERT_FALSE(receiveBody().empty()) << "no login packet";
        reference::Mode mode;
        mode.sequence = version >= SequenceModeVersion;
        // Records the case wants the client to hold first ("before", hex) ride with the game start.
        m_server.send(reference::frame("\x9A" + luaText("hexBytes(theCase.before)"), mode));
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The fight modes the game start sends.
        ASSERT_EQ(receiveBody().substr(0, 1), "\xA0");
    }

    std::string luaText(const std::string& expression) { return evalLua<std::string>(expression); }

    std::string receiveBody()
    {
        const std::string size = m_server.receive(2);
        if (size.size() != 2)
            return {};
        std::string body = m_server.receive(static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8));
        if (g_game.getClientVersion() >= SequenceModeVersion)
            body.erase(0, std::min<size_t>(body.size(), 4));
        return body;
    }

    // What was sent up to now, read up to a marker message that this sends last.
    std::vector<std::string> sentUntilMarker()
    {
        const std::string marker("\xFB\x03\xEE", 3);
        g_game.sendRequestUsefulThings(0xEE);
        std::vector<std::string> bodies;
        for (std::string body = receiveBody(); body != marker; body = receiveBody()) {
            if (body.empty()) {
                ADD_FAILURE() << "the marker never came";
                break;
            }
            bodies.push_back(hex(body));
        }
        return bodies;
    }

    GameServerFixture m_server{[] { Connection::poll(); }};
};

TEST_P(ProtocolClientCaseTest, Sends)
{
    startGame();
    runLua(luaText("theCase.call"));
    std::vector<std::string> expected;
    const int count = evalLua<int>("#(theCase.sent or {})");
    for (int i = 1; i <= count; ++i)
        expected.push_back(luaText(fmt::format("toHex(hexBytes(theCase.sent[{}]))", i)));
    EXPECT_EQ(sentUntilMarker(), expected);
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
