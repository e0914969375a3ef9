// The sample work directory's modules in the real client: the login window drawn in DejaVu Sans, a login
// against a local login server (the JSON request, the character list, the world connection, errors and
// answers that are not what a login answer holds), and "Watch a sample session" with its "Leave".
// The steps press the buttons by calling their click handlers, as a click would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/rect.h"
#include "graphics/image.h"
#include "net/login_server_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

#include "screenshot_pixels.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Loads the sample's modules as data/init.lua does, then the test's steps; helpers for the steps. `giveUp`
// (set before the script) bounds the run.
const char* const HarnessScript = R"lua(
keep = {}
function say(text) print(text) io.stdout:flush() end
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
g_resources.setWriteDir(dir, false)
g_modules.discoverModules()
g_modules.autoLoadModules(1000)

root = g_ui.getRootWidget()
function find(id) return root:recursiveGetChildById(id) end
function shown(id)
  local widget = find(id)
  return widget ~= nil and widget:isVisible()
end
function click(id) return find(id):onClick() end
-- Runs `action` once `condition` holds, checking every 20 ms.
function waitFor(condition, action)
  local check
  check = function()
    if condition() then action() else g_dispatcher.scheduleEvent(check, 20) end
  end
  keep[#keep + 1] = check
  check()
end
function finish()
  keep.exit = function() g_app.exit() end
  g_dispatcher.scheduleEvent(keep.exit, 200)
end
keep.timeout = function() say('timed out') g_app.exit() end
g_dispatcher.scheduleEvent(keep.timeout, giveUp)
dofile('/steps.lua')
)lua";

// A listening socket on 127.0.0.1 that tells whether a client connected.
class WorldListener
{
public:
    // Binds a TCP socket to the loopback address and listens with a backlog of 4. Any failing step
    // throws, so every listener that gets constructed has a port.
    WorldListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, so bind picks a free port and getsockname reads back which
        // one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~WorldListener() { close(m_fd); }

    uint16_t port() const { return m_port; }

