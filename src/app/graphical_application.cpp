#include "app/graphical_application.h"

#include "app/garbage_collection.h"
#include "app/logic_loop_wait.h"
#include "app/mouse.h"
#include "app/platform/platform_window.h"
#include "app/screenshot.h"
#include "app/thread_pool.h"
#include "core/color.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/stats.h"
#include "core/thread_number.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"

GraphicalApplication g_app;

namespace {

// Both loops idle this long per pass while nothing is shown.
constexpr int64_t HiddenPassSleepMillis = 10;
// The logic loop's rate whenever the render rate is limited in any way.
constexpr uint16_t LimitedProcessingFps = 500;
// While limited, the logic loop sleeps between passes until something is due, at most this long.
constexpr int64_t LongestLogicWaitMicros = 100000;

} // namespace

void GraphicalApplication::init(std::vector<std::string>& args, ApplicationContext* context)
{
    Application::init(args, context);

    if (auto* graphicalContext = dynamic_cast<GraphicalApplicationContext*>(getContext()))
        m_drawEvents = graphicalContext->getDrawEvents();

    g_window.init();
    g_window.hide();
    g_window.setTitleBarColor(Color::black);
    // The close is always decided on the logic thread, where the scripts may veto it.
    g_window.setOnClose([this] { g_dispatcher.addEvent([this] { close(); }); });

    m_graphicsFrameCounter.resetLastFrame();
    m_processingFrameCounter.resetLastFrame();
}

void GraphicalApplication::deinit()
{
    g_window.hide();
    Application::deinit();
}

void GraphicalApplication::terminate()
{
    Application::terminate();
    m_terminated = false;

    g_mouse.clearCursors();
    g_window.terminate();

    m_drawEvents.reset();
    m_terminated = true;
}

void GraphicalApplication::mainPoll()
{
    StatsTimer mainPollTimer(StatsMainLoop, "MainPoll");
    {
        StatsTimer timer(StatsMainLoop, "ClockUpdate");
        g_clock.update();
    }
    {
        StatsTimer timer(StatsMainLoop, "DispatcherPoll");
        g_renderDispatcher.poll();
    }
    {
        StatsTimer timer(StatsMainLoop, "WindowPoll");
        g_window.poll();
    }
}

void GraphicalApplication::servicesPoll()
{
    GarbageCollection::poll();
    Application::poll();
}

void GraphicalApplication::poll()
{
    servicesPoll();
    if (!g_window.isVisible())
        g_mapTextDispatcher.poll();
}

void GraphicalApplication::run()
{
    for (int round = 0; round < 2; ++round) {
        mainPoll();
        poll();
        if (round == 0)
            g_window.show();
    }

    g_lua.callGlobalField("g_app", "onRun");

    installLogicWakeUp(g_dispatcher);
    std::future<void> logic = g_threadPool->submit([this] { logicLoop(); });
    m_running = true;

    while (!m_stopping) {
        // A logic loop that ended with an error stops the render loop too; the error surfaces below.
        if (logic.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;

        mainPoll();
        // The back buffer is read before the swap: afterwards its content is undefined.
        takePendingScreenshots();

        if (!g_window.isVisible()) {
            stdext::millisleep(HiddenPassSleepMillis);
            continue;
        }

        {
            StatsTimer timer(StatsRender, "SwapBuffers");
            g_window.swapBuffers();
        }

        if (m_graphicsFrameCounter.update()) {
            const bool renderLimited = g_window.isVerticalSync() || m_graphicsFrameCounter.getMaxFps() != 0 ||
                m_graphicsFrameCounter.getTargetFps() != 0;
            m_processingFrameCounter.setTargetFps(renderLimited ? LimitedProcessingFps : 0);
            g_dispatcher.addEvent([fps = m_graphicsFrameCounter.getFps()] {
                g_lua.callGlobalField("g_app", "onFps", fps);
            });
        }
        // The frame is taken: the logic loop may prepare the next one.
        g_dispatcher.wakeUp();
    }

    // A stop requested from here (a failed logic loop) must still end the logic loop before we wait.
    m_stopping = true;
    g_dispatcher.wakeUp();
    std::exception_ptr failure;
    try {
        logic.get();
    } catch (...) {
        failure = std::current_exception();
    }

    m_running = false;
    m_stopping = false;
    g_logger.setLogicThread(-1);
    g_luaThreadId = 0xFFFF;

    if (failure)
        std::rethrow_exception(failure);
}

void GraphicalApplication::logicLoop()
{
    const int16_t thread = stdext::threadNumber();
    g_logger.setLogicThread(thread);
    g_luaThreadId = static_cast<uint16_t>(thread);

    while (!m_stopping) {
        servicesPoll();

        if (!g_window.isVisible()) {
            g_mapTextDispatcher.poll();
            if (!g_window.isVisible()) {
                stdext::millisleep(HiddenPassSleepMillis);
                continue;
            }
        }

        m_processingFrameCounter.update();
        // Limited: rather than pass again at once, sleep until there is something to do.
        if (m_processingFrameCounter.getTargetFps() != 0 && !m_stopping)
            waitForLogicWork(g_dispatcher, LongestLogicWaitMicros);
    }
}

bool GraphicalApplication::close()
{
    m_onInputEvent = true;
    const bool vetoed = Application::close();
    m_onInputEvent = false;
    return vetoed;
}

void GraphicalApplication::setTargetFps(uint16_t targetFps)
{
    if (m_graphicsFrameCounter.getTargetFps() != targetFps)
        m_graphicsFrameCounter.setTargetFps(targetFps);
}

void GraphicalApplication::setLoadingAsyncTexture(bool loadingAsync)
{
    if (m_drawEvents && m_drawEvents->isUsingProtobuf())
        loadingAsync = true;
    m_loadingAsyncTexture = loadingAsync;
    if (m_drawEvents)
        m_drawEvents->onLoadingAsyncTextureChanged(loadingAsync);
}

void GraphicalApplication::doScreenshot(std::string file) { requestWindowScreenshot(std::move(file)); }

void GraphicalApplication::doMapScreenshot(std::string file)
{
    if (m_drawEvents)
        m_drawEvents->doMapScreenshot(std::move(file));
}

bool GraphicalApplication::isScaled() const { return g_window.getDisplayDensity() != 1.0f; }

void GraphicalApplication::setHUDScale(float scale)
{
    if (g_window.getDisplayDensity() == scale)
        return;
    g_window.setDisplayDensity(scale);
    g_window.onDisplayDensityChange();
}

float GraphicalApplication::getWindowDisplayDensity() const { return g_window.getDisplayDensity(); }

bool GraphicalApplication::isLoadingAsyncTexture() const
{
    return m_loadingAsyncTexture || (m_drawEvents && m_drawEvents->isLoadingAsyncTexture());
}
