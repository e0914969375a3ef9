/*
 * Checks that a plain Protocol pushed to Lua reports connect, receive and error to functions set
 * as its fields, which add entries to a global events table that the test reads back through
 * table.concat.
 */
#include "protocol_test_fixture.h"

#include "lua/lua_value_casts.h"

// Scripts build protocols of their own and handle the three events in Lua fields.
TEST_F(ProtocolTest, ScriptsHearConnectReceiveAndError)
{
    const ClientVersionGuard version(1100);
    auto protocol = Protocol::create();
    push_luavalue(protocol);
    g_lua.setGlobal("protocol");
    g_lua.loadBuffer(R"(
        events = {}
        protocol.onConnect = function(self) table.insert(events, 'connect') end
        protocol.onRecv = function(self, message) table.insert(events, 'recv') end
        protocol.onError = function(self, text, value) table.insert(events, 'error ' .. type(text) .. ' ' .. value) end
    )", "=events");
    g_lua.safeCall(0, 0);

    const auto events = [] {
        g_lua.evaluateExpression("table.concat(events, ',')");
        return luavalue_pop<std::string>();
    };

    protocol->connect("127.0.0.1", m_server.port());
    ASSERT_TRUE(m_server.accept());
    ASSERT_TRUE(pumpUntil([&] { return events() == "connect"; }));
    // Unlike RecordingProtocol, the base class does not read on connect, so the test asks for each
    // read.
    protocol->recv();
    m_server.send(reference::frame("hi", reference::Mode{}));
    ASSERT_TRUE(pumpUntil([&] { return events() == "connect,recv"; }));
    protocol->recv();
    // The reset makes the pending read fail and raise the error event.
    m_server.resetClient();
    ASSERT_TRUE(pumpUntil([&] { return events().starts_with("connect,recv,error string "); }));
    // The base class disconnects after telling the script.
    EXPECT_FALSE(protocol->isConnected());
    // Clears both globals so the script lets go of the protocol before the state closes.
    g_lua.loadBuffer("events = nil protocol = nil", "=cleanup");
    g_lua.safeCall(0, 0);
}