    // Reports whether a connection is waiting, accepting and closing it at once. Returns false on
    // timeout, on a poll error or when accept fails.
    bool accepted(std::chrono::milliseconds timeout)
    {
        pollfd waiting{m_fd, POLLIN, 0};
        // The kernel completes and queues a connection even while nobody calls accept. So after
        // the client has exited, a 0 ms poll still finds a connection it made.
        if (poll(&waiting, 1, static_cast<int>(timeout.count())) != 1)
            return false;
        const int client = accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return false;
        close(client);
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class SampleModules : public ::testing::Test
{
protected:
    // Builds a new work directory holding the sample's four modules, the setup file, the font, and
    // the default thing set and session. Its init.lua declares giveUp ahead of the harness text,
    // in the same chunk, so the harness's timeout can read it.
    void SetUp() override
    {
        const fs::path data = fs::path(MORLIXA_SOURCE_DIR) / "data";
        for (const char* module : {"sample_ui", "enter_game", "game_screen", "game_things"})
            fs::copy(data / module, m_dir / module, fs::copy_options::recursive);
        fs::create_directories(m_dir / "data");
        fs::copy_file(data / "data/setup.vtml", m_dir / "data/setup.vtml");
        fs::create_directories(m_dir / "fonts");
        fs::copy_file(data / "fonts/DejaVuSans.ttf", m_dir / "fonts/DejaVuSans.ttf");
        useSet(MORLIXA_SAMPLE_THINGS, MORLIXA_SAMPLE_SESSION);
        // A sanitized client starts several times slower.
        m_dir.write("init.lua", "local giveUp = " + std::to_string(scaledTestTime(30s).count()) + "\n" + HarnessScript);
    }

    // The thing set and the session made from it that the work directory holds.
    void useSet(const fs::path& things, const fs::path& session)
    {
        // Overwriting matters because SetUp has already copied the default set; without it,
        // copy_file would throw on the existing files when a test switches to the art set.
        constexpr auto Overwrite = fs::copy_options::overwrite_existing;
        fs::create_directories(m_dir / "things/1098");
        for (const char* name : {"things.dat", "things.spr"})
            fs::copy_file(things / "1098" / name, m_dir / "things/1098" / name, Overwrite);
        fs::copy_file(things / "sets.lua", m_dir / "things/sets.lua", Overwrite);
        fs::create_directories(m_dir / "records");
        fs::copy_file(session / "sample.rec", m_dir / "records/sample.rec", Overwrite);
        fs::create_directories(m_dir / "images/game/console");
        fs::copy_file(session / "typing.png", m_dir / "images/game/console/typing.png", Overwrite);
    }

    // Writes the steps that the harness runs through dofile, then starts the client in the work
    // directory with OpenAL Soft's null driver, so no sound device is needed.
    ProgramResult run(const std::string& steps)
    {
        m_dir.write("steps.lua", steps);
        return runProgram(MORLIXA_BINARY, {}, {m_dir.path(), {{"ALSOFT_DRIVERS", "null"}}}, 60s);
    }

    // Reads a work directory file whole; a missing file reads as an empty string.
    std::string readFile(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A login answer with two characters on one world.
    static std::string twoCharacters(uint16_t worldPort)
    {
        // The single world's address and port belong to the test's WorldListener, so entering the
        // game connects there.
        const nlohmann::json answer = {
            {"session", {{"sessionkey", "key-1"}, {"status", "active"}}},
            {"playdata",
             {{"worlds",
               {{{"id", 0}, {"name", "Sample World"}, {"externaladdress", "127.0.0.1"}, {"externalport", worldPort}}}},
              {"characters", {{{"name", "Alice"}, {"worldid", 0}}, {{"name", "Bob"}, {"worldid", 0}}}}}},
        };
        return answer.dump();
    }

    // Types the login and presses "Log in"; once the character list or a message shows, prints what shows.
    static std::string loginSteps(uint16_t loginPort, const std::string& then)
    {
        // The Lua types into the fields, clicks, then waits for the character list or a message
        // box. The text of `then` is spliced into that callback after the lines it prints and
        // before its closing end.
        return "find('accountNameTextEdit'):setText('acc1')\n"
               "find('passwordTextEdit'):setText('pw-secret')\n"
               "find('serverUrlTextEdit'):setText('http://127.0.0.1:" + std::to_string(loginPort) + "/login.php')\n"
               "click('loginButton')\n"
               "waitFor(function() return shown('charactersWindow') or shown('messageBox') end, function()\n"
               "  if shown('messageBox') then say('message ' .. find('messageBoxText'):getText()) end\n"
               "  say('login window ' .. tostring(shown('enterGameWindow')))\n"
               "  local list = find('characterList')\n"
               "  if list then\n"
               "    for _, row in ipairs(list:getChildren()) do say('character ' .. row:getText()) end\n"
               "  end\n" +
               then + "\nend)\n";
    }

    // gtest builds a new fixture for each test, so each test gets its own TempDir.
    TempDir m_dir;
};

} // namespace

// Prints whether each login widget is visible, the fonts of both buttons and whether the password
// is hidden, then leaves through finish.
TEST_F(SampleModules, TheLoginWindowShowsItsFieldsAndBothButtonsInDejaVuSans)
{
    const ProgramResult result = run(R"lua(
waitFor(function() return g_window.isVisible() end, function()
  for _, id in ipairs({'enterGameWindow', 'accountNameTextEdit', 'passwordTextEdit', 'serverUrlTextEdit',
                       'loginButton', 'watchSampleButton'}) do
    say(id .. ' ' .. tostring(shown(id)))
  end
  say('font ' .. find('loginButton'):getFont() .. ' ' .. find('watchSampleButton'):getFont())
  say('password hidden ' .. tostring(find('passwordTextEdit'):isTextHidden()))
  finish()
end)
)lua");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    for (const char* id : {"enterGameWindow", "accountNameTextEdit", "passwordTextEdit", "serverUrlTextEdit",
                           "loginButton", "watchSampleButton"})
        EXPECT_THAT(result.out, HasSubstr(std::string(id) + " true"));
    EXPECT_THAT(result.out, HasSubstr("font DejaVuSans_14 DejaVuSans_14"));
    EXPECT_THAT(result.out, HasSubstr("password hidden true"));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("Lua exception")));
}

