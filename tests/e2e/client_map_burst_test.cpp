// The client logged in to a game server on 127.0.0.1 that sends a burst of full map descriptions, each moving
// the centre one square east: every description is applied, in order; the map scripts read afterwards is
// the last description's; the resident memory after the burst stays near what it was before it (taken
// after a few descriptions, once the client has drawn for a second and its start-up allocations are done). The logic thread's time for
// the burst is printed as a figure, not tested.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "client/things/dat_bytes.h"
#include "net/game_server_fixture.h"
#include "net/reference_framing.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

constexpr int Descriptions = 2000;
// Descriptions before the burst, after which the resident memory is taken.
constexpr int Warmup = 100;
constexpr int FirstX = 1000;
constexpr int CenterY = 1000;
// The default view's aware area: 18 x 14 squares on the eight floors down to the sea floor.
constexpr int AwareSquares = 18 * 14 * 8;
constexpr uint16_t BurstItem = 100;
constexpr uint16_t LastLowerItem = 101;
constexpr uint16_t LastUpperItem = 102;
constexpr long MaxGrowthKiB = 20 * 1024;
// The sanitizers keep freed memory in quarantine and shadow, so a sanitized client's resident size says
// nothing about what it keeps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif

const std::string BurstScript = R"lua(
g_dispatcher.scheduleEvent(function() print('timed out') io.stdout:flush() g_app.exit() end, 120000)
g_gameConfig.setLastSupportedVersion(1098)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
assert(g_things.loadDat('/things'), 'the dat did not load')

local applied, misplaced = 0, 0
local startMillis = 0
g_game.onTeleport = function(player, newPosition, oldPosition)
  if newPosition.x ~= $FIRST_X + applied or newPosition.y ~= $CENTER_Y or newPosition.z ~= 7 then
    misplaced = misplaced + 1
  end
  applied = applied + 1
  if applied == $WARMUP then
    -- Once the client has drawn for a second its start-up allocations are done.
    local settled
    settled = g_dispatcher.cycleEvent(function()
      if g_app.getFps() > 0 then
        settled:cancel()
        print('warm-up applied') io.stdout:flush()
      end
    end, 20)
  elseif applied == $WARMUP + 1 then
    startMillis = g_clock.millis()
  elseif applied == $WARMUP + $COUNT then
    local burstMillis = g_clock.millis() - startMillis
    -- Every tile the map holds, with its things' ids.
    local tiles, lastLook = 0, 0
    for _, tile in ipairs(g_map.getTiles(-1)) do
      tiles = tiles + 1
      local ids = {}
      for _, thing in ipairs(tile:getThings()) do table.insert(ids, thing:getId()) end
      if table.concat(ids, ' ') == '$LAST_IDS' then lastLook = lastLook + 1 end
    end
    local center = g_map.getCentralPosition()
    print(string.format('applied %d misplaced %d center %d %d %d tiles %d last-look %d', applied, misplaced,
                        center.x, center.y, center.z, tiles, lastLook))
    print(string.format('burst-wall-ms %d', burstMillis))
    io.stdout:flush()
  end
end
g_game.onGameEnd = function() g_app.exit() end
g_game.loginWorld('1', 'pw', 'World', '127.0.0.1', $PORT, 'Knight', '', '', '')
)lua";

std::string burstScriptWith(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

// A full description centred on (x, CenterY, 7): every square holds the given items.
std::string mapDescription(int x, std::initializer_list<uint16_t> items)
{
    std::string square;
    for (const uint16_t id : items)
        square += reference::u16(id);
    square += reference::u16(0xFF00);
    std::string body;
    body.reserve(6 + square.size() * AwareSquares);
    body += '\x64';
    body += reference::u16(static_cast<uint32_t>(x));
    body += reference::u16(CenterY);
    body += '\x07';
    for (int i = 0; i < AwareSquares; ++i)
        body += square;
    return body;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Each thread's user and system time in clock ticks.
std::map<std::string, long> threadTicks(pid_t pid)
{
    std::map<std::string, long> ticks;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0;
        long stime = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number) {
            if (number == 14)
                utime = std::stol(field);
            else if (number == 15)
                stime = std::stol(field);
        }
        ticks[task.path().filename().string()] = utime + stime;
    }
    return ticks;
}

} // namespace

