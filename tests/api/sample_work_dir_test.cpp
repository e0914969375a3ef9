// The sample work directory's start-up script runs against the registered API.
#include "api/api_test_fixture.h"
#include "core/module_manager.h"

namespace {

class SampleWorkDirTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data", true));
    }

    void TearDown() override
    {
        g_modules.unloadModules();
        g_modules.clear();
        g_resources.removeSearchPath(std::string(MORLIXA_SOURCE_DIR) + "/data");
        ApiTest::TearDown();
    }
};

TEST_F(SampleWorkDirTest, InitScriptLoadsTheSampleModule)
{
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    expectPasses({"Sample", R"(
        local sample = g_modules.getModule('sample')
        assert(sample, 'the sample module was not found')
        eq(sample:isLoaded(), true)
        eq(sample:isSandboxed(), true)
        eq(type(sample:getSandbox().init), 'function', 'init stays in the sandbox')
        eq(rawget(_G, 'init'), nil))"});
}

} // namespace
