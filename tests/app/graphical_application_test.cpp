#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/graphical_application.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "support/own_process.h"

TEST(GraphicalApplication, AnErrorThatEndsTheLogicLoopEndsTheRunAndSurfaces)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The whole life of the application ends the dispatchers and the worker pool for good.
    if (!inOwnProcess())
        return;
    setenv("MORLIXA_RENDERER", "cpu", 1);
    g_resources.init("app_tests");

    GraphicalApplication app;
    std::vector<std::string> args{"/bin/client"};
    app.init(args, nullptr);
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