// Logs in against the local server, whose answer points the world at a WorldListener. The checks
// cover the listed characters, the login window going away, a connection reaching the world port,
// the single JSON request and what the settings file keeps.
TEST_F(SampleModules, LoggingInListsTheCharactersAndEntersTheWorldOfTheAnswer)
{
    LoginServer login;
    WorldListener world;
    login.answer(200, twoCharacters(world.port()));
    // After 'enterGameButton' is clicked, the client gets 1500 ms before it exits; the listener is
    // only checked afterwards.
    const ProgramResult result = run(loginSteps(login.port(), R"lua(
  say('selected ' .. tostring(find('characterList'):getChildByIndex(1) ~= nil))
  click('enterGameButton')
  keep.stop = function()
    say('logging ' .. tostring(g_game.isLogging()))
    finish()
  end
  g_dispatcher.scheduleEvent(keep.stop, 1500)
)lua"));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("character Alice\ncharacter Bob\n"));
    EXPECT_THAT(result.out, HasSubstr("login window false"));
    // Checked after the client has exited. The connection waits in the listener's queue, so no
    // waiting is needed here.
    EXPECT_TRUE(world.accepted(0ms)) << "no connection to the world's address and port\n" << result.out;

    const auto received = login.received();
    // Exactly one request is allowed: a retry or a second login would show up here.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/login.php");
    // The request goes to the URL's path with a JSON body whose email field carries the account
    // name.
    const nlohmann::json request = nlohmann::json::parse(received[0].body);
    EXPECT_EQ(request["email"], "acc1");
    EXPECT_EQ(request["password"], "pw-secret");
    EXPECT_THAT(received[0].contentType, HasSubstr("application/json"));

    // The URL and account are kept; the password never reaches a file or the output.
    const std::string settings = readFile("settings.vtml");
    EXPECT_THAT(settings, HasSubstr("acc1"));
    EXPECT_THAT(settings, HasSubstr("login.php"));
    EXPECT_THAT(settings + result.out + result.err, Not(HasSubstr("pw-secret")));
}

TEST_F(SampleModules, AnErrorAnswerOrOneThatIsNotALoginAnswerShowsAMessageAndKeepsTheLoginWindow)
{
    const struct
    {
        // body is what the login server answers; message is the whole line the steps must print
        // for it.
        std::string body;
        std::string message;
    } cases[] = {
        {R"({"errorCode": 3, "errorMessage": "Account name or password is not correct."})",
         "message Login failed: Account name or password is not correct. (3)"},
        {R"({"session": {}, "playdata": {"worlds": [{"id": 0, "name": "W"}], "characters": []}})",
         "message World 1 of the login answer lacks its id, name, address or port."},
        {R"({"session": {}, "playdata": {"worlds": [], "characters": [{"name": 5, "worldid": 0}]}})",
         "message Character 1 of the login answer lacks its name or world id."},
        {R"({"session": {}, "playdata": {"worlds": {}, "characters": [{"name": "A", "worldid": 9}]}})",
         "message Character A is on world 9, which the login answer does not list."},
        {R"({"session": {}, "playdata": {"worlds": [], "characters": []}})", "message This account has no characters."},
    };
    // The cases cover an error code, a world without address and port, a character whose name is a
    // number, a character on a world missing from an object-shaped worlds list, and no characters.
    // Counts in the messages start at 1.
    for (const auto& c : cases) {
        LoginServer login;
        login.answer(200, c.body);
        const ProgramResult result = run(loginSteps(login.port(), "finish()"));
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        // The trailing newline makes the message match up to the end of its line, not only as a
        // prefix.
        EXPECT_THAT(result.out, HasSubstr(c.message + "\n")) << c.body << "\n" << result.out;
        EXPECT_THAT(result.out, HasSubstr("login window true")) << c.body;
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("Lua exception"))) << c.body;
    }
}

