// The login packet and the session's first messages against a scripted game server on 127.0.0.1 that
// holds the private half of a fresh RSA key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session_lua.h"

#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "core/crypt.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/fresh_rsa_key.h"
#include "net/game_server_fixture.h"
#include "net/reference_framing.h"
#include "net/version_guard.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

namespace {

// Reads what the login block holds, in the order the client writes it.
struct Reader
{
    std::string bytes;
    size_t at = 0;
    // Every read goes through `at()`, so reading past the end throws and fails the test instead of
    // reading stray memory.
    uint8_t u8() { return static_cast<uint8_t>(bytes.at(at++)); }
    // The low byte is read into its own variable first, because the two operands of `|` may be
    // evaluated in either order; bytes 34 12 give 0x1234.
    uint16_t u16() { const uint16_t v = u8(); return static_cast<uint16_t>(v | (u8() << 8)); }
    // The same split fixes the order for u32: bytes 04 03 02 01 give 0x01020304.
    uint32_t u32() { const uint32_t low = u16(); return low | (uint32_t{u16()} << 16); }
    std::string string()
    {
        // Strings are written as a little-endian u16 length followed by that many bytes.
        const uint16_t size = u16();
        std::string text = bytes.substr(at, size);
        at += size;
        return text;
    }
};

} // namespace

class LoginSessionTest : public testing::Test
{
protected:
    // The fresh key stays installed for the whole suite; `rsaBlock` uses its private half to open
    // the client's login block.
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        // The game's login makes a local player, which looks for its icon images in the work directory.
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        registerSessionClasses();
        // A stub `g_game` catches the login error text in the Lua global `loginError`, which
        // `loginError()` reads back.
        g_lua.loadBuffer("g_game = { onLoginError = function(text) loginError = text end }", "=game");
        g_lua.safeCall(0, 0);
        m_protocol = ProtocolGame::create();
    }

    void TearDown() override
    {
        // The protocol is disconnected and released first, and the polls let its handlers finish
        // before the game state and Lua are torn down.
        m_protocol->disconnect();
        m_protocol.reset();
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_game.processDisconnect();
        g_lua.closeLuaState();
        g_game.setProtocolVersion(0);
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
        g_game.setWorldName("");
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
    }

    void login(const std::string& account)
    {
        m_protocol->login(account, "secret", "127.0.0.1", m_server.port(), "Knight", "", "");
        ASSERT_TRUE(m_server.accept());
    }

    // One frame's inner bytes (after the size word) as sent by the client.
    std::string receiveFrame(bool blocks)
    {
        const std::string size = m_server.receive(2);
        if (size.size() != 2)
            return {};
        const uint32_t value = static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8);
        // In block framing the size word counts 8-byte blocks and 4 more bytes follow: a value of
        // 3 reads 28 bytes.
        return m_server.receive(blocks ? value * 8 + 4 : value);
    }

    // The login block after RSA decryption: its last 128 bytes.
    static Reader rsaBlock(const std::string& body)
    {
        // The RSA block is the last `rsaGetSize()` bytes of the body, which is 128 with this key.
        std::string block = body.substr(body.size() - static_cast<size_t>(g_crypt.rsaGetSize()));
        EXPECT_TRUE(g_crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(block.data()), static_cast<int>(block.size())));
        return Reader{block};
    }

    static std::string loginError()
    {
        // `tostring` turns an unset global into "nil", so polling before the error arrives reads a
        // string that does not match.
        g_lua.evaluateExpression("tostring(loginError)");
        return luavalue_pop<std::string>();
    }

    TempDir m_dir;
    LogMark m_logMark;
    GameServerFixture m_server{[] { Connection::poll(); }};
    ProtocolGamePtr m_protocol;
};

