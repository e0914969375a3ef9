#include "app/graphical_application.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/garbage_collection.h"
#include "app/logic_loop_wait.h"
#include "app/mouse.h"
#include "app/platform/allocator_tuning.h"
#include "app/platform/platform_window.h"
#include "app/screenshot.h"
#include "app/thread_pool.h"
#include "core/clamped_cast.h"
#include "core/color.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/stats.h"
#include "core/thread_name.h"
#include "core/thread_number.h"
#include "core/thread_signal_stack.h"
#include "core/time_utils.h"
#include "client/world/game.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/particle_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"
#include "sound/sound_manager.h"
#include "html/widgets/html_manager.h"
#include "ui/ui_manager.h"

GraphicalApplication g_app;

namespace {

// Both loops idle this long per pass while nothing is shown.
constexpr int64_t HiddenPassSleepMillis = 10;
// Without a frame cap, a pass that found nothing changed waits this long, so it does not spin.
constexpr int64_t UnchangedFrameSleepMillis = 1;
// The logic loop's rate whenever the render rate is limited in any way.
constexpr uint16_t LimitedProcessingFps = 500;
// While limited, the logic loop sleeps between passes until something is due, at most this long.
constexpr int64_t LongestLogicWaitMicros = 100000;
// The shortest wait for a particle step: a guard, so a step the manager reports due but a pass does not take
// cannot make the loop spin.
constexpr int64_t ShortestParticleWaitMicros = 500;
// The first frame waits at most this long for the logic loop's first interface frame.
constexpr int FirstInterfaceWaitMillis = 250;
// After the display went away, the logic loop gets this long to run its last events and stop.
constexpr auto LogicStopAfterDisplayLost = std::chrono::seconds(15);

// A pool holds a prepared frame that the render loop has not taken yet.
bool isPoolFrameWaiting(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    return pool && pool->isEnabled() && pool->isReady();
}

bool isPoolFrameWaiting()
{
    return std::ranges::any_of(std::array{DrawPoolType::MAP, DrawPoolType::LIGHT, DrawPoolType::FOREGROUND_MAP,
                                          DrawPoolType::CREATURE_INFORMATION, DrawPoolType::FOREGROUND},
                               [](DrawPoolType type) { return isPoolFrameWaiting(type); });
}

} // namespace

void GraphicalApplication::init(std::vector<std::string>& args, ApplicationContext* context)
{
    Application::init(args, context);

    if (auto* graphicalContext = dynamic_cast<GraphicalApplicationContext*>(getContext()))
        m_drawEvents = graphicalContext->getDrawEvents();

    // The audio context is made while the window and its GL context are.
    g_sounds.beginOpeningDevice();
    g_window.init();
    g_window.hide();
    g_window.setTitleBarColor(Color::black);
    // While the loops run, a resize is handled on the logic thread with the rest of the scripts' work.
    g_window.setOnResize([this](const Size& size) {
        if (isRunning())
            g_dispatcher.addEvent([this, size] { resize(size); });
        else
            resize(size);
    });
    // Input reaches the widgets on the logic thread with the rest of the scripts' work.
    g_window.setOnInputEvent([this](const InputEvent& event) {
        const auto dispatch = [this](const InputEvent& inputEvent) {
            m_onInputEvent = true;
            g_ui.inputEvent(inputEvent);
            m_onInputEvent = false;
        };
        if (isRunning())
            g_dispatcher.addEvent([dispatch, event] { dispatch(event); });
        else
            dispatch(event);
    });
    // The close is always decided on the logic thread, where the scripts may veto it.
    g_window.setOnClose([this] { g_dispatcher.addEvent([this] { close(); }); });
    g_window.setOnDisplayLost([this] { onDisplayLost(); });
    g_ui.init();
    g_html.init();

    g_graphics.init(g_window.getSize());
    g_drawPool.init();
    resize(g_window.getSize());

    m_graphicsFrameCounter.resetLastFrame();
    m_processingFrameCounter.resetLastFrame();

    g_sounds.openDevice();
}