namespace {

// Red, green and blue, as rgbAt reads them.
using Rgb = std::array<int, 3>;

// "<label> x y width height" in the client's output.
Rect rectAfter(const std::string& out, const std::string& label)
{
    // Finds the first occurrence of the label followed by a space. 'minimap' must therefore be
    // printed before 'minimap player', which also begins with 'minimap '. A missing label gives a
    // default Rect, and numbers that cannot be read stay 0.
    const size_t at = out.find(label + " ");
    if (at == std::string::npos)
        return {};
    std::istringstream fields(out.substr(at + label.size() + 1));
    int x = 0, y = 0, width = 0, height = 0;
    fields >> x >> y >> width >> height;
    return Rect(x, y, width, height);
}

// The pixels of the rectangle without a border of `inset` pixels, where outlines and neighbours bleed in.
std::vector<Rgb> pixelsInside(const Image& image, const Rect& rect, int inset)
{
    std::vector<Rgb> pixels;
    // Rows and columns run to bottom-inset and right-inset inclusive. Points outside the image are
    // skipped, so a rectangle partly or wholly off the screenshot yields fewer pixels or none.
    for (int y = rect.top() + inset; y <= rect.bottom() - inset; ++y) {
        for (int x = rect.left() + inset; x <= rect.right() - inset; ++x) {
            if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight())
                pixels.push_back(rgbAt(image, x, y));
        }
    }
    return pixels;
}

Rgb mean(const std::vector<Rgb>& pixels)
{
    long r = 0, g = 0, b = 0;
    for (const Rgb& p : pixels) {
        r += p[0];
        g += p[1];
        b += p[2];
    }
    // n is at least 1, so an empty list gives {0,0,0} instead of dividing by zero. Sums are
    // truncated: reds of 10 and 11 average to 10.
    const long n = std::max<long>(1, static_cast<long>(pixels.size()));
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

} // namespace

// Takes a screenshot at the login window, then watches the sample until the map shows. It leaves
// after 1 s and takes another screenshot once the login window is back. The checks cover going
// online, following the local player, the map panel being gone, and pixels around the login window
// matching those from before.
TEST_F(SampleModules, WatchingTheSampleShowsTheMapAndLeaveBringsTheLoginWindowBack)
{
    const ProgramResult result = run(R"lua(
local function shoot(name, after)
  g_app.doScreenshot(name)
  waitFor(function() return io.open(g_resources.getWriteDir() .. name, 'rb') ~= nil end, after)
end
waitFor(function() return g_window.isVisible() and shown('enterGameWindow') end, function()
  shoot('login.png', function()
    local pressed = g_clock.millis()
    click('watchSampleButton')
    waitFor(function() return g_game.isOnline() and shown('gameMapPanel') end, function()
      say(string.format('online after %d ms', g_clock.millis() - pressed))
      say('login window ' .. tostring(shown('enterGameWindow')))
      say('following ' .. tostring(find('gameMapPanel'):getFollowingCreature():getId() == g_game.getLocalPlayer():getId()))
      keep.leave = function()
        click('leaveButton')
        waitFor(function() return shown('enterGameWindow') end, function()
          say('back ' .. tostring(g_game.isOnline()) .. ' ' .. tostring(find('gameMapPanel') == nil))
          -- The window settles after the game screen went: a first shot may still be read from a frame
          -- drawn before, so the one compared is taken once the first is written, which takes longer the
          -- slower the client is.
          keep.settled = function() shoot('settling.png', function() shoot('back.png', finish) end) end
          g_dispatcher.scheduleEvent(keep.settled, 500)
        end)
      end
      g_dispatcher.scheduleEvent(keep.leave, 1000)
    end)
  end)
end)
)lua");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // How soon is a speed figure, not checked here: a loaded machine may take seconds.
    EXPECT_THAT(result.out, HasSubstr("online after ")) << result.out;
    EXPECT_THAT(result.out, HasSubstr("login window false"));
    EXPECT_THAT(result.out, HasSubstr("following true"));
    EXPECT_THAT(result.out, HasSubstr("back false true"));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("Lua exception")));

    // Around the login window the window shows what it showed before the replay, not the last map frame.
    const ImagePtr login = loadScreenshot((m_dir / "login.png").string());
    const ImagePtr back = loadScreenshot((m_dir / "back.png").string());
    ASSERT_NE(login, nullptr) << result.out;
    ASSERT_NE(back, nullptr) << result.out;
    // Equal sizes keep every sample point inside both images.
    ASSERT_EQ(login->getSize(), back->getSize());
    const int w = login->getWidth();
    const int h = login->getHeight();
    // The points sit 20 pixels in from the sides, at y 40 near the top and 20 above the bottom,
    // plus one at the bottom middle.
    for (const auto& [x, y] : {std::pair{20, 40}, std::pair{w - 20, 40}, std::pair{20, h - 20}, std::pair{w - 20, h - 20},
                               std::pair{w / 2, h - 20}}) {
        const Rgb after = rgbAt(*back, x, y);
        EXPECT_EQ(rgbAt(*login, x, y), after)
            << "(" << x << ", " << y << "): " << after[0] << " " << after[1] << " " << after[2] << " after the replay";
    }
}


