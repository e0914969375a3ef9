#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graphical_application.h"
#include "app/platform/platform_window.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/particle_manager.h"
#include "sound/sound_manager.h"
#include "support/log_history.h"
#include "support/own_process.h"
#include "support/temp_dir.h"

namespace {

// Inits app as the client would start, on the software renderer with this program's resources.
void startApplication(GraphicalApplication& app)
{
    setenv("MORLIXA_RENDERER", "cpu", 1);
    g_resources.init("app_tests");
    std::vector<std::string> args{"/bin/client"};
    app.init(args, nullptr);
}

} // namespace

TEST(GraphicalApplication, AnErrorThatEndsTheLogicLoopEndsTheRunAndSurfaces)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The whole life of the application ends the dispatchers and the worker pool for good.
    if (!inOwnProcess())
        return;
    GraphicalApplication app;
    startApplication(app);
    // Due after the warm-up, so the logic loop is the one that meets it.
    g_dispatcher.scheduleEvent([] { throw std::runtime_error("broken event"); }, 200);

    try {
        app.run();
        FAIL() << "run() returned normally";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "broken event");
    }
    EXPECT_FALSE(app.isRunning());
    EXPECT_FALSE(app.isStopping());

    app.deinit();
    app.terminate();
}

TEST(GraphicalApplication, InitStartsGraphicsOnTheWindowAndTheViewportFollowsResizes)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // Terminating the application ends the dispatchers and the worker pool for good.
    if (!inOwnProcess())
        return;
    GraphicalApplication app;
    const LogMark mark;
    startApplication(app);
    EXPECT_TRUE(g_graphics.isInitialized());
    EXPECT_NE(g_painter, nullptr);
    EXPECT_THAT(mark.texts(Fw::LogInfo), testing::Contains(testing::StartsWith("GPU llvmpipe")));
    EXPECT_EQ(g_graphics.getViewportSize(), g_window.getSize());
    EXPECT_EQ(g_painter->getResolution(), g_window.getSize());

    // Before the loops run, the window's resize reaches the viewport at once.
    g_window.resize(Size(700, 520));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_graphics.getViewportSize() != Size(700, 520) && std::chrono::steady_clock::now() < deadline)
        g_window.poll();
    EXPECT_EQ(g_graphics.getViewportSize(), Size(700, 520));

    app.deinit();
    app.terminate();
    EXPECT_FALSE(g_graphics.isInitialized());
    EXPECT_EQ(g_painter, nullptr);
}

TEST(GraphicalApplication, LogicPassesAdvanceParticleEffectsAndTerminateDropsThem)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    if (!inOwnProcess())
        return;
    GraphicalApplication app;
    startApplication(app);
    const TempDir dir;
    dir.write("fx.vtps", "Particle\n  name: p\n  duration: -1\nEffect\n  name: fx\n  System\n    Emitter\n"
                         "      particle-type: p\n      burst-count: 1\n");
    ASSERT_TRUE(g_resources.addSearchPath(dir.path().string(), true));
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    const ParticleEffectPtr effect = g_particles.createEffect("fx");
    ASSERT_NE(effect, nullptr);

    size_t particles = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::function<void()> waitForParticles;
    waitForParticles = [&] {
        // Only the manager's poll in the logic passes makes particles.
        particles = effect->getSystems().front()->getParticles().size();
        if (particles > 0 || std::chrono::steady_clock::now() > deadline)
            app.exit();
        else
            g_dispatcher.scheduleEvent(waitForParticles, 20);
    };
    g_dispatcher.scheduleEvent(waitForParticles, 100);
    app.run();
    EXPECT_GT(particles, 0u);

    app.deinit();
    app.terminate();
    EXPECT_TRUE(g_particles.getEffects().empty());
    EXPECT_TRUE(g_particles.getEffectsTypes().empty());
    EXPECT_EQ(g_particles.getParticleType("p"), nullptr);
}

TEST(GraphicalApplication, SoundOpensWithTheGraphicsIsPolledByTheLogicLoopAndEndsWithTheApplication)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    if (!inOwnProcess())
        return;
    GraphicalApplication app;
    startApplication(app);
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    // A file that cannot load: only a poll hands over the failed load and drops the stream.
    ASSERT_NE(g_sounds.play("/no-such-sound", 0, 1, 1), nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::function<void()> waitForDrop;
    waitForDrop = [&] {
        if (g_sounds.getSources().empty() || std::chrono::steady_clock::now() > deadline)
            app.exit();
        else
            g_dispatcher.scheduleEvent(waitForDrop, 20);
    };
    g_dispatcher.scheduleEvent(waitForDrop, 100);
    app.run();
    EXPECT_TRUE(g_sounds.getSources().empty());

    app.deinit();
    app.terminate();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
}

TEST(GraphicalApplication, MapTextWorkRunsWhileNoMapIsDrawn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    if (!inOwnProcess())
        return;
    GraphicalApplication app;
    startApplication(app);

    // Posted once the window shows (a hidden window's passes run it anyway); nothing here draws a map.
    bool posted = false;
    bool ran = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::function<void()> watch;
    watch = [&] {
        if (ran || std::chrono::steady_clock::now() > deadline) {
            app.exit();
            return;
        }
        if (!posted && g_window.isVisible()) {
            posted = true;
            g_mapTextDispatcher.addEvent([&ran] { ran = true; });
        }
        g_dispatcher.scheduleEvent(watch, 20);
    };
    g_dispatcher.scheduleEvent(watch, 100);
    app.run();
    // Read before deinit: the dispatcher's shutdown runs whatever is still queued.
    EXPECT_TRUE(posted) << "the window never showed";
    EXPECT_TRUE(ran);

    app.deinit();
    app.terminate();
}
