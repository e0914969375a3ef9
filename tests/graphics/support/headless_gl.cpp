/*
 * Brings up an OpenGL ES 3 context with no window: it sets the software-rendering environment,
 * opens Mesa's surfaceless EGL display, picks an 8-bit RGBA pbuffer configuration, makes a pbuffer
 * of the requested size and makes a new context current on it. Each failing step stores a message
 * in m_error and returns at once, so m_context stays null and ok() is false. The destructor undoes
 * only what was made. The two pixel readers turn GL's bottom-up rows into the top-down order of
 * the painter's coordinates.
 */
#include "graphics/support/headless_gl.h"

#include <cstdlib>
#include <string>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include "graphics/software_rasterizer_options.h"

HeadlessGL::HeadlessGL(const Size& surfaceSize) : m_surfaceSize(surfaceSize)
{
    // As the client does for MORLIXA_RENDERER=cpu: Mesa reads this when the display is made.
    setenv("MORLIXA_RENDERER", "cpu", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    software_rasterizer::applyOptions();

    // An extension entry point, so it is looked up at run time; null means this EGL library lacks
    // it.
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        m_error = "EGL has no eglGetPlatformDisplayEXT";
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        m_error = "Mesa's surfaceless EGL platform is unavailable: EGL error " + std::to_string(eglGetError());
        return;
    }
    // Stored only once eglInitialize succeeded, so the destructor's eglTerminate always gets an
    // initialised display, even when a later step fails.
    m_display = display;
    eglBindAPI(EGL_OPENGL_ES_API);

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                       EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // At most one configuration is asked for; a true return with a count of 0 still means nothing
    // matched.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        m_error = "no RGBA pbuffer configuration for OpenGL ES 3";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, surfaceSize.width(), EGL_HEIGHT, surfaceSize.height(), EGL_NONE};
    m_surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // A surface that was made is left in m_surface on failure; the destructor frees it.
    if (m_surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, m_surface, m_surface, context)) {
        m_error = "cannot make a current OpenGL ES 3 context: EGL error " + std::to_string(eglGetError());
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        return;
    }
    // Set only here, after the context is current, which is what makes ok() true.
    m_context = context;
}

HeadlessGL::~HeadlessGL()
{
    if (!m_display)
        return;
    // Unbinds first, so neither the context nor the surface is current when destroyed.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context)
        eglDestroyContext(m_display, m_context);
    if (m_surface && m_surface != EGL_NO_SURFACE)
        eglDestroySurface(m_display, m_surface);
    eglTerminate(m_display);
}

void HeadlessGL::swapBuffers()
{
    // With no context the display may be unset, so nothing is swapped.
    if (m_context)
        eglSwapBuffers(m_display, m_surface);
}

std::array<uint8_t, 4> readPixel(int x, int y, int height)
{
    std::array<uint8_t, 4> pixel{};
    // GL counts rows from the bottom: with height 600, y 0 reads GL row 599 and y 599 reads row 0.
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

std::vector<uint8_t> readAllPixels(const Size& size)
{
    const size_t rowBytes = static_cast<size_t>(size.width()) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(size.height()));
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    // GL row r lands at row height - 1 - r: with height 600, the bottom row 0 becomes row 599 of
    // the result.
    for (int row = 0; row < size.height(); ++row)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                    topDown.begin() + static_cast<std::ptrdiff_t>((size.height() - 1 - row) * rowBytes));
    return topDown;
}