// The sample's own art: the replay's grounds and walls read apart by colour, the pond is blue, and the minimap
// beside the map shows the squares around the local player.
TEST_F(SampleModules, TheSampleArtShowsDistinctGroundsAndTheMinimapAroundThePlayer)
{
    // Replaces the default set with the art set and its session; the session's sample.json names
    // the squares to inspect by kind.
    useSet(MORLIXA_SAMPLE_ART_THINGS, MORLIXA_SAMPLE_ART_SESSION);
    std::ifstream describe(fs::path(MORLIXA_SAMPLE_ART_SESSION) / "sample.json");
    const nlohmann::json scene = nlohmann::json::parse(describe);
    std::string squares = "local shownSquares = {";
    // Each entry becomes a Lua table field, for example a grass entry [10, 12, 7] becomes grass =
    // {x = 10, y = 12, z = 7}, so every kind must be a valid Lua name.
    for (const auto& [kind, square] : scene.at("shownSquares").items())
        squares += kind + " = {x = " + square[0].dump() + ", y = " + square[1].dump() + ", z = " + square[2].dump() + "},";
    squares += "}\n";

    const ProgramResult result = run(squares + R"lua(
local function say_rect(label, r) say(string.format('%s %d %d %d %d', label, r.x, r.y, r.width, r.height)) end
waitFor(function() return g_window.isVisible() end, function()
  click('watchSampleButton')
  waitFor(function() return g_game.isOnline() and shown('gameMapPanel') and g_game.getLocalPlayer():getPosition() end, function()
    -- Long enough for the first map frame on a loaded machine; before the first effect and the dusk.
    keep.shoot = function()
      local map = find('gameMapPanel')
      for kind, square in pairs(shownSquares) do say_rect('square ' .. kind, map:getTileRect(square)) end
      local minimap = find('gameMinimap')
      say_rect('minimap', minimap:getRect())
      say_rect('minimap player', minimap:getTileRect(g_game.getLocalPlayer():getPosition()))
      g_app.doScreenshot('art.png')
      waitFor(function() return io.open(g_resources.getWriteDir() .. 'art.png', 'rb') ~= nil end, finish)
    end
    g_dispatcher.scheduleEvent(keep.shoot, 2500)
  end)
end)
)lua");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("Lua exception")));
    const ImagePtr shot = loadScreenshot((m_dir / "art.png").string());
    ASSERT_NE(shot, nullptr) << result.out;

    std::vector<std::pair<std::string, Rgb>> colours;
    // Only these five kinds are checked, and each must have been printed with a valid rectangle.
    for (const char* kind : {"grass", "water", "sand", "wall", "roof"}) {
        const Rect square = rectAfter(result.out, std::string("square ") + kind);
        ASSERT_TRUE(square.isValid()) << kind << "\n" << result.out;
        // With an inset of an eighth of the width, a 32-pixel square loses 4 pixels on each side.
        const std::vector<Rgb> pixels = pixelsInside(*shot, square, square.width() / 8);
        ASSERT_FALSE(pixels.empty()) << kind;
        colours.emplace_back(kind, mean(pixels));
        if (std::string(kind) == "water") {
            const auto blue = std::count_if(pixels.begin(), pixels.end(), [](const Rgb& p) { return p[2] > p[0] && p[2] > p[1]; });
            // At least 90% of water pixels must have blue above both red and green: with 500
            // pixels, 450 or more.
            EXPECT_GE(blue * 10, static_cast<long>(pixels.size()) * 9) << "water pixels are blue";
        }
    }
    for (size_t i = 0; i < colours.size(); ++i) {
        for (size_t j = i + 1; j < colours.size(); ++j) {
            const Rgb& a = colours[i].second;
            const Rgb& b = colours[j].second;
            // Every pair of mean colours must differ by more than 40, summed over the channels.
            // For example, (100,150,50) against (120,140,60) sums to exactly 40 and fails.
            EXPECT_GT(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 40)
                << colours[i].first << " and " << colours[j].first << " look alike";
        }
    }

    // The minimap knows the squares around the player: they are coloured, not the widget's black.
    const Rect minimap = rectAfter(result.out, "minimap");
    const Rect player = rectAfter(result.out, "minimap player");
    ASSERT_TRUE(minimap.isValid() && player.isValid()) << result.out;
    // A 24x24 box centred on the player's minimap square; it must lie wholly inside the minimap.
    const Rect around(player.center().x - 12, player.center().y - 12, 24, 24);
    ASSERT_TRUE(minimap.contains(around.topLeft()) && minimap.contains(around.bottomRight())) << result.out;
    const std::vector<Rgb> known = pixelsInside(*shot, around, 0);
    // A pixel counts as coloured when its channels sum above 60, and 90% of the box must be
    // coloured.
    const auto coloured = std::count_if(known.begin(), known.end(), [](const Rgb& p) { return p[0] + p[1] + p[2] > 60; });
    EXPECT_GE(coloured * 10, static_cast<long>(known.size()) * 9) << "the minimap around the player";
}

