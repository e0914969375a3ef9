/*
 * Exercises Logger through its public calls: level filtering, the bounded history and its replay,
 * onLog delivery through g_dispatcher, the guard that keeps a handler's own messages from reaching
 * it again, function-name trailers, messages from other threads, log files, the fatal exit and
 * script stacks in traces. Handler calls and cross-thread messages are posted to the dispatcher
 * and run only when deliverPosted polls it, so tests check state both before and after polling.
 * Tests that install onLog reset it to nullptr before returning, since each handler captures
 * locals of its test.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/thread_number.h"
#include "lua/lua_interface.h"

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

// Copies only the text of each history entry, oldest first, so matchers can compare against plain
// strings.
std::vector<std::string> historyTexts(const Logger& logger)
{
    std::vector<std::string> texts;
    for (const auto& entry : logger.getHistory())
        texts.push_back(entry.text);
    return texts;
}

std::string readLog(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class LoggerTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test, so the global dispatcher is ready for what Logger
    // posts and for poll.
    static void SetUpTestSuite() { g_dispatcher.init(2); }

    // Runs what the logger posted to the dispatcher.
    static void deliverPosted() { g_dispatcher.poll(); }

    // gtest builds a new fixture for each test, so every TEST_F starts with an empty history.
    Logger logger;
};

} // namespace

TEST_F(LoggerTest, WritesOnlyFromInfoUpAndFromTheMinimumLevel)
{
    // Even with the minimum at LogFine, fine and debug messages are dropped: only info and above
    // reach the history.
    for (const auto minimum : {Fw::LogFine, Fw::LogDebug, Fw::LogInfo}) {
        Logger each;
        each.setLevel(minimum);
        each.log(Fw::LogFine, "fine");
        each.debug("debug");
        each.info("info");
        EXPECT_THAT(historyTexts(each), ElementsAre("info")) << "minimum " << int(minimum);
    }

    // Raising the minimum above info drops info as well.
    logger.setLevel(Fw::LogWarning);
    logger.info("dropped");
    logger.warning("kept");
    EXPECT_THAT(historyTexts(logger), ElementsAre("kept"));
}

TEST_F(LoggerTest, HistoryKeepsTheLastThousandMessagesAndReplaysThemInOrder)
{
    // One past the cap: with MaxHistory at 1000, message 1 is evicted, leaving messages 2 to 1001
    // in order.
    for (int i = 1; i <= 1001; ++i)
        logger.info("message {}", i);

    const auto history = logger.getHistory();
    ASSERT_THAT(history, SizeIs(Logger::MaxHistory));
    EXPECT_EQ(history.front().text, "message 2");
    EXPECT_EQ(history.back().text, "message 1001");

    std::vector<std::string> replayed;
    logger.setOnLog([&](Fw::LogLevel, std::string_view text, int64_t) { replayed.emplace_back(text); });
    // The checks below run without polling, so the replay calls the handler within fireOldMessages
    // itself.
    logger.fireOldMessages();
    ASSERT_THAT(replayed, SizeIs(Logger::MaxHistory));
    EXPECT_EQ(replayed.front(), "message 2");
    EXPECT_EQ(replayed.back(), "message 1001");
    logger.setOnLog(nullptr);
}

TEST_F(LoggerTest, BracesInTheTextAreWrittenUnchanged)
{
    // With no arguments passed, braces that look like format fields, or an unclosed one, come
    // through literally.
    logger.info("{} stays {0} as it is {");
    EXPECT_THAT(historyTexts(logger), ElementsAre("{} stays {0} as it is {"));
}

TEST_F(LoggerTest, OnLogRunsAsAnEventNeverInsideLog)
{
    std::vector<std::string> heard;
    logger.setOnLog([&](Fw::LogLevel level, std::string_view text, int64_t time) {
        EXPECT_EQ(level, Fw::LogError);
        EXPECT_GT(time, 0);
        heard.emplace_back(text);
    });

    logger.error("failure");
    // Nothing is heard yet: log only posts the handler call, which runs when the dispatcher is
    // polled.
    EXPECT_THAT(heard, IsEmpty());
    deliverPosted();
    EXPECT_THAT(heard, ElementsAre("failure"));
    logger.setOnLog(nullptr);
}

TEST_F(LoggerTest, WhatOnLogWritesIsNotHandedToItAgain)
{
    std::vector<std::string> heard;
    logger.setOnLog([&](Fw::LogLevel, std::string_view text, int64_t) {
        heard.emplace_back(text);
        // Both of these messages land in the history but are not passed to this handler again,
        // even over the three polls below.
        logger.info(fmt::format("heard {}", text));
        logger.error("the handler failed"); // as a script's failure is reported
    });

    logger.warning("first");
    for (int poll = 0; poll < 3; ++poll)
        deliverPosted();
    EXPECT_THAT(heard, ElementsAre("first"));

    // Replaying the history is a run of onLog too.
    heard.clear();
    // The replay hands all 3 history entries to the handler; the 6 messages it logs meanwhile are
    // not handed back.
    logger.fireOldMessages();
    deliverPosted();
    EXPECT_THAT(heard, ElementsAre("first", "heard first", "the handler failed"));
    // Worked count: 3 entries before the replay, and each of the 3 replayed calls logs 2 more,
    // giving 3 + 3 × 2 = 9.
    EXPECT_THAT(historyTexts(logger), SizeIs(9));

    // Outside the handler, messages reach it again.
    heard.clear();
    logger.warning("second");
    deliverPosted();
    EXPECT_THAT(heard, ElementsAre("second"));
    logger.setOnLog(nullptr);
}

TEST_F(LoggerTest, LevelsAboveFatalAreWrittenAndKeepTheirNumber)
{
    // A value past LogFatal is neither clamped nor dropped; the history keeps 9.
    logger.log(static_cast<Fw::LogLevel>(9), "odd level");
    const auto history = logger.getHistory();
    ASSERT_THAT(history, SizeIs(1));
    EXPECT_EQ(history[0].level, 9);
}

TEST_F(LoggerTest, LogFuncAppendsTheQualifiedFunctionName)
{
    // The trailer keeps the qualified name only, without return type or parameters; an empty
    // function name adds no trailer, and traceError's trailer names Logger::logFunc.
    logger.logFunc(Fw::LogWarning, "slow", "void Game::walk(int, bool)");
    logger.logFunc(Fw::LogWarning, "plain", "");
    logger.traceError("traced");
    EXPECT_THAT(historyTexts(logger),
                ElementsAre("slow\nat:\n\t[C++]: Game::walk", "plain", "traced\nat:\n\t[C++]: Logger::logFunc"));
}

TEST_F(LoggerTest, MessagesFromOtherThreadsWaitForTheLogicThread)
{
    // Marks this test's thread as the logic thread, so a message logged on the worker is posted
    // instead of written.
    logger.setLogicThread(stdext::threadNumber());
    std::thread([&] { logger.warning("from a worker"); }).join();
    EXPECT_THAT(historyTexts(logger), IsEmpty());

    deliverPosted();
    EXPECT_THAT(historyTexts(logger), ElementsAre("from a worker"));
    logger.setLogicThread(-1);
}

TEST_F(LoggerTest, ASecondLogFileReplacesTheFirst)
{
    // The process id in the directory name keeps concurrent runs of this test apart.
    const auto dir = std::filesystem::temp_directory_path() / ("logger_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto first = dir / "first.log";
    const auto second = dir / "second.log";

    logger.setLogFile(first.string());
    logger.info("to the first");
    logger.setLogFile(second.string());
    logger.warning("to the second"); // warnings flush, infos wait for the next flush

    // The info line reaches the first file although infos wait for a flush, so switching files
    // writes out what the first one held; lines read as '[level] text'.
    EXPECT_THAT(readLog(first), HasSubstr("[info] to the first"));
    EXPECT_THAT(readLog(first), Not(HasSubstr("to the second")));
    EXPECT_THAT(readLog(second), HasSubstr("[warning] to the second"));
    std::filesystem::remove_all(dir);
}

TEST_F(LoggerTest, AnUnwritableLogFileIsReported)
{
    // /dev/null is a device, not a directory, so no file can be created beneath it.
    logger.setLogFile("/dev/null/y.log");
    // spdlog refuses the file, then the plain stream does too: both are reported.
    EXPECT_THAT(historyTexts(logger),
                ElementsAre(StartsWith("Unable to save log to '/dev/null/y.log' using spdlog: "),
                            "Unable to save log to '/dev/null/y.log'"));
}

// A plain TEST, since the death test runs the logger in a child process; the DeathTest suffix
// makes gtest run it ahead of other tests.
TEST(LoggerDeathTest, FatalShowsTheBareTextAndEndsWithStatus255)
{
    Logger logger;
    // The pattern is matched against what the child writes to stderr.
    EXPECT_EXIT(logger.fatal("cannot go on"), ::testing::ExitedWithCode(255), "cannot go on");
}

TEST_F(LoggerTest, TracesInsideFunctionsCalledFromScriptsCarryTheScriptStack)
{
    g_lua.init();
    // The script calls this native function from inside a Lua function, so the trace is taken with
    // Lua frames on the stack.
    g_lua.bindGlobalFunction("traceFromNative", [this] { logger.traceWarning("from native"); });
    // The '@' makes Lua treat the chunk name as a file name, shown as traced.lua in the stack.
    g_lua.loadBuffer("local function caller() traceFromNative() end\ncaller()\n", "@traced.lua");
    g_lua.safeCall();
    g_lua.closeLuaState();

    const auto texts = historyTexts(logger);
    ASSERT_THAT(texts, SizeIs(1));
    EXPECT_THAT(texts[0], StartsWith("from native"));
    // The script frame appears with its line, and the C++ trailer still closes the text.
    EXPECT_THAT(texts[0], HasSubstr("traced.lua:1"));
    EXPECT_THAT(texts[0], EndsWith("\nat:\n\t[C++]: Logger::logFunc"));
}
