/*
 * Runs the client binary on an init.lua that uses the script networking API and checks what it
 * prints. Each script is built by putting Watchdog in front and filling its "$NAME" placeholders
 * through withValues, then written to a fresh work directory before runProgram starts the client
 * and waits for it. One test has the script host a Server and connect a Protocol to it over
 * loopback to swap a framed ping and pong. The other routes a Protocol through g_proxy to two
 * RelayFixture instances, one that echoes and one that answers data with garbage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "net/closed_port.h"
#include "net/relay_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Replaces every "$NAME" of the script.
std::string withValues(std::string script, const std::vector<std::pair<std::string, std::string>>& values)
{
    // Placeholders are filled in vector order, so a value that contains a later name has that name
    // replaced by the later pass.
    for (const auto& [name, value] : values) {
        // The search resumes after the inserted value, so a value that contains its own name is
        // not replaced again: "$PORT" replaced by "7171" at offset 10 resumes the search at 14.
        for (size_t at = script.find(name); at != std::string::npos; at = script.find(name, at + value.size()))
            script.replace(at, name.size(), value);
    }
    return script;
}

// Scripts end the client themselves; a script that hangs ends it with "timed out" after 20 s.
const std::string Watchdog = "g_dispatcher.scheduleEvent(function() print('timed out') g_app.exit() end, 20000)\n";

} // namespace

// The script first checks InputMessage and OutputMessage sizes, then serves and connects on the
// same port, so both ends run inside one client and the client's onRecv ends it.
TEST(ClientNetwork, ScriptsListenConnectAndExchangeFramedMessages)
{
    TempDir workDir;
    workDir.write("init.lua", Watchdog + withValues(R"(
-- Message sizes and bounds as scripts see them.
local probe = InputMessage.create()
probe:setBuffer('\1\2\3')
assert(probe:getMessageSize() == 3 and probe:getUnreadSize() == 3 and not probe:eof())
probe:getU8() probe:getU8() probe:getU8()
assert(probe:eof())
local ok, err = pcall(function() probe:getU8() end)
assert(not ok and err:find('InputMessage eof reached', 1, true))
local out = OutputMessage.create()
out:addString('')
assert(out:getMessageSize() == 2)
print('messages checked')

server = Server.create($PORT)
function server:onAccept(connection, text, code)
  print('accepted ' .. code .. ' from ' .. iptostring(connection:getIp()))
  peer = Protocol.create()
  peer:setConnection(connection)
  function peer:onRecv(message)
    local text = message:getString()
    print('server got ' .. text)
    local answer = OutputMessage.create()
    answer:addString('pong ' .. text)
    answer:addU32(4000000000)
    peer:send(answer, false)
  end
  peer:recv()
end
server:acceptNext()

client = Protocol.create()
function client:onConnect()
  local message = OutputMessage.create()
  message:addString('ping')
  client:send(message, false)
  client:recv()
end
function client:onRecv(message)
  print('client got ' .. message:getString() .. ' ' .. message:getU32())
  client:disconnect()
  server:close()
  g_app.exit()
end
function client:onError(text, code) print('client error ' .. text) g_app.exit() end
client:connect('127.0.0.1', $PORT)
)",
                                                    {{"$PORT", std::to_string(closedPort())}}));
    // Status 0 alone does not prove the exchange, since the watchdog also ends the client through
    // g_app.exit; the printed lines below do.
    const auto result = runProgram(MORLIXA_BINARY, {}, {workDir.path(), {}}, 60s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("messages checked"));
    EXPECT_THAT(result.out, HasSubstr("accepted 0 from 127.0.0.1"));
    EXPECT_THAT(result.out, HasSubstr("server got ping"));
    // 4000000000 is above the signed 32-bit maximum, so this line shows that getU32 hands the
    // value back unsigned.
    EXPECT_THAT(result.out, HasSubstr("client got pong ping 4000000000"));
}

TEST(ClientNetwork, ScriptsReachARelayThroughTheProxyEvenWhenAnotherSendsGarbage)
{
    RelayFixture good;
    good.setEcho(true);
    RelayFixture bad;
    // The garbage is a u16 length of 11 followed by eleven 0x7F bytes.
    bad.setGarbageOnData(RelayFixture::u16(11) + std::string(11, '\x7F'));
    TempDir workDir;
    workDir.write("init.lua", Watchdog + withValues(R"(
g_proxy.addProxy('127.0.0.1', $GOOD, 0)
g_proxy.addProxy('127.0.0.1', $BAD, 0)
local badKey = '127.0.0.1:' .. $BAD

-- Runs `step` once `condition` holds, looking every 20 ms.
local function when(condition, step)
  local event
  event = g_dispatcher.cycleEvent(function()
    if condition() then event:cancel() step() end
  end, 20)
end

local function send(text)
  local message = OutputMessage.create()
  message:addString(text)
  client:send(message, false)
end

client = Protocol.create()
function client:onRecv(message)
  local text = message:getString()
  print('echo ' .. text)
  if text == 'one' then
    -- The bad relay answered the same packet with garbage: wait until its proxy gave up on it.
    when(function() return g_proxy.getProxies()[badKey] == 5000 end, function() send('two') end)
  elseif text == 'two' then
    client:disconnect()
    g_app.exit()
  end
end
function client:onError(text, code) print('client error ' .. text) g_app.exit() end
client:connect('proxy', 7171)
assert(client:isConnected())

-- Both relays carry the session before anything is sent.
when(function()
  local sessions = 0
  for _, info in pairs(g_proxy.getProxiesDebugInfo()) do
    if info:find(' Sess: 1 ', 1, true) then sessions = sessions + 1 end
  end
  return sessions == 2
end, function() send('one') end)
)",
                                                    {{"$GOOD", std::to_string(good.port())},
                                                     {"$BAD", std::to_string(bad.port())}}));
    const auto result = runProgram(MORLIXA_BINARY, {}, {workDir.path(), {}}, 60s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("echo one"));
    EXPECT_THAT(result.out, HasSubstr("echo two"));
    const auto badPackets = bad.packets();
    // A packet numbered 1 at the bad relay shows that it did carry session data, so the test
    // passes through the garbage path rather than around that relay.
    EXPECT_TRUE(std::ranges::any_of(badPackets, [](const RelayFixture::Packet& p) { return p.number == 1; }))
        << "the bad relay carried the session and answered its data with garbage";
}
