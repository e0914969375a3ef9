// The sample work directory's start-up script runs against the registered API.
#include "api/api_test_fixture.h"
#include "core/module_manager.h"

namespace {

// This fixture adds the repository's data directory as a search path, so /init.lua resolves to the
// sample work directory's start-up script.
class SampleWorkDirTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // Because this ASSERT sits in SetUp, the test body does not run if the path cannot be
        // added.
        ASSERT_TRUE(g_resources.addSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data", true));
    }

    void TearDown() override
    {
        // The modules loaded by the init script are unloaded and the search path is removed, so
        // later suites see neither the sample files nor the sample modules.
        g_modules.unloadModules();
        g_modules.clear();
        g_resources.removeSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data");
        ApiTest::TearDown();
    }
};

TEST_F(SampleWorkDirTest, InitScriptLoadsTheSampleModule)
{
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    // Because the sample module is sandboxed, the init function it defines lives in its sandbox
    // table and does not appear as a global in _G.
    expectPasses({"Sample", R"(
        local sample = g_modules.getModule('sample')
        assert(sample, 'the sample module was not found')
        eq(sample:isLoaded(), true)
        eq(sample:isSandboxed(), true)
        eq(type(sample:getSandbox().init), 'function', 'init stays in the sandbox')
        eq(rawget(_G, 'init'), nil))"});
}

} // namespace

// The login module's JSON reader: values, escapes, and texts it refuses with a message instead of an error.
TEST_F(SampleWorkDirTest, LoginJsonReaderDecodesValuesAndRefusesMalformedTexts)
{
    // decode returns nil and a message with a zero-based offset. For example, '[1, 2' is five
    // characters long and ends at offset 5, and '"abc' is reported as unterminated at 4. Forty
    // opening brackets are refused at offset 32, the 33rd '['. The surrogate pair becomes one
    // four-byte UTF-8 sequence. A non-string argument gives 'not a text'.
    expectPasses({"JSON reader", R"(
        local json = dofile('/enter_game/json.lua')
        local value = json.decode([[ {"a": [1, -2.5e1, true, false, null], "b": {"c": "x\"\\\/\n\u00e9\ud83d\ude00"}} ]])
        eq(value.a[1], 1)
        eq(value.a[2], -25)
        eq(value.a[3], true)
        eq(value.a[4], false)
        eq(value.a[5], json.null)
        eq(value.b.c, 'x"\\/\n\195\169\240\159\152\128')
        eq(#json.decode('[]'), 0)
        eq(next(json.decode('{}')), nil)

        local refused = {
          {'', 'unexpected end at offset 0'},
          {'[1, 2', "expected ',' or ']' at offset 5"},
          {'{"a" 1}', "expected ':' at offset 5"},
          {'{1: 2}', 'expected a member name at offset 1'},
          {'"abc', 'unterminated string at offset 4'},
          {[["a\qb"]], 'bad escape at offset 2'},
          {[["\u12"]], 'bad \\u escape at offset 1'},
          {'"a\tb"', 'control character in string at offset 2'},
          {'[1] x', 'text after the value at offset 4'},
          {'nul', 'unexpected character at offset 0'},
          {string.rep('[', 40) .. string.rep(']', 40), 'nesting too deep at offset 32'},
        }
        for _, case in ipairs(refused) do
          local result, message = json.decode(case[1])
          eq(result, nil, case[1])
          eq(message, case[2], case[1])
        end
        local result, message = json.decode(nil)
        eq(result, nil)
        eq(message, 'not a text'))"});
}