// Replays the art session with OpenAL Soft writing its mix to a wave file. The checks are that
// item ambience sources were playing and that the file holds sound.
TEST_F(SampleModules, WatchingTheSamplePlaysItsAmbienceToTheSoundOutput)
{
    // What `make run` plays: the art set with its session, the sounds catalog beside its thing types, and
    // the catalog's tones where the client plays catalog sounds from.
    useSet(MORLIXA_SAMPLE_ART_THINGS, MORLIXA_SAMPLE_ART_SESSION);
    const fs::path things = MORLIXA_SAMPLE_ART_THINGS;
    fs::copy(things / "sounds", m_dir / "things/sounds", fs::copy_options::recursive);
    fs::create_directories(m_dir / "sounds");
    fs::copy(fs::path(MORLIXA_SAMPLE_TONES) / "1098", m_dir / "sounds/1098", fs::copy_options::recursive);
    const fs::path wav = m_dir / "mix.wav";
    // OpenAL Soft's wave-writer settings: 48 kHz stereo int16 samples into mix.wav, which the
    // checks below read as 16-bit values.
    m_dir.write("alsoft.conf", "[general]\nfrequency = 48000\nchannels = stereo\nsample-type = int16\n[wave]\nfile = " +
                                   wav.string() + "\n");
    // Written here instead of through run(), which would force the null driver; the client is
    // started below with the wave driver and this config.
    m_dir.write("steps.lua", R"lua(
waitFor(function() return g_window.isVisible() end, function()
  click('watchSampleButton')
  waitFor(function() return g_game.isOnline() and shown('gameMapPanel') end, function()
    keep.listen = function()
      local ambient = 0
      for _, source in ipairs(g_sounds.getDebugSnapshot().sources) do
        if source.kind == 'item-ambient' then ambient = ambient + 1 end
      end
      say('ambient sources ' .. ambient)
      finish()
    end
    g_dispatcher.scheduleEvent(keep.listen, 2000)
  end)
end)
)lua");
    const ProgramResult result = runProgram(
        MORLIXA_BINARY, {},
        {m_dir.path(), {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (m_dir / "alsoft.conf").string()}}}, 60s);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, Not(HasSubstr("ambient sources 0")));
    EXPECT_THAT(result.out, HasSubstr("ambient sources "));

    // The loudest 16-bit sample of the mix: well above the writer's dither.
    const std::string mix = readFile("mix.wav");
    // The samples follow the first 'data' chunk id and its 4-byte size, hence data + 8.
    const size_t data = mix.find("data");
    ASSERT_NE(data, std::string::npos) << "no wave data in " << mix.size() << " bytes";
    int peak = 0;
    // Two bytes per sample; the bound leaves out a trailing odd byte.
    for (size_t at = data + 8; at + 1 < mix.size(); at += 2) {
        int16_t sample = 0;
        // memcpy reads the sample in host byte order and avoids an unaligned int16 read.
        std::memcpy(&sample, mix.data() + at, 2);
        // Widened to int before abs, so -32768 gives 32768.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 300);
}
