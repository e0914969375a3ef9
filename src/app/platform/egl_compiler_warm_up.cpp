/*
 * Warms up the shader compiler off the main thread. The constructor starts a thread that makes its
 * own OpenGL ES 3 context, compiles one trivial vertex shader and one trivial fragment shader, and
 * then waits. The destructor sets m_ending under the mutex, notifies and joins. Only then does the
 * thread unbind and destroy its context. If the context cannot be made, the thread skips the wait
 * and ends at once, so the join still returns.
 */
#include "app/platform/egl_compiler_warm_up.h"

#include <utility>

#include <GLES3/gl3.h>

#include "core/thread_signal_stack.h"

namespace {

void compileTrivialShaders()
{
    static const char* const vertex = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    static const char* const fragment =
        "#version 300 es\nprecision mediump float;\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    // Each shader object is deleted right after compiling. No program is linked and no log is
    // read: the compile itself is the point.
    for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glDeleteShader(shader);
    }
}

} // namespace

EglCompilerWarmUp::EglCompilerWarmUp(EGLDisplay display, EGLConfig config)
    : m_thread(startThread("gl warm-up", [this, display, config] { run(display, config); }))
{
}

EglCompilerWarmUp::~EglCompilerWarmUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_ended.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void EglCompilerWarmUp::run(EGLDisplay display, EGLConfig config)
{
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
        // Without a surface (EGL_KHR_surfaceless_context): nothing is drawn.
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            compileTrivialShaders();
        std::unique_lock lock(m_mutex);
        // The predicate reads m_ending under the lock, so a notify sent before this wait, or a
        // spurious wakeup, cannot end or stall it wrongly.
        m_ended.wait(lock, [this] { return m_ending; });
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    eglReleaseThread();
}