TEST_F(LoginSessionTest, ChecksumSessionAnswersTheChallengeWithAnRsaBlockAndReadsXteaFrames)
{
    const ClientVersionGuard version(1098);
    g_game.setProtocolVersion(1098);
    for (const Vtr::GameFeature feature : {1, 3, 63})
        g_game.enableFeature(feature);
    login("123");

    // Nothing leaves before the challenge.
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(50)), "");
    reference::Mode checksum;
    checksum.checksum = true;
    // The challenge record is 0x1F, a u32 and one byte; the client echoes both values at the end
    // of its RSA block.
    m_server.send(reference::frame(std::string("\x1F") + reference::u32(0x01020304) + "\x07", checksum));

    const std::string inner = receiveFrame(false);
    ASSERT_GT(inner.size(), 4u);
    const std::string body = inner.substr(4);
    // The first four bytes of the frame are the Adler checksum of the rest, little-endian.
    EXPECT_EQ(reference::le32(inner, 0), reference::adler(body));
    Reader head{body};
    EXPECT_EQ(head.u8(), 0x0A);
    EXPECT_EQ(head.u16(), 10); // this platform's code
    EXPECT_EQ(head.u16(), 1098);
    ASSERT_EQ(body.size() - head.at, 128u);

    Reader block = rsaBlock(body);
    EXPECT_EQ(block.u8(), 0);
    // The four words form the XTEA key that the server later uses to encrypt its frames.
    const reference::Key key{block.u32(), block.u32(), block.u32(), block.u32()};
    EXPECT_EQ(block.u8(), 0);
    EXPECT_EQ(block.u32(), 123u);
    EXPECT_EQ(block.string(), "Knight");
    EXPECT_EQ(block.string(), "secret");
    EXPECT_EQ(block.u32(), 0x01020304u);
    EXPECT_EQ(block.u8(), 7);
    // Everything after the echoed challenge is zero padding up to the block size.
    EXPECT_EQ(block.bytes.find_first_not_of('\0', block.at), std::string::npos);

    // A second challenge is not answered; the XTEA frames that follow are read.
    reference::Mode encrypted = checksum;
    encrypted.xtea = true;
    encrypted.key = key;
    m_server.send(reference::frame(std::string("\x1F") + reference::u32(9) + "\x09", encrypted));
    m_server.send(reference::frame(std::string("\x14\x03\x00" "bad", 6), encrypted));
    ASSERT_TRUE(pumpUntil([] { return loginError() == "bad"; }));
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
    // Three messages are counted: the first challenge, the ignored second challenge and the error.
    EXPECT_EQ(m_protocol->getMessageCount(), 3u);
}

TEST_F(LoginSessionTest, BlockFramedSequenceSessionSkipsTheFirstByteOfTheFirstMessage)
{
    const ClientVersionGuard version(1412);
    g_game.setProtocolVersion(1412);
    g_game.setWorldName("Aurora");
    for (const Vtr::GameFeature feature : {2, 63, 69})
        g_game.enableFeature(feature);
    m_protocol->login("acc", "pw", "127.0.0.1", m_server.port(), "Knight", "", "session-key");
    ASSERT_TRUE(m_server.accept());

    // The world name and a newline go out as plain text before the first frame.
    EXPECT_EQ(m_server.receive(7), "Aurora\n");
    const std::string inner = receiveFrame(true);
    ASSERT_GT(inner.size(), 5u);
    // Byte 4 gives the count of padding bytes at the end of the body, and the body starts after
    // it.
    const uint8_t padding = static_cast<uint8_t>(inner[4]);
    const std::string body = inner.substr(5, inner.size() - 5 - padding);
    Reader head{body};
    EXPECT_EQ(head.u8(), 0x0A);
    EXPECT_EQ(head.u16(), 10);
    EXPECT_EQ(head.u16(), 1412);
    EXPECT_EQ(head.string(), "1412");
    head.string(); // the assets' hash
    ASSERT_EQ(body.size() - head.at, 128u);
    Reader block = rsaBlock(body);
    block.u8();
    const reference::Key key{block.u32(), block.u32(), block.u32(), block.u32()};
    block.u8();
    EXPECT_EQ(block.string(), "session-key");
    EXPECT_EQ(block.string(), "Knight");

    const auto mode = reference::encryptedSequenceMode(key, 1412);
    // The record is preceded by an extra 0x14, which is the byte the client skips in the first
    // message.
    m_server.send(reference::frame(std::string("\x14\x14\x03\x00" "bad", 7), mode, 1));
    ASSERT_TRUE(pumpUntil([] { return loginError() == "bad"; }));
}

