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

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "graphics/image.h"
#include "net/login_server_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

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
    WorldListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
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

    bool accepted(std::chrono::milliseconds timeout)
    {
        pollfd waiting{m_fd, POLLIN, 0};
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
    void SetUp() override
    {
        const fs::path data = fs::path(MORLIXA_SOURCE_DIR) / "data";
        for (const char* module : {"sample_ui", "enter_game", "game_screen", "game_things"})
            fs::copy(data / module, m_dir / module, fs::copy_options::recursive);
        fs::create_directories(m_dir / "data");
        fs::copy_file(data / "data/setup.vtml", m_dir / "data/setup.vtml");
        fs::create_directories(m_dir / "fonts");
        fs::copy_file(data / "fonts/DejaVuSans.ttf", m_dir / "fonts/DejaVuSans.ttf");
        const fs::path things = MORLIXA_SAMPLE_THINGS;
        fs::create_directories(m_dir / "things/1098");
        for (const char* name : {"things.dat", "things.spr"})
            fs::copy_file(things / "1098" / name, m_dir / "things/1098" / name);
        fs::copy_file(things / "manifest.lua", m_dir / "things/manifest.lua");
        fs::create_directories(m_dir / "records");
        fs::copy_file(fs::path(MORLIXA_SAMPLE_SESSION) / "sample.rec", m_dir / "records/sample.rec");
        fs::create_directories(m_dir / "images/game/console");
        fs::copy_file(fs::path(MORLIXA_SAMPLE_SESSION) / "typing.png", m_dir / "images/game/console/typing.png");
        // A sanitized client starts several times slower.
        m_dir.write("init.lua", "local giveUp = " + std::to_string(scaledTestTime(30s).count()) + "\n" + HarnessScript);
    }

    ProgramResult run(const std::string& steps)
    {
        m_dir.write("steps.lua", steps);
        return runProgram(MORLIXA_BINARY, {}, {m_dir.path(), {{"ALSOFT_DRIVERS", "null"}}}, 60s);
    }

    std::string readFile(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A login answer with two characters on one world.
    static std::string twoCharacters(uint16_t worldPort)
    {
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

    TempDir m_dir;
};

} // namespace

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

TEST_F(SampleModules, LoggingInListsTheCharactersAndEntersTheWorldOfTheAnswer)
{
    LoginServer login;
    WorldListener world;
    login.answer(200, twoCharacters(world.port()));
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
    EXPECT_TRUE(world.accepted(0ms)) << "no connection to the world's address and port\n" << result.out;

    const auto received = login.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "/login.php");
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
    for (const auto& c : cases) {
        LoginServer login;
        login.answer(200, c.body);
        const ProgramResult result = run(loginSteps(login.port(), "finish()"));
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.message + "\n")) << c.body << "\n" << result.out;
        EXPECT_THAT(result.out, HasSubstr("login window true")) << c.body;
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("Lua exception"))) << c.body;
    }
}

TEST_F(SampleModules, WatchingTheSampleShowsTheMapAndLeaveBringsTheLoginWindowBack)
{
    const ProgramResult result = run(R"lua(
waitFor(function() return g_window.isVisible() end, function()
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
        finish()
      end)
    end
    g_dispatcher.scheduleEvent(keep.leave, 1000)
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
}