TEST(ClientMapBurst, EveryDescriptionIsAppliedInOrderAndTheLastIsWhatScriptsRead)
{
    GameServerFixture server(nullptr);
    TempDir workDir;
    workDir.write("things.dat", plainDat(0x4A10, LastUpperItem, 1, 1, 1).data());
    workDir.write("init.lua",
                  burstScriptWith(BurstScript, {{"$PORT", std::to_string(server.port())},
                                           {"$FIRST_X", std::to_string(FirstX)},
                                           {"$CENTER_Y", std::to_string(CenterY)},
                                           {"$COUNT", std::to_string(Descriptions)},
                                           {"$WARMUP", std::to_string(Warmup)},
                                           {"$LAST_IDS", std::to_string(LastLowerItem) + " " +
                                                             std::to_string(LastUpperItem)}}));
    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {}});

    ASSERT_TRUE(server.accept(30s)) << client.out() << client.err();
    const std::string size = server.receive(2, 10s);
    ASSERT_EQ(size.size(), 2u) << "no login packet";
    ASSERT_FALSE(server.receive(static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8), 10s).empty());

    // At 1098 without features: the login answer (player id, server beat, bug-report flag and two bytes),
    // then enter game, then the warm-up maps.
    const std::string loginAnswer =
        "\x17" + reference::u32(0x10000001) + reference::u16(50) + std::string("\x01\x00\x00", 3) + "\x0F";
    server.send(reference::frame(loginAnswer, reference::Mode{}));
    for (int n = 0; n < Warmup; ++n)
        server.send(reference::frame(mapDescription(FirstX + n, {BurstItem}), reference::Mode{}));
    ASSERT_TRUE(client.waitForOutput("warm-up applied", 30s)) << client.out() << client.err();
    const long residentBefore = residentKiB(client.pid());
    const auto ticksBefore = threadTicks(client.pid());

    for (int n = Warmup; n < Warmup + Descriptions; ++n) {
        const bool last = n == Warmup + Descriptions - 1;
        const std::string body = last ? mapDescription(FirstX + n, {LastLowerItem, LastUpperItem})
                                      : mapDescription(FirstX + n, {BurstItem});
        server.send(reference::frame(body, reference::Mode{}));
    }
    ASSERT_TRUE(client.waitForOutput("burst-wall-ms", 60s)) << client.out() << client.err();
    const long residentAfter = residentKiB(client.pid());
    const auto ticksAfter = threadTicks(client.pid());

    // The busiest thread of the burst is the logic thread that applied it.
    long busiestTicks = 0;
    for (const auto& [thread, ticks] : ticksAfter) {
        const auto before = ticksBefore.find(thread);
        busiestTicks = std::max(busiestTicks, ticks - (before == ticksBefore.end() ? 0 : before->second));
    }
    std::cout << "burst of " << Descriptions << " descriptions: busiest thread "
              << busiestTicks * 1000 / sysconf(_SC_CLK_TCK) << " ms of CPU; resident " << residentBefore
              << " KiB before, " << residentAfter << " KiB after\n";

    server.closeClient();
    if (!client.wait(20s).has_value()) {
        client.signal(SIGTERM);
        client.wait(20s);
    }

    const std::string lastMap = std::to_string(FirstX + Warmup + Descriptions - 1) + " " + std::to_string(CenterY) + " 7";
    EXPECT_THAT(client.out(), HasSubstr("applied " + std::to_string(Warmup + Descriptions) + " misplaced 0 center " +
                                        lastMap + " tiles " + std::to_string(AwareSquares) + " last-look " +
                                        std::to_string(AwareSquares)))
        << client.out() << client.err();
    EXPECT_THAT(client.out() + client.err(), Not(HasSubstr("parse message exception")));
    ASSERT_GT(residentBefore, 0);
    if (!SanitizedBuild) {
        EXPECT_LT(residentAfter - residentBefore, MaxGrowthKiB)
            << "resident " << residentBefore << " KiB before the burst, " << residentAfter << " KiB after";
    }
}
