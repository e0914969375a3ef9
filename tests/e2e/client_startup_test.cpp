/*
 * Starts the client binary in a temporary work directory and checks its start-up and shutdown
 * behaviour from outside. The tests cover the help options, the first log line, the fatal exit
 * with status 255 when no work directory or a broken init.lua is found, and closing on signals.
 * They also cover what init.lua can reach: the clock, frame-rate reports, modules, downloads
 * through g_http and restarts. runProgram runs the client to its end, while ChildProcess keeps it
 * running so the test can wait for output, send signals and then wait for the status.
 */
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/http_test_server.h"
#include "support/await_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

const std::string Client = MORLIXA_BINARY;

// The expected help text as printed after "Usage: " and the program path the client was started
// with.
const char* const Usage = " [options]\n"
                          "\n"
                          "General options:\n"
                          "  --help, -h, /?              Show this help message and exit\n"
                          "  --user-dir=<path>           Use <path> for configs/profiles instead of the default user dir\n"
                          "\n"
                          "DAT debugging:\n"
                          "  --dump-dat-to-json=<path|ver> Dump the specified Velna DAT file or version as JSON (requires FRAMEWORK_EDITOR build)\n"
                          "    --dump-dat-output=<path>    Write JSON to file instead of stdout\n"
                          "    --dump-dat-compact          Emit compact (single-line) JSON\n";

// The console sink colours the level name; tests read the plain text.
std::string withoutColours(const std::string& text)
{
    // Drops SGR escape sequences such as ESC "[32m", so "[info]" and similar text can be matched
    // literally.
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

class ClientStartup : public ::testing::Test
{
protected:
    // Without a file here the directory is as empty as in ClientStartupWithoutWorkDir, where the
    // client ends with status 255.
    void SetUp() override { workDir.write("init.lua", "-- sample\n"); }

    ChildProcess::Options inWorkDir() const { return {workDir.path(), {}}; }

    TempDir workDir;
};

} // namespace

TEST_F(ClientStartup, HelpSpellingsPrintTheUsageAndExit)
{
    // Each spelling follows another option, so help is recognised wherever it appears, not only
    // first.
    for (const std::string spelling : {"--help", "-h", "/?"}) {
        const auto result = runProgram(Client, {"--other", spelling}, inWorkDir());
        EXPECT_EQ(result.status, 0) << spelling;
        EXPECT_THAT(result.out, HasSubstr("Usage: " + Client + Usage)) << spelling;
        // The client logs its startup options only when it goes on to start, so their absence
        // shows that help ended the run first.
        EXPECT_THAT(result.out, Not(HasSubstr("Startup options"))) << "nothing is initialised for " << spelling;
    }
}

TEST_F(ClientStartup, FirstLineTellsWhenTheApplicationStarted)
{
    const auto result = runProgram(Client, {"--help"}, inWorkDir());
    // The text up to the first newline, or all of it if there is none; colour codes would break
    // the anchored match.
    const std::string firstLine = withoutColours(result.out.substr(0, result.out.find('\n')));
    // A bracketed timestamp with milliseconds and the info level, then the start time as a
    // three-letter month, two-digit day, four-digit year and clock time.
    EXPECT_TRUE(std::regex_match(
        firstLine, std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[info\] Application started at )"
                              R"([A-Z][a-z]{2} \d\d \d{4} \d\d:\d\d:\d\d)")))
        << firstLine;
}

TEST(ClientStartupWithoutWorkDir, EndsWithTheFatalMessageAndStatus255)
{
    TempDir empty;
    // The help request is answered only after the work directory was found.
    const auto result = runProgram(Client, {"--help"}, {empty.path(), {}});
    EXPECT_EQ(result.status, 255);
    EXPECT_THAT(result.err, HasSubstr("Unable to find work directory, the application cannot be initialized."));
    EXPECT_THAT(result.out, Not(HasSubstr("Usage:")));
}

TEST_F(ClientStartup, TerminateThenInterruptCloseTheClientOnce)
{
    // "--HELP" does not end the run, so the client starts and logs both options, each after a
    // space.
    ChildProcess client(Client, {"--HELP", "-x"}, inWorkDir());
    ASSERT_TRUE(client.waitForOutput("Startup options:  --HELP -x", 20s)) << client.out() << client.err();

    client.signal(SIGTERM);
    // Both close signals arrive back to back; the client must still end with status 0 and never
    // print the usage.
    client.signal(SIGINT);
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value()) << "the client did not stop";
    EXPECT_EQ(*status, 0) << client.err();
    EXPECT_THAT(client.out(), Not(HasSubstr("Usage:")));
}

TEST_F(ClientStartup, RunsInitLuaAndEndsFatallyWhenItFails)
{
    workDir.write("init.lua", "print('init ran')\n");
    ChildProcess client(Client, {"-x"}, inWorkDir());
    // The signal handlers exist once the options are logged; the close is acted on after init.lua ran.
    ASSERT_TRUE(client.waitForOutput("Startup options:  -x", 20s)) << client.out() << client.err();
    client.signal(SIGTERM);
    // wait returns an optional status, so this also fails if the client has not ended within 20 s.
    EXPECT_EQ(client.wait(20s), 0);
    EXPECT_THAT(client.out(), HasSubstr("init ran"));

    workDir.write("init.lua", "this is not lua\n");
    const auto result = runProgram(Client, {}, inWorkDir());
    EXPECT_EQ(result.status, 255);
    EXPECT_THAT(result.err, HasSubstr("Unable to run script init.lua!"));
    // A syntax error ends the client with status 255, and the Lua error with its file and line
    // goes to standard output.
    EXPECT_THAT(withoutColours(result.out), HasSubstr("init.lua:1:"));
}

