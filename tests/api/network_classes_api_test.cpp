/*
 * Tests the script bindings of the network classes: reading and writing messages, Protocol keys, a
 * failing connect, a Server accepting and closing, and g_proxy's list and ping. Connection
 * callbacks run only when Connection::poll is called, so tests poll in a loop until a Lua
 * condition holds, for at most ten seconds. Message cases run as parameterized tests. The fixture
 * starts and stops g_proxy and restores its active-proxy limit for later tests.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "api/api_test_fixture.h"
#include "net/closed_port.h"
#include "net/connection.h"
#include "net/proxy_manager.h"
#include "net/relay_fixture.h"

namespace {

class NetworkClassesApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        g_proxy.init();
    }

    void TearDown() override
    {
        g_proxy.terminate();
        // Restores the limit after ScriptsManageTheProxies changes it.
        g_proxy.setMaxActiveProxies(ProxyManager::DefaultMaxActiveProxies);
        // Handlers still queued hold script objects: let them run while the Lua state exists.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        ApiTest::TearDown();
    }

    // Runs the connection poll, as the logic loop does, until the Lua expression is true.
    bool pollConnectionsUntil(const std::string& luaCondition)
    {
        // Gives up after ten seconds, checking about once a millisecond.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Queued connection handlers run on this thread during the poll, so the Lua callbacks
            // run here.
            Connection::poll();
            if (evalLua<bool>(luaCondition))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(NetworkClassesApiTest, TablesArePresent)
{
    expectPasses({"Tables", R"(
        eq(type(g_proxy), 'table')
        for _, name in ipairs({'Server', 'Connection', 'Protocol', 'InputMessage', 'OutputMessage'}) do
          for _, suffix in ipairs({'', '_fieldmethods', '_mt'}) do
            eq(type(_G[name .. suffix]), 'table', name .. suffix)
          end
        end
        eq(Connection.create, nil))"});
}

// Multi-byte reads are little-endian, as the reads at the buffer's start show, and getString reads
// a two-byte length before the text. Reading past the end raises, and skipBytes stops at the end.
// An OutputMessage starts writing at position 8, and its size counts only the body. An empty
// string writes only its two-byte length, and padding with a count of 0 or less writes nothing.
// The message size must stay below 65536 bytes.
const LuaCase MessageCases[] = {
    {"InputSizes", R"(
        local m = InputMessage.create()
        m:setBuffer('\1\2\3')
        eq({ m:getMessageSize(), m:getReadSize(), m:getUnreadSize(), m:eof() }, { 3, 0, 3, false })
        eq({ m:getU8(), m:getU8(), m:getU8() }, { 1, 2, 3 })
        eq({ m:getReadSize(), m:getUnreadSize(), m:eof() }, { 3, 0, true })
        raises(function() m:getU8() end, 'InputMessage eof reached'))"},
    {"InputReads", R"(
        local m = InputMessage.create()
        m:setBuffer('\52\18\120\86\52\18\3\0abc\1\0\0\0\0\0\0\0')
        eq(m:getMessageSize(), 19) -- zero bytes included
        eq(m:peekU16(), 0x1234)
        eq(m:getReadSize(), 0)
        eq(m:getU16(), 0x1234)
        eq(m:getU32(), 0x12345678)
        eq(m:getString(), 'abc')
        eq(m:peekU64(), 1)
        eq(m:getU64(), 1)
        eq(m:getBuffer():len(), 19))"},
    {"SkipStopsAtTheEnd", R"(
        local m = InputMessage.create()
        m:setBuffer('ab')
        m:skipBytes(5)
        eq(m:eof(), true)
        raises(function() m:getU8() end, 'InputMessage eof reached'))"},
    {"InputBufferLimit", R"(
        raises(function() InputMessage.create():setBuffer(string.rep('x', 65536)) end,
               'InputMessage max buffer size reached'))"},
    {"OutputSizes", R"(
        local m = OutputMessage.create()
        eq({ m:getMessageSize(), m:getWritePos() }, { 0, 8 })
        m:addString('')
        eq(m:getBuffer(), '\0\0')
        m:addPaddingBytes(0, 0)
        m:addPaddingBytes(-3, 7)
        eq(m:getMessageSize(), 2)
        m:addU8(1) m:addU16(2) m:addU32(3) m:addU64(4) m:addBytes('xy') m:addPaddingBytes(2, 9)
        eq(m:getMessageSize(), 2 + 1 + 2 + 4 + 8 + 2 + 2)
        eq(m:getBuffer():sub(3, 6), '\1\2\0\3')
        eq(m:getWritePos(), 8 + m:getMessageSize())
        m:reset()
        eq({ m:getMessageSize(), m:getWritePos() }, { 0, 8 })
        m:setBuffer('abc')
        eq(m:getBuffer(), 'abc')
        m:addString('\0\1') m:addBytes('\0\2')
        eq(m:getBuffer(), 'abc\2\0\0\1\0\2'))"},
    {"OutputLimits", R"(
        local m = OutputMessage.create()
        raises(function() m:addString(string.rep('x', 65537)) end, 'string length > 65536')
        raises(function() m:addString(string.rep('x', 65536)) end, 'OutputMessage max buffer size reached')
        raises(function() m:setMessageSize(65535) end, 'OutputMessage max buffer size reached')
        raises(function() m:encryptRsa() end, 'insufficient bytes in buffer to encrypt')
        eq(m:getMessageSize(), 0))"},
    {"ProtocolKeys", R"(
        local p = Protocol.create()
        p:setXteaKey(1, 2, 3, 4294967295)
        eq(p:getXteaKey(), { 1, 2, 3, 4294967295 })
        p:generateXteaKey()
        eq(#p:getXteaKey(), 4)
        p:enableChecksum() p:enabledSequencedPackets() p:enableXteaEncryption()
        eq({ p:isConnected(), p:isConnecting(), p:getConnection() }, { false, false, nil }))"},
};

class MessageApiTest : public ApiCaseTest
{
};

TEST_P(MessageApiTest, Passes) { expectPasses(GetParam()); }

// The entry's name becomes the test's suffix under Cases/MessageApiTest.Passes.
INSTANTIATE_TEST_SUITE_P(Cases, MessageApiTest, testing::ValuesIn(MessageCases),
                         [](const testing::TestParamInfo<LuaCase>& info) { return info.param.name; });

TEST_F(NetworkClassesApiTest, AProtocolWhoseConnectionFailsHearsTheErrorAndDisconnects)
{
    // Nothing listens on closedPort, so the connect fails and onError gets a text and a nonzero
    // code; until then the protocol reports connecting.
    runLua("port = " + std::to_string(closedPort()));
    expectPasses({"Connect", R"(
        p = Protocol.create()
        function p:onError(text, code) failure = { text, code } end
        p:connect('127.0.0.1', port)
        eq(p:isConnecting(), true))"});
    ASSERT_TRUE(pollConnectionsUntil("failure ~= nil"));
    expectPasses({"Failure", R"(
        eq(type(failure[1]), 'string')
        assert(failure[2] ~= 0)
        eq(p:isConnected(), false))"});
}

TEST_F(NetworkClassesApiTest, ScriptsListenAcceptAndClose)
{
    // The same free port is used to listen. A second Server on it fails, returning nil and logging
    // a bind error.
    runLua("port = " + std::to_string(closedPort()));
    expectPasses({"Listen", R"(
        server = Server.create(port)
        eq(server:isOpen(), true)
        eq(Server.create(port), nil) -- the port is taken now
        accepts = {}
        function server:onAccept(connection, text, code) table.insert(accepts, { connection, text, code }) end
        server:acceptNext()
        client = Protocol.create()
        client:connect('127.0.0.1', port))"});
    EXPECT_THAT(logged(Fw::LogError), testing::Contains(testing::StartsWith("Failed to initialize server: bind: ")));
    // The first accept completes with code 0 and a connection whose address reads back as
    // 127.0.0.1.
    ASSERT_TRUE(pollConnectionsUntil("#accepts == 1 and client:isConnected()"));
    expectPasses({"Accepted", R"(
        eq(accepts[1][3], 0)
        eq(accepts[1][1]:getIp(), 0x0100007F)
        eq(iptostring(accepts[1][1]:getIp()), '127.0.0.1')
        server:acceptNext()
        server:close()
        eq(server:isOpen(), false))"});
    // The second acceptNext is still pending when the server closes, so its handler runs with a
    // nonzero code and a connection that never got an address. Closing again raises an error
    // mentioning cancel.
    ASSERT_TRUE(pollConnectionsUntil("#accepts == 2"));
    expectPasses({"Cancelled", R"(
        assert(accepts[2][3] ~= 0)
        eq(type(accepts[2][2]), 'string')
        eq(accepts[2][1]:getIp(), 0) -- never connected
        raises(function() server:close() end, 'cancel')
        client:disconnect())"});
}

TEST_F(NetworkClassesApiTest, ScriptsManageTheProxies)
{
    RelayFixture relay;
    // The relay delays its pongs by 5 ms, so the measured ping is not 0.
    relay.setPongDelay(std::chrono::milliseconds(5));
    runLua("port = " + std::to_string(relay.port()));
    // Adding the same host and port twice keeps one entry keyed host:port. The limit of -5 is
    // raised to 1, as the C++ check after the script shows.
    expectPasses({"Proxies", R"(
        eq(g_proxy.getProxies(), {})
        eq(g_proxy.getPing(), 0)
        g_proxy.setMaxActiveProxies(-5)
        g_proxy.addProxy('127.0.0.1', port, 10)
        g_proxy.addProxy('127.0.0.1', port, 20)
        key = '127.0.0.1:' .. port
        local count = 0
        for k, ping in pairs(g_proxy.getProxies()) do count = count + 1 eq(k, key) eq(type(ping), 'number') end
        eq(count, 1))"});
    EXPECT_EQ(g_proxy.getMaxActiveProxies(), 1);
    // getPing stays 0 until a ping has been measured.
    ASSERT_TRUE(pollConnectionsUntil("g_proxy.getPing() ~= 0"));
    // With one proxy, getPing equals that entry's value. removeProxy and clear both leave the
    // lists empty.
    expectPasses({"Measured", R"(
        eq(g_proxy.getPing(), g_proxy.getProxies()[key])
        assert(g_proxy.getProxiesDebugInfo()[key]:find('^P: %d+ RP: %d+ In: '))
        g_proxy.removeProxy('127.0.0.1', port)
        eq(g_proxy.getProxies(), {})
        g_proxy.addProxy('127.0.0.1', port, 10)
        g_proxy.clear()
        eq(g_proxy.getProxiesDebugInfo(), {}))"});
}

} // namespace