void GraphicalApplication::deinit()
{
    g_window.hide();
    Application::deinit();
}

void GraphicalApplication::terminate()
{
    g_particles.terminate();
    g_html.terminate();
    g_ui.terminate();
    Application::terminate();
    m_terminated = false;

    g_sounds.terminate();

    // Without a display the context and the window went with it, and the process ends right after.
    if (!m_displayLost) {
        g_mouse.clearCursors();
        // Script programs are GL objects: they go while the context exists.
        g_shaders.clear();
        g_drawPool.terminate();
        g_graphics.terminate();
        g_window.terminate();
    }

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
    {
        StatsTimer timer(StatsMainLoop, "TexturePoll");
        g_textures.poll();
    }
}

void GraphicalApplication::servicesPoll()
{
    GarbageCollection::poll();
    Application::poll();
    g_sounds.poll();
    g_particles.poll();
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
    bool startupMemoryReleased = false;

    installLogicWakeUp(g_dispatcher);
    m_logicLoop = g_threadPool->submit([this] { logicLoop(); });
    m_running = true;
    bool firstInterfaceAwaited = false;

    while (!m_stopping && !m_displayLost) {
        // A logic loop that ended with an error stops the render loop too; the error surfaces below.
        if (m_logicLoop.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            break;

        mainPoll();

        if (!g_window.isVisible()) {
            takePendingScreenshots();
            stdext::millisleep(HiddenPassSleepMillis);
            continue;
        }
        // The first frame waits for the logic loop's first interface, which it prepares once the window shows:
        // drawn before it, the window would first show an empty frame, and the interface only a frame later.
        if (!firstInterfaceAwaited) {
            waitForFirstInterface();
            firstInterfaceAwaited = true;
        }

        // Read before drawing takes the frames.
        const bool frameTaken = isPoolFrameWaiting();
        // A frame taken: the logic loop prepares the next one, even when this comes while it is still busy.
        // Otherwise it is woken only if it waits (to prepare again what changes by the clock alone): woken
        // while it prepares, it would pass again for nothing as soon as it has published. Woken as soon as
        // the frames are taken rather than after this pass's sleep, it has the whole period to make the next
        // frame ready for the next pass.
        const auto wakeLogicLoop = [frameTaken] {
            if (frameTaken)
                g_dispatcher.wakeUp();
            else
                g_dispatcher.wakeUpIfIdle();
        };
        // A surface that keeps its frame needs neither drawing nor presenting while no pool changed; its
        // screenshots read the frame shown.
        if (g_window.keepsPresentedFrame() && g_drawPool.isLastFrameCurrent()) {
            wakeLogicLoop();
            takePendingScreenshots();
            if (m_graphicsFrameCounter.getMaxFps() == 0 && m_graphicsFrameCounter.getTargetFps() == 0)
                stdext::millisleep(UnchangedFrameSleepMillis);
        } else {
            {
                StatsTimer timer(StatsRender, "DrawPool");
                g_drawPool.setWindowKeepsFrame(g_window.keepsPresentedFrame());
                g_drawPool.draw(wakeLogicLoop);
            }
            // The back buffer is read before the swap: afterwards its content is undefined.
            takePendingScreenshots();
            // A pass that changed nothing of the window presents nothing.
            if (const FrameDamage& damage = g_drawPool.getFrameDamage(); !damage.isEmpty()) {
                StatsTimer timer(StatsRender, "SwapBuffers");
                if (damage.isFull())
                    g_window.swapBuffers();
                else
                    g_window.presentDamage(damage.rects());
            }
            // After the first frame is out rather than before it, which then comes sooner.
            if (!startupMemoryReleased && !g_drawPool.getFrameDamage().isEmpty()) {
                releaseStartupMemory();
                startupMemoryReleased = true;
            }
        }

        if (m_graphicsFrameCounter.update()) {
            const bool renderLimited = g_window.isVerticalSync() || m_graphicsFrameCounter.getMaxFps() != 0 ||
                m_graphicsFrameCounter.getTargetFps() != 0;
            m_processingFrameCounter.setTargetFps(renderLimited ? LimitedProcessingFps : 0);
            g_dispatcher.addEvent([fps = m_graphicsFrameCounter.getFps()] {
                g_lua.callGlobalField("g_app", "onFps", fps);
            });
        }
    }

    // The display went away under another thread's call: the end is in other hands (endAfterDisplayLost), and
    // this thread must not reach the window system again.
    if (m_displayLost) {
        for (;;)
            pause();
    }

    // A stop requested from here (a failed logic loop) must still end the logic loop before we wait.
    m_stopping = true;
    g_dispatcher.wakeUp();
    endLogicLoop();
}

void GraphicalApplication::waitForFirstInterface()
{
    for (int waited = 0; waited < FirstInterfaceWaitMillis && !isPoolFrameWaiting(DrawPoolType::FOREGROUND); ++waited) {
        if (m_logicLoop.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
            return;
    }
}

void GraphicalApplication::releaseStartupMemory()
{
    g_graphics.releaseShaderCompiler();
    returnFreeMemoryToSystem();
}

void GraphicalApplication::endLogicLoop()
{
    std::exception_ptr failure;
    try {
        m_logicLoop.get();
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
    // Named while it runs, so profilers and the frame figures can tell its CPU time apart.
    const ThreadName name("logic");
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

        // Map texts are posted whether or not a map is drawn: without the map step, they run here.
        if (!prepareFrame())
            g_mapTextDispatcher.poll();
        // Rather than pass again at once, sleep until there is something to do: an event, a timer (the map
        // texts' too), network input, a particle step while no frame waits, or the render loop taking the frame
        // (or passing while the frame is unchanged). Without a frame cap too: an unlimited loop still has
        // nothing to prepare before the render side takes a frame.
        if (!m_stopping)
            waitForLogicWork(g_dispatcher, longestLogicWait(), {&g_mapTextDispatcher});
        // After the wait, which mostly outlasts the pass's period: the counter then has nothing left to sleep.
        m_processingFrameCounter.update();
    }
}

int64_t GraphicalApplication::longestLogicWait() const
{
    // Particles move by the clock alone, with no timer. While a frame waits, the render loop's wake-up once
    // it is taken comes soon enough; otherwise a step due after that wake-up would miss the next frame.
    const int64_t step = g_particles.nextStepMicros();
    if (step < 0 || isPoolFrameWaiting())
        return LongestLogicWaitMicros;
    return std::clamp(step - stdext::micros(), ShortestParticleWaitMicros, LongestLogicWaitMicros);
}

void GraphicalApplication::onDisplayLost()
{
    m_displayLost = true;
    if (!m_running) {
        // Start-up or the end is under way on the main thread, which cannot come back: nothing can finish it.
        std::fflush(nullptr);
        _exit(PlatformWindow::DisplayLostExitStatus);
    }
    // As a close request ends the client, without the scripts' veto: there is no window left to keep open.
    g_dispatcher.addEvent([this] { exit(); });
    g_dispatcher.wakeUp();
    startThread("display lost", [this] { endAfterDisplayLost(); }).detach();
}

void GraphicalApplication::endAfterDisplayLost()
{
    if (m_logicLoop.wait_for(LogicStopAfterDisplayLost) == std::future_status::ready) {
        try {
            endLogicLoop();
        } catch (const std::exception& e) {
            g_logger.error("The application stopped on an error: {}", e.what());
        }
        try {
            if (m_terminationSteps)
                m_terminationSteps();
        } catch (const std::exception& e) {
            g_logger.error("Ending the application after the display was lost failed: {}", e.what());
        }
    } else {
        // Its thread may be the one parked in the window system: the scripts cannot be run from here, and the
        // log is written from here too.
        g_logger.setLogicThread(-1);
        g_logger.error("The logic loop did not stop after the display was lost; ending without its termination");
    }
    // Exit handlers and static destructors would reach the window system's state, which the parked thread holds.
    std::fflush(nullptr);
    _exit(PlatformWindow::DisplayLostExitStatus);
}

bool GraphicalApplication::canDraw(DrawPoolType type) const
{
    // Until a client draws, only the user interface's pool is prepared.
    return m_drawEvents ? m_drawEvents->canDraw(type) : type == DrawPoolType::FOREGROUND;
}

void GraphicalApplication::drawForegroundUI()
{
    StatsTimer timer(StatsRender, "DrawForegroundUI");
    // The client's own draw of the interface also lets go of its map panel once offline, so the map pools
    // stop showing the last game's frames.
    if (m_drawEvents)
        m_drawEvents->draw(DrawPoolType::FOREGROUND);
    else
        g_ui.render(DrawPoolType::FOREGROUND);
}

bool GraphicalApplication::prepareFrame()
{
    const bool online = g_game.isOnline();
    const bool ui = !isPoolFrameWaiting(DrawPoolType::FOREGROUND) && canDraw(DrawPoolType::FOREGROUND);
    if (!online) {
        if (ui) {
            g_ui.syncWidgetsBeforeFrame();
            drawForegroundUI();
        }
        return false;
    }
    // While a frame waits for the render side nothing is prepared, so neither is what the next one needs:
    // a pass woken by a timer meanwhile costs its events only.
    if (!canDraw(DrawPoolType::MAP) || !m_drawEvents || isPoolFrameWaiting())
        return false;

    // Before any pool is prepared: the widget pass writes into items and creatures the map also draws.
    g_ui.syncWidgetsBeforeFrame();
    {
        StatsTimer timer(StatsRender, "DrawPreload");
        m_drawEvents->preLoad();
    }

    std::vector<std::future<void>> tasks;
    if (ui)
        tasks.push_back(g_threadPool->submit([this] { drawForegroundUI(); }));
    if (canDraw(DrawPoolType::LIGHT)) {
        tasks.push_back(g_threadPool->submit([this] {
            StatsTimer timer(StatsRender, "DrawLight");
            m_drawEvents->draw(DrawPoolType::LIGHT);
        }));
    }
    const bool foregroundMap = canDraw(DrawPoolType::FOREGROUND_MAP);
    if (foregroundMap) {
        tasks.push_back(g_threadPool->submit([this] {
            StatsTimer timer(StatsRender, "DrawForegroundMap");
            m_drawEvents->draw(DrawPoolType::FOREGROUND_MAP);
        }));
    }
    // Every task is waited for, even when the map or an earlier task fails, so none outlives the pass.
    std::exception_ptr failure;
    try {
        StatsTimer timer(StatsRender, "DrawMap");
        m_drawEvents->draw(DrawPoolType::MAP);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& task : tasks) {
        try {
            task.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return foregroundMap;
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

void GraphicalApplication::resize(const Size& size)
{
    const float density = g_window.getDisplayDensity();
    g_graphics.setViewportSize(size);
    // The user interface's framebuffer is made at the size the interface is laid out in.
    const Size uiSize(stdext::clampedCast<int>(static_cast<float>(size.width()) / density),
                      stdext::clampedCast<int>(static_cast<float>(size.height()) / density));
    m_onInputEvent = true;
    g_ui.resize(uiSize);
    m_onInputEvent = false;
    g_renderDispatcher.addEvent([uiSize] {
        if (DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND))
            pool->resize(uiSize);
    });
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
    // Mouse coordinates and the interface's size are divided by the scale.
    if (!std::isfinite(scale) || scale <= 0.0f) {
        g_logger.warning("setHUDScale: refused scale {}, it must be a positive number", scale);
        return;
    }
    if (g_window.getDisplayDensity() != scale) {
        g_window.setDisplayDensity(scale);
        g_window.onDisplayDensityChange();
    }
    resize(g_graphics.getViewportSize());
}

float GraphicalApplication::getWindowDisplayDensity() const { return g_window.getDisplayDensity(); }

bool GraphicalApplication::isLoadingAsyncTexture() const
{
    return m_loadingAsyncTexture || (m_drawEvents && m_drawEvents->isLoadingAsyncTexture());
}
