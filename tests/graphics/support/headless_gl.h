// A headless OpenGL ES 3 context for tests: Mesa's surfaceless EGL platform on the software rasteriser
// (llvmpipe), with a pbuffer surface that stands in for the window's framebuffer (GL framebuffer 0).
// Current on the making thread from construction to destruction. Tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/size.h"

class HeadlessGL
{
public:
    // ok() is false, with error() saying why, when no context could be made current.
    explicit HeadlessGL(const Size& surfaceSize = Size(800, 600));
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    bool ok() const { return m_context != nullptr; }
    const std::string& error() const { return m_error; }
    const Size& surfaceSize() const { return m_surfaceSize; }
    // eglSwapBuffers of the surface (a pbuffer: it only ends the frame).
    void swapBuffers();

private:
    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    Size m_surfaceSize;
    std::string m_error;
};

// RGBA bytes of the bound framebuffer, read with glReadPixels. Coordinates count from the top row, as the
// painter's do: row 0 is GL's last row of a target of `height` rows.
std::array<uint8_t, 4> readPixel(int x, int y, int height);
// Every pixel of a w x h target, rows top to bottom.
std::vector<uint8_t> readAllPixels(const Size& size);
