// The X11 window's share of EGL: renderer selection, display, configuration, window surface and OpenGL ES 3
// context, making it current, swapping and the swap interval (Mesa on the X11 platform).
#include "app/platform/x11_window.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/software_rasterizer_options.h"

// Xlib and EGL last: their macros break other headers.
#include "app/platform/x11_native.h"

#include <EGL/eglext.h>
#include <GLES3/gl3.h>

namespace {

// The renderer named by MORLIXA_RENDERER: the default driver for "d3d11" or no value, Mesa's software
// rasteriser for "cpu".
constexpr const char* RendererVariable = "MORLIXA_RENDERER";
constexpr const char* DefaultRenderer = "d3d11";
constexpr const char* SoftwareRenderer = "cpu";

std::string glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Mesa's software rasterisers: their window path copies every frame through the X socket.
bool isSoftwareRenderer(const std::string& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.find(name) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

void X11Window::initGL()
{
    Native& n = *m_native;
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"));
    if (!getPlatformDisplay) {
        g_logger.fatal("A biblioteca EGL instalada nao suporta a selecao de renderizador.");
        return;
    }

    const char* variable = std::getenv(RendererVariable);
    const std::string renderer = variable ? variable : DefaultRenderer;
    if (renderer != DefaultRenderer && renderer != SoftwareRenderer) {
        g_logger.fatal("Renderizador desconhecido: {}", renderer);
        return;
    }
    // Mesa reads this when the display is made.
    if (renderer == SoftwareRenderer)
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    software_rasterizer::applyOptions(Size(DisplayWidth(n.display, n.screen), DisplayHeight(n.display, n.screen)));

    const EGLAttrib platformAttributes[] = {EGL_NONE};
    n.eglDisplay = getPlatformDisplay(EGL_PLATFORM_X11_KHR, n.display, platformAttributes);
    if (n.eglDisplay == EGL_NO_DISPLAY) {
        g_logger.fatal("O renderizador {} esta indisponivel (EGL {}).", renderer, eglGetError());
        return;
    }
    if (!eglInitialize(n.eglDisplay, nullptr, nullptr)) {
        g_logger.fatal("Falha ao iniciar o renderizador {} (EGL {}).", renderer, eglGetError());
        return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);

    // A configuration that also makes pbuffers, when there is one, so software GL can present by shared memory.
    for (const EGLint surfaceType : {EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_WINDOW_BIT}) {
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                           EGL_RED_SIZE,     8,           EGL_GREEN_SIZE,      8,
                                           EGL_BLUE_SIZE,    8,           EGL_ALPHA_SIZE,      8,
                                           EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(n.eglDisplay, configAttributes, &n.eglConfig, 1, &count) && count >= 1) {
            n.eglConfigHasPbuffer = (surfaceType & EGL_PBUFFER_BIT) != 0;
            return;
        }
    }
    g_logger.fatal("O renderizador {} nao oferece uma janela OpenGL ES 3.", renderer);
}

void X11Window::createGLSurface()
{
    Native& n = *m_native;
    n.eglSurface = eglCreateWindowSurface(n.eglDisplay, n.eglConfig, static_cast<EGLNativeWindowType>(n.window),
                                          nullptr);
    if (n.eglSurface == EGL_NO_SURFACE) {
        g_logger.fatal("Unable to create EGL surface: {}", eglGetError());
        return;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    n.eglContext = eglCreateContext(n.eglDisplay, n.eglConfig, EGL_NO_CONTEXT, contextAttributes);
    if (n.eglContext == EGL_NO_CONTEXT) {
        g_logger.fatal("Unable to create EGL context: {}", eglGetError());
        return;
    }
}

namespace {

EGLSurface createPbuffer(EGLDisplay display, EGLConfig config, const Size& size)
{
    const EGLint attributes[] = {EGL_WIDTH, std::max(size.width(), 1), EGL_HEIGHT, std::max(size.height(), 1),
                                 EGL_NONE};
    return eglCreatePbufferSurface(display, config, attributes);
}

} // namespace

void X11Window::choosePresentPath()
{
    Native& n = *m_native;
    if (!n.eglConfigHasPbuffer || !isSoftwareRenderer(glText(GL_RENDERER)))
        return;
    std::string why;
    n.presenter = X11ShmPresenter::create(n.display, n.window, n.visual, n.depth, why);
    if (!n.presenter) {
        g_logger.info("Frames reach the window through the X socket: {}", why);
        return;
    }
    const Size size = m_size;
    const EGLSurface pbuffer = createPbuffer(n.eglDisplay, n.eglConfig, size);
    if (pbuffer == EGL_NO_SURFACE || !eglMakeCurrent(n.eglDisplay, pbuffer, pbuffer, n.eglContext)) {
        g_logger.info("Frames reach the window through the X socket: no pbuffer (EGL {})", eglGetError());
        if (pbuffer != EGL_NO_SURFACE)
            eglDestroySurface(n.eglDisplay, pbuffer);
        n.presenter.reset();
        makeCurrent();
        return;
    }
    eglDestroySurface(n.eglDisplay, n.eglSurface);
    n.eglSurface = pbuffer;
    n.pbufferSize = size;
    n.pbufferFresh = true;
    g_logger.info("Frames reach the window through shared memory (MIT-SHM)");
}

void X11Window::useWindowSurface()
{
    Native& n = *m_native;
    n.presenter.reset();
    const EGLSurface surface = eglCreateWindowSurface(n.eglDisplay, n.eglConfig,
                                                      static_cast<EGLNativeWindowType>(n.window), nullptr);
    if (surface == EGL_NO_SURFACE) {
        g_logger.fatal("Unable to create EGL surface: {}", eglGetError());
        return;
    }
    eglMakeCurrent(n.eglDisplay, surface, surface, n.eglContext);
    if (n.eglSurface != EGL_NO_SURFACE)
        eglDestroySurface(n.eglDisplay, n.eglSurface);
    n.eglSurface = surface;
    g_logger.warning("Frames reach the window through the X socket from now on: no shared segment for {}x{}",
                     n.pbufferSize.width(), n.pbufferSize.height());
}

void X11Window::makeCurrent()
{
    if (!isOnMainThread("makeCurrent"))
        return;
    Native& n = *m_native;
    if (!eglMakeCurrent(n.eglDisplay, n.eglSurface, n.eglSurface, n.eglContext)) {
        g_logger.fatal("Unable to make current EGL context");
        return;
    }
}

void logGLRenderer()
{
    g_logger.info("OpenGL ES context: {} ({}, {})", glText(GL_RENDERER), glText(GL_VERSION), glText(GL_VENDOR));
}

void X11Window::swapBuffers() { presentFrame(nullptr); }

void X11Window::presentDamage(const std::vector<Rect>& damage) { presentFrame(&damage); }

void X11Window::presentFrame(const std::vector<Rect>* damage)
{
    if (!isOnMainThread("swapBuffers"))
        return;
    Native& n = *m_native;
    if (n.eglSurface == EGL_NO_SURFACE)
        return;
    // The first frame was drawn with the compiler it warmed up; the compiler's state may be released after this.
    n.compilerWarmUp.reset();
    // EGL's swap would meet a broken connection without Xlib's handler.
    watchConnection();
    if (!n.presenter) {
        eglSwapBuffers(n.eglDisplay, n.eglSurface);
        return;
    }
    // A fresh pbuffer's frame was drawn whole, whatever the caller says changed.
    const bool presented = damage && !n.pbufferFresh
        ? n.presenter->present(n.pbufferSize.width(), n.pbufferSize.height(), *damage)
        : n.presenter->present(n.pbufferSize.width(), n.pbufferSize.height());
    if (!presented) {
        useWindowSurface();
        return;
    }
    n.pbufferFresh = false;
    // A pbuffer keeps its size: a resized window gets a new one for the next frame.
    const Size size = m_size;
    if (size != n.pbufferSize && size.width() > 0 && size.height() > 0) {
        const EGLSurface pbuffer = createPbuffer(n.eglDisplay, n.eglConfig, size);
        if (pbuffer == EGL_NO_SURFACE || !eglMakeCurrent(n.eglDisplay, pbuffer, pbuffer, n.eglContext)) {
            g_logger.error("Unable to resize the frame's pbuffer to {}x{} (EGL {})", size.width(), size.height(),
                           eglGetError());
            if (pbuffer != EGL_NO_SURFACE)
                eglDestroySurface(n.eglDisplay, pbuffer);
            return;
        }
        eglDestroySurface(n.eglDisplay, n.eglSurface);
        n.eglSurface = pbuffer;
        n.pbufferSize = size;
        n.pbufferFresh = true;
    }
}

// A pbuffer made for a new size holds no frame yet: the first frame after a resize must be drawn even when
// no pool changed, or the window keeps showing the frame of the old size.
bool X11Window::keepsPresentedFrame() const { return m_native->presenter != nullptr && !m_native->pbufferFresh; }

void X11Window::setVerticalSync(bool enable)
{
    m_verticalSync = enable;
    postToMainThread([this, enable] {
        Native& n = *m_native;
        if (n.eglDisplay != EGL_NO_DISPLAY)
            eglSwapInterval(n.eglDisplay, enable ? 1 : 0);
    });
}

void X11Window::releaseGL()
{
    Native& n = *m_native;
    n.compilerWarmUp.reset();
    n.presenter.reset();
    if (n.eglDisplay == EGL_NO_DISPLAY)
        return;
    // Unbound first, so terminating the display really frees the context and surface.
    eglMakeCurrent(n.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (n.eglContext != EGL_NO_CONTEXT)
        eglDestroyContext(n.eglDisplay, n.eglContext);
    n.eglContext = EGL_NO_CONTEXT;
    if (n.eglSurface != EGL_NO_SURFACE)
        eglDestroySurface(n.eglDisplay, n.eglSurface);
    n.eglSurface = EGL_NO_SURFACE;
    eglTerminate(n.eglDisplay);
    n.eglDisplay = EGL_NO_DISPLAY;
    n.eglConfig = nullptr;
}
