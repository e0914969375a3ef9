/*
 * Runs parameterised Lua cases for g_crypt, g_clock, g_stats and g_logger through ApiCaseTest, one
 * gtest instance per LuaCase, named after the case. Separate logger tests drive scripts with
 * runLua and then inspect what C++ can see: the captured log, the hooks queued on the dispatcher,
 * or a log file on disk.
 */
#include <fstream>
#include <sstream>

#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Each entry is a name and its Lua source. The name becomes the test's suffix.
const LuaCase ServiceCases[] = {
    {"CryptDigests", R"(
        eq(g_crypt.sha256(''), 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855')
        eq(g_crypt.sha256('abc'), 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad')
        eq(g_crypt.crc32('abc', false), '352441c2')
        eq(g_crypt.crc32('abc', true), '352441C2')
        eq(g_crypt.crc32('', false), '0'))"},
    {"CryptUuids", R"(
        local a, b = g_crypt.genUUID(), g_crypt.genUUID()
        assert(a ~= b, 'two UUIDs alike')
        assert(a:match('^%x%x%x%x%x%x%x%x%-%x%x%x%x%-4%x%x%x%-%x%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$'), a)
        eq(g_crypt.setMachineUUID(''), false)
        local machine = g_crypt.getMachineUUID()
        eq(g_crypt.setMachineUUID(machine), true)
        eq(g_crypt.getMachineUUID(), machine, 'kept'))"},
    {"CryptProtectsSecrets", R"(
        local stored = g_crypt.encrypt('hunter2')
        eq(stored:sub(1, 9), 'dpapi:v1:')
        eq(g_crypt.decrypt(stored), 'hunter2')
        -- flip one byte of the protected data
        local body = stored:sub(10)
        local i = math.floor(#body / 2)
        local flipped = body:sub(i, i) == 'A' and 'B' or 'A'
        eq(g_crypt.decrypt('dpapi:v1:' .. body:sub(1, i - 1) .. flipped .. body:sub(i + 1)), '')
        eq(g_crypt.decrypt('dpapi:v1:!!!'), ''))"},
    {"CryptRsaKey", R"(
        -- p = 61, q = 53: n = 3233, e = 17, d = 2753
        g_crypt.rsaSetPublicKey('3233', '17')
        eq(g_crypt.rsaGetSize(), 2)
        g_crypt.rsaSetPrivateKey('61', '53', '2753')
        eq(g_crypt.rsaGetSize(), 2))"},
    {"Clock", R"(
        local before = g_clock.realMillis()
        assert(g_clock.realMicros() >= before * 1000)
        assert(g_clock.millis() >= 0 and g_clock.micros() >= 0)
        assert(math.abs(g_clock.seconds() - g_clock.millis() / 1000) < 1))"},
    {"Stats", R"(
        eq(g_stats.types(), 7)
        eq(g_stats.get(7, 10, false), '')
        eq(g_stats.getSlow(7, 0, 10, false), '')
        g_stats.clear(7) g_stats.clearSlow(7) g_stats.clearAll()
        g_stats.resume() g_stats.pause()
        g_stats.resetSleepTime()
        eq(g_stats.getSleepTime(), 0)
        assert(g_stats.getSlow(0, 0, 10, false):find('Slow|', 1, true))
        eq(type(g_stats.getWidgetsInfo(10, false)), 'string'))"},
    {"LoggerLevels", R"(
        local level = g_logger.getLevel()
        g_logger.setLevel(4)
        eq(g_logger.getLevel(), 4)
        g_logger.setLevel(level))"},
};

// The fixture adds nothing of its own. It only ties ApiCaseTest to the ServiceCases parameters.
class Services : public ApiCaseTest
{
};

TEST_P(Services, Behave) { expectPasses(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Api, Services, testing::ValuesIn(ServiceCases),
                         [](const auto& info) { return info.param.name; });

// The encrypted text is logged, but the plain secret must not appear in any captured entry.
TEST_F(ApiTest, ProtectedSecretNeverReachesTheLog)
{
    runLua("local stored = g_crypt.encrypt('s3cr3t-value') g_logger.info('stored ' .. stored)");
    for (const auto& text : logMark.texts())
        EXPECT_THAT(text, Not(HasSubstr("s3cr3t-value")));
}

TEST_F(ApiTest, LoggerWritesFromScriptsAtTheirLevels)
{
    // After setLevel(4), only the error gets through, so a higher level number filters more. The
    // debug message at the default level is dropped too. log(3) after the level is restored lands
    // as a warning.
    runLua(R"(
        local level = g_logger.getLevel()
        g_logger.debug('api-debug')
        g_logger.setLevel(4)
        g_logger.info('api-info') g_logger.warning('api-warning') g_logger.error('api-error')
        g_logger.setLevel(level)
        g_logger.log(3, 'api-log'))");
    EXPECT_THAT(logged(Fw::LogError), ElementsAre("api-error"));
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre("api-log"));
    EXPECT_THAT(logged(Fw::LogInfo), IsEmpty());
    EXPECT_THAT(logged(Fw::LogDebug), IsEmpty());
}

TEST_F(ApiTest, LoggerHookSeesOldAndNewMessages)
{
    // The hook's calls are checked only after g_dispatcher.poll, so the dispatcher is started
    // first.
    g_dispatcher.init(1);
    g_logger.info("before-hook");
    // fireOldMessages replays 'before-hook', which was logged before the hook was set. That
    // message arrives at level 2 and the warning arrives at level 3.
    runLua(R"(
        seen = {}
        g_logger.setOnLog(function(level, message, time) table.insert(seen, {level, message, time > 0}) end)
        g_logger.fireOldMessages()
        g_logger.warning('after-hook'))");
    g_dispatcher.poll();
    expectPasses({"Seen", R"(
        local found = {}
        for _, entry in ipairs(seen) do found[entry[2]] = {entry[1], entry[3]} end
        eq(found['before-hook'], {2, true})
        eq(found['after-hook'], {3, true}))"});
    // Clearing the hook stops later log messages from calling into this test's Lua function.
    runLua("g_logger.setOnLog(nil)");
}

TEST_F(ApiTest, LoggerLogFileReceivesMessages)
{
    const auto file = (dir / "api.log").string();
    runLua("g_logger.setLogFile('" + file + "') g_logger.info('into-the-file')");
    // Logging to the file is stopped from C++ before the file is read back.
    g_logger.setLogFile("");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("into-the-file"));
}

} // namespace
