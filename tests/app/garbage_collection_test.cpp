#include <gtest/gtest.h>

#include "app/garbage_collection.h"
#include "core/clock.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"

namespace {

class GarbageCollectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        g_lua.init();
    }
    void TearDown() override
    {
        g_lua.closeLuaState();
        g_resources.terminate();
        g_clock.update();
    }

    static void run(std::string_view code)
    {
        g_lua.loadBuffer(code, "test");
        g_lua.safeCall(0, 0);
    }

    // Drops a userdata whose finaliser marks the global "collected" when a full collection frees it; the
    // automatic collector is stopped so that only full collections free it.
    static void makeGarbage()
    {
        run("collectgarbage('stop'); collected = false; "
            "getmetatable(newproxy(true)).__gc = function() collected = true end");
    }

    static bool collected()
    {
        g_lua.evaluateExpression("collected");
        return luavalue_pop<bool>();
    }

    static void setMillis(int64_t millis) { g_clock.setMicros(millis * 1000); }
};

} // namespace

TEST_F(GarbageCollectionTest, CollectsLuaGarbageEveryFifteenMinutes)
{
    // Far beyond any earlier restart of the collector's timer, so this poll collects and restarts it.
    const int64_t start = g_clock.millis() + 10 * GarbageCollection::LuaIntervalMillis;
    setMillis(start);
    GarbageCollection::poll();

    makeGarbage();
    setMillis(start + GarbageCollection::LuaIntervalMillis - 1);
    GarbageCollection::poll();
    EXPECT_FALSE(collected());

    setMillis(start + GarbageCollection::LuaIntervalMillis);
    GarbageCollection::poll();
    EXPECT_TRUE(collected());

    makeGarbage();
    GarbageCollection::poll();
    EXPECT_FALSE(collected()) << "the timer restarted with the collection";
}
