// The windowed application, the only concrete Application; its one instance is `g_app`.
// Runs the render loop on the main thread (`run`) and the logic loop as a long task on the worker pool;
// the two meet only through the draw pools, the dispatchers and a few flags.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "app/application.h"
#include "app/application_draw_events.h"
#include "app/frame_counter.h"
#include "core/size.h"

class GraphicalApplicationContext : public ApplicationContext
{
public:
    GraphicalApplicationContext(uint8_t spriteSize, std::shared_ptr<ApplicationDrawEvents> drawEvents)
        : m_spriteSize(spriteSize), m_drawEvents(std::move(drawEvents)) {}

    uint8_t getSpriteSize() const { return m_spriteSize; }
    const std::shared_ptr<ApplicationDrawEvents>& getDrawEvents() const { return m_drawEvents; }

private:
    uint8_t m_spriteSize;
    std::shared_ptr<ApplicationDrawEvents> m_drawEvents;
};

class GraphicalApplication : public Application
{
public:
    void init(std::vector<std::string>& args, ApplicationContext* context) override;
    void deinit() override;
    void terminate() override;
    void run() override;
    void poll() override;
    bool close() override;

    // What ends the client once run returns (deinit, the client's own shutdown, terminate...), in order. The
    // caller runs them itself after run; when the display goes away, the main thread cannot come back from
    // the window system, and the application runs them on a thread of its own after the logic loop stopped,
    // then ends the process with PlatformWindow::DisplayLostExitStatus.
    void setTerminationSteps(std::function<void()> steps) { m_terminationSteps = std::move(steps); }
    bool isDisplayLost() const { return m_displayLost; }

    bool isOnInputEvent() const { return m_onInputEvent; }
    void optimize(bool optimize) { m_optimize = optimize; }
    bool isOptimizing() const { return m_optimize; }
    void forceEffectOptimization(bool force) { m_forceEffectOptimization = force; }
    bool isForcingEffectOptimization() const { return m_forceEffectOptimization; }
    void setDrawEffectOnTop(bool onTop) { m_drawEffectOnTop = onTop; }
    bool isDrawingEffectsOnTop() const { return m_drawEffectOnTop; }
    void setDrawTexts(bool drawTexts) { m_drawTexts = drawTexts; }
    bool isDrawingTexts() const { return m_drawTexts; }
    void setCreatureInformationScale(float scale) { m_creatureInformationScale = scale; }
    float getCreatureInformationScale() const { return m_creatureInformationScale; }
    void setAnimatedTextScale(float scale) { m_animatedTextScale = scale; }
    float getAnimatedTextScale() const { return m_animatedTextScale; }
    void setStaticTextScale(float scale) { m_staticTextScale = scale; }
    float getStaticTextScale() const { return m_staticTextScale; }

    uint16_t getFps() const { return m_graphicsFrameCounter.getFps(); }
    uint16_t getGraphicsFps() const { return m_graphicsFrameCounter.getFps(); }
    uint16_t getProcessingFps() const { return m_processingFrameCounter.getFps(); }
    uint16_t getMaxFps() const { return m_graphicsFrameCounter.getMaxFps(); }
    void setMaxFps(uint16_t maxFps) { m_graphicsFrameCounter.setMaxFps(maxFps); }
    uint16_t getTargetFps() const { return m_graphicsFrameCounter.getTargetFps(); }
    void setTargetFps(uint16_t targetFps);
    void resetTargetFps() { m_graphicsFrameCounter.resetTargetFps(); }

    void setLoadingAsyncTexture(bool loadingAsync);
    bool isLoadingAsyncTexture() const;

    // The window's new size: the graphics viewport. The window calls it on the main thread before the loops
    // run and on the logic thread afterwards.
    void resize(const Size& size);

    // Written into the write directory ("screenshot.png" for an empty name) from the next frame.
    void doScreenshot(std::string file);
    void doMapScreenshot(std::string file);

    bool isScaled() const;
    // The display density divides mouse coordinates and the user interface's size. A scale that is not a
    // positive number is refused with a warning.
    void setHUDScale(float scale);
    float getWindowDisplayDensity() const;

private:
    void mainPoll();
    void servicesPoll();
    void logicLoop();
    // Waits (a moment at most) until the logic loop has published its first interface frame, or has ended.
    void waitForFirstInterface();
    // After the first presented frame: what start-up used and let go (the shader compiler's state, heap pages
    // freed by loading) goes back to the system instead of staying resident for the rest of the run.
    void releaseStartupMemory();
    // Joins the logic loop after the render loop stopped; rethrows what it failed with.
    void endLogicLoop();
    // The window's display went away (on the thread that found out, which never returns): stops both loops
    // and hands the end to endAfterDisplayLost.
    void onDisplayLost();
    [[noreturn]] void endAfterDisplayLost();
    // One pass of frame preparation into the draw pools (logic thread, with worker tasks it waits for).
    // True when the pass ran the foreground-map step, which polls the map texts' dispatcher.
    bool prepareFrame();
    void drawForegroundUI();
    // How long the logic loop may wait for work after a pass, in microseconds.
    int64_t longestLogicWait() const;
    bool canDraw(DrawPoolType type) const;

    bool m_onInputEvent{false};
    bool m_optimize{true};
    bool m_forceEffectOptimization{true};
    bool m_drawEffectOnTop{false};
    bool m_drawTexts{true};
    bool m_loadingAsyncTexture{false};
    float m_creatureInformationScale{1.0f};
    float m_animatedTextScale{1.0f};
    float m_staticTextScale{1.0f};
    FrameCounter m_processingFrameCounter;
    FrameCounter m_graphicsFrameCounter;
    std::shared_ptr<ApplicationDrawEvents> m_drawEvents;
    std::future<void> m_logicLoop; // the running logic loop's task
    std::function<void()> m_terminationSteps;
    std::atomic<bool> m_displayLost{false};
};

extern GraphicalApplication g_app;
