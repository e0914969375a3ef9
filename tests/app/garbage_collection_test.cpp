#include <gtest/gtest.h>

#include "app/garbage_collection.h"
#include "core/clock.h"
#include "core/work_dir_fixture.h"
#include "graphics/graphics.h"
#include "graphics/image_builders.h"
#include "graphics/support/headless_gl.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

namespace {

class GarbageCollectionTest : public WorkDirTest
{
protected:
    void TearDown() override
    {
        WorkDirTest::TearDown();
        g_clock.update();
    }

    // Drops a userdata whose finaliser marks the global "collected" when a full collection frees it; the
    // automatic collector is stopped so that only full collections free it.
    void makeGarbage()
    {
        runLua("collectgarbage('stop'); collected = false; "
               "getmetatable(newproxy(true)).__gc = function() collected = true end");
    }

    bool collected() { return evalLua<bool>("collected"); }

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

TEST_F(GarbageCollectionTest, ReleasesUnusedTexturesEveryThirtyMinutes)
{
    HeadlessGL gl;
    ASSERT_TRUE(gl.ok()) << gl.error();
    g_graphics.init();
    const std::vector<uint8_t> pixels(4 * 4, 255);
    const auto png = test_images::encodeRgbaPng(2, 2, pixels);
    dir.write("icon.png", std::string(png.begin(), png.end()));

    const int64_t start = g_clock.millis() + 10 * GarbageCollection::TextureIntervalMillis;
    setMillis(start);
    GarbageCollection::poll();
    // Held by the cache alone; watched without using it, which would count as a use.
    const std::weak_ptr<Texture> texture = g_textures.getTexture("/icon");
    ASSERT_FALSE(texture.expired());

    setMillis(start + GarbageCollection::TextureIntervalMillis - 1);
    GarbageCollection::poll();
    EXPECT_FALSE(texture.expired());

    setMillis(start + GarbageCollection::TextureIntervalMillis);
    GarbageCollection::poll();
    EXPECT_TRUE(texture.expired());

    g_graphics.terminate();
}
