// Graphics (`g_graphics`): the facts of the OpenGL ES context (vendor, renderer, version, maximum texture
// size, viewport size) and the lifetime of the painter and the texture manager's GL side.
//
// init and terminate run on the render (main) thread with the context current. The viewport size is set by
// the application's resize (logic thread) and read by the render thread and scripts: it carries its own
// lock. isInitialized and getMaxTextureSize may be read from any thread (GL objects' destructors, decoders).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/size.h"

class Painter;

class Graphics
{
public:
    Graphics();
    // A graphics context still initialised at exit is gone with the process: nothing is posted.
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Reads the context's facts, turns blending on, creates the painter (replacing an earlier one) and
    // initialises the texture manager. The window size, when known, becomes the painter's resolution.
    void init(const Size& windowSize = Size(-1, -1));
    // Destroys the painter and empties the texture manager; GL objects destroyed later post no GL work.
    void terminate();
    // Frees what the driver keeps to compile shaders (built-in functions and the like); a later compile
    // builds it again. Render thread; nothing before init.
    void releaseShaderCompiler();

    bool isInitialized() const { return m_initialized.load(std::memory_order_acquire); }

    const std::string& getVendor() const { return m_vendor; }
    const std::string& getRenderer() const { return m_renderer; }
    const std::string& getVersion() const { return m_version; }
    // -1 until the first init.
    int getMaxTextureSize() const { return m_maxTextureSize.load(std::memory_order_relaxed); }

    void setViewportSize(const Size& size);
    Size getViewportSize() const;

private:
    std::atomic<bool> m_initialized{false};
    std::unique_ptr<Painter> m_painter; // g_painter points at it
    std::string m_vendor;
    std::string m_renderer;
    std::string m_version;
    std::atomic<int> m_maxTextureSize{-1};
    mutable std::mutex m_viewportMutex;
    Size m_viewportSize{-1, -1}; // guarded by m_viewportMutex
};

extern Graphics g_graphics;