TEST_F(ClientStartup, InitLuaReadsAClockThatCountsFromNowNotFromZero)
{
    // Delays that init.lua schedules count from g_clock, which must not still read the start of the process.
    workDir.write("init.lua", "print('clock in init.lua: ' .. (g_clock.micros() > 0 and 'running' or 'zero'))\n"
                              "g_app.exit()\n");
    const auto result = runProgram(Client, {}, inWorkDir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("clock in init.lua: running"));
}

TEST_F(ClientStartup, ScriptsHearTheFrameRateOnceASecond)
{
    // Keeps the client's g_app table if init.lua sees one, and adds onFps to it.
    workDir.write("init.lua", "g_app = g_app or {}\n"
                              "local reports = 0\n"
                              "function g_app.onFps(fps)\n"
                              "  reports = reports + 1\n"
                              "  print('fps report ' .. reports .. ': ' .. fps)\n"
                              "  io.stdout:flush()\n"
                              "end\n");
    ChildProcess client(Client, {"-x"}, inWorkDir());
    // Generous: under a loaded test run the software renderer may take long to show its first frames.
    ASSERT_TRUE(client.waitForOutput("fps report 2: ", 60s)) << client.out() << client.err();
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(20s), 0);
}

TEST_F(ClientStartup, ScriptsDriveTheClientThroughItsSingletons)
{
    // The module's priority 10 is below the 1000 that init.lua passes to autoLoadModules, and its
    // onLoad calls greet, which hello.lua defines.
    workDir.write("modules/hello/hello.vtmod", "Module\n"
                                               "  name: hello\n"
                                               "  autoload: true\n"
                                               "  autoload-priority: 10\n"
                                               "  scripts: [hello]\n"
                                               "  @onLoad: |\n"
                                               "    greet()\n");
    workDir.write("modules/hello/hello.lua", "function greet() g_logger.info('hello from a module') end\n");
    workDir.write("init.lua", R"(
assert(g_app.getName() == 'Vantor - Ashfall')
assert(g_resources.fileExists('/init.lua'))
assert(g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true))
g_modules.discoverModules()
g_modules.autoLoadModules(1000)
assert(g_modules.getModule('hello'):isLoaded())
g_dispatcher.scheduleEvent(function() g_logger.info('leaving'); g_app.exit() end, 100)
)");
    // A failing init.lua ends the client with status 255, so status 0 also shows that every
    // assertion held.
    const auto result = runProgram(Client, {}, inWorkDir());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("hello from a module"));
    EXPECT_THAT(result.out, HasSubstr("leaving"));
}

TEST_F(ClientStartup, ScriptsDownloadThroughGHttpAndReadTheFileFromTheCache)
{
    HttpTestServer server;
    workDir.write("init.lua", R"(
function g_http.onDownload(id, url, err, path, checksum)
  g_logger.info('downloaded ' .. id .. ' [' .. err .. '] ' .. g_resources.readFileContents('/downloads/page.txt') ..
                ' ' .. checksum)
  g_app.exit()
end
g_http.download(')" + server.url("/hello") + R"(', 'page.txt', 5)
)");
    const auto result = runProgram(Client, {}, inWorkDir());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // Download id 1, an empty error, the cached file's text and its checksum, all from one log
    // line.
    EXPECT_THAT(result.out, HasSubstr("downloaded 1 [] hello 3610a686")) << result.out << result.err;
}

TEST_F(ClientStartup, RestartStartsTheProgramWithTheSameArgumentsEachTime)
{
    // Each run notes its options; the first two restart the client, the third hands in the notes with its
    // process id and exits.
    workDir.write("init.lua", R"(
local notes = io.open('runs.part', 'a')
notes:write('[' .. g_app.getStartupOptions() .. ']\n')
notes:close()
local runs = 0
for _ in io.lines('runs.part') do runs = runs + 1 end
if runs < 3 then
  g_dispatcher.scheduleEvent(function() g_app.restart() end, 10)
else
  notes = io.open('runs.part', 'a')
  notes:write(g_platform.getProcessId() .. '\n')
  notes:close()
  os.rename('runs.part', 'runs.txt')
  g_dispatcher.scheduleEvent(function() g_app.exit() end, 10)
end
)");
    const std::string userDir = (workDir / "user").string();
    // The later runs write to the first one's output too: it stays open until they are done.
    ChildProcess first(Client, {"-x", "--user-dir=" + userDir}, inWorkDir());
    EXPECT_EQ(first.wait(60s), 0) << first.out() << first.err();

    // runs.txt appears only through the third run's rename, so a partly written notes file is
    // never read.
    const std::vector<std::string> lines = awaitLines(workDir / "runs.txt", 60s);
    ASSERT_EQ(lines.size(), 4u) << "the third run did not finish";
    const std::string options = "[ -x --user-dir=" + userDir + "]";
    // Each options line has a space before "-x", as g_app.getStartupOptions returns them.
    EXPECT_THAT(std::vector(lines.begin(), lines.begin() + 3), ElementsAre(options, options, options));
    // The last run is not this test's child: its folder goes only once it has ended.
    const std::string stat = "/proc/" + lines[3] + "/stat";
    // The pid's /proc stat file is read until it is gone or the process is a zombie, polling every
    // 5 ms for up to 30 s.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        std::ifstream in(stat);
        std::string pid, name, state;
        if (!(in >> pid >> name >> state) || state == "Z")
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the last run did not end";
        std::this_thread::sleep_for(5ms);
    }
}
