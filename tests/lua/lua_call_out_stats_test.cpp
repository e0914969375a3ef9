/*
 * Checks that each call from native code into a Lua handler is timed in g_stats under
 * StatsLuaCalls and named owner:field, and that these calls are not also recorded under
 * StatsEvents. The fixture clears and resumes statistics before each test and pauses and clears
 * them afterwards, so the report holds only this test's calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/stats.h"
#include "lua_test_fixture.h"

using testing::HasSubstr;
using testing::Not;

namespace {

class LuaCallOutStats : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerTestClasses();
        g_stats.clearAll();
        g_stats.resume();
    }
    void TearDown() override
    {
        g_stats.pause();
        g_stats.clearAll();
        LuaTest::TearDown();
    }
};

} // namespace

TEST_F(LuaCallOutStats, EveryCallIntoLuaIsTimedUnderItsName)
{
    auto box = std::make_shared<LuaTestBox>();
    setGlobal("box", box);
    // Enough work that the type's total is not 0 microseconds.
    run("g_app = {}; function g_app.onRun() local s = 0; for i = 1, 200000 do s = s + i end end; "
        "function box.onAsk(self) return true end");

    g_lua.callGlobalField("g_app", "onRun");
    // A missing handler still counts as one timed call.
    g_lua.callGlobalField("g_app", "onMissing");
    EXPECT_TRUE(box->callLuaField<bool>("onAsk"));
    box->callLuaField("onNothing");
    box->callLuaField("onNothing"); // known missing now: no Lua work, no sample
    LuaTestBox unowned;
    EXPECT_EQ(unowned.luaCallLuaField("onAsk"), -1);

    // Each name starts a line and is followed by '|1|', so exactly one sample per name is checked.
    const std::string report = g_stats.get(StatsLuaCalls, 100, false);
    EXPECT_THAT(report, HasSubstr("\ng_app:onRun|1|"));
    EXPECT_THAT(report, HasSubstr("\ng_app:onMissing|1|"));
    EXPECT_THAT(report, HasSubstr("\nLuaTestBox:onAsk|1|"));
    EXPECT_THAT(report, HasSubstr("\nLuaTestBox:onNothing|1|"));
    EXPECT_THAT(g_stats.get(StatsEvents, 100, false), Not(HasSubstr("onRun")));
}