TEST_F(LoginSessionTest, AccountNumbersExtendedDataAndOversizedBlocks)
{
    const ClientVersionGuard version(1098);
    g_game.setProtocolVersion(1098);
    g_game.enableFeature(63);
    push_luavalue(std::static_pointer_cast<Protocol>(m_protocol));
    g_lua.setGlobal("protocol");
    g_lua.loadBuffer("protocol.getLoginExtendedData = function() return extended end", "=extended");
    g_lua.safeCall(0, 0);
    login("12a");

    Reader block = rsaBlock(receiveFrame(false));
    // Skips the leading byte, the 16 key bytes and the byte after them; the account "12a" is not a
    // number and is sent as 0.
    block.at = 1 + 16 + 1;
    EXPECT_EQ(block.u32(), 0u);
    block.string();
    block.string();
    // An absent extended text adds nothing, not even an empty string.
    EXPECT_EQ(block.bytes.find_first_not_of('\0', block.at), std::string::npos);

    // A block that does not fit the key is never sent.
    m_protocol->disconnect();
    m_protocol = ProtocolGame::create();
    push_luavalue(std::static_pointer_cast<Protocol>(m_protocol));
    g_lua.setGlobal("protocol");
    // 200 extra characters cannot fit into the 128-byte block, so the login is refused before
    // sending.
    g_lua.loadBuffer("extended = string.rep('x', 200) "
                     "protocol.getLoginExtendedData = function() return extended end", "=extended");
    g_lua.safeCall(0, 0);
    // A new server is used because the first one already served the earlier connection.
    GameServerFixture second{[] { Connection::poll(); }};
    m_protocol->login("1", "pw", "127.0.0.1", second.port(), "Knight", "", "");
    ASSERT_TRUE(second.accept());
    EXPECT_EQ(second.receiveAvailable(std::chrono::milliseconds(50)), "");
    EXPECT_EQ(loginError(), "Login data too long for the RSA key");
    EXPECT_FALSE(m_protocol->isConnected());
}

TEST_F(LoginSessionTest, WrongFirstMessageSizeEndsTheSessionAsAProtocolError)
{
    const ClientVersionGuard version(1098);
    g_game.setProtocolVersion(1098);
    g_game.enableFeature(61);
    g_lua.loadBuffer("g_game.onConnectionError = function(text, code) connectionError = text .. ' ' .. code end",
                     "=errors");
    g_lua.safeCall(0, 0);
    // Errors reach the scripts for the game's own session.
    g_game.loginWorld("1", "pw", "", "127.0.0.1", m_server.port(), "Knight", "", "", "");
    ASSERT_TRUE(m_server.accept());
    receiveFrame(false);
    m_server.send(reference::frame(std::string("\x09\x00\x43\x01\x00\x05\x01", 7), reference::Mode{}));
    ASSERT_TRUE(pumpUntil([] {
        g_lua.evaluateExpression("tostring(connectionError)");
        return luavalue_pop<std::string>() == "Protocol error 71";
    }));
    EXPECT_FALSE(g_game.getFeature(5));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_THAT(m_logMark.texts(), testing::Contains(testing::HasSubstr("invalid message size")));
}

TEST_F(LoginSessionTest, ExtendedPingNeedsExtendedOpcodes)
{
    const ClientVersionGuard version(1098);
    g_game.setProtocolVersion(1098);
    g_game.enableFeature(25);
    // With feature 25 the ping is an extended opcode, which cannot be sent while extended opcodes
    // are off, so it is logged and not sent.
    m_protocol->sendPing();
    EXPECT_THAT(m_logMark.texts(),
                testing::Contains(testing::HasSubstr("Unable to send extended opcode 2, extended opcodes are not enabled")));
}
