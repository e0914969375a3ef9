/*
 * Intercepts a fixed set of OpenGL ES entry points so tests can see which GL calls the code under
 * test makes. Each entry point is defined here with C linkage; the definition notes the call and
 * its arguments as doubles, then forwards to the next definition of that name that the dynamic
 * linker finds. The notes go into one process-wide vector guarded by a mutex, and an atomic flag
 * switches recording on and off. A GlCallLog empties the vector and starts recording when
 * constructed, and stops recording when destroyed; its readers copy the notes out under the lock.
 */
#include "graphics/support/gl_call_log.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <ostream>

#include <GLES3/gl3.h>

namespace {

// All GlCallLog objects share this state, so a second log created while one exists empties the
// first one's records.
std::mutex logMutex;
std::vector<GlCall> recorded; // guarded by logMutex
std::atomic<bool> recording{false};

template<typename... Args>
void note(const char* name, Args... args)
{
    // The relaxed load only gates the lock; a call racing with a log's construction or destruction
    // may or may not be noted.
    if (!recording.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(logMutex);
    // Every argument is stored as a double, so GLuint names and GLenum values compare directly
    // against numbers in test expectations.
    recorded.push_back({name, {static_cast<double>(args)...}});
}

// Mesa's function of that name, found past this program's own definition.
template<typename F>
F real(const char* name)
{
    // RTLD_NEXT searches the libraries loaded after this object, which skips the definitions below
    // and returns the driver's own function.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Each definition records and forwards; signatures as in <GLES3/gl3.h>.
#define RECORDED_GL(name, params, forward, ...)                                      \
    extern "C" void name params                                                     \
    {                                                                               \
        note(#name __VA_OPT__(, ) __VA_ARGS__);                                     \
        static const auto function = real<void(GL_APIENTRYP) params>(#name);        \
        function forward;                                                           \
    }

// Each definition looks up the real function once, in a function-local static, and forwards to it.
// __VA_OPT__ adds the comma only when recorded arguments follow. Pointer arguments are not
// recorded: glUniformMatrix3fv keeps only location and count, and the two delete calls keep n and
// the first name, or 0 when n is 0.
RECORDED_GL(glUseProgram, (GLuint program), (program), program)
RECORDED_GL(glUniform1f, (GLint location, GLfloat v0), (location, v0), location, v0)
RECORDED_GL(glUniform1i, (GLint location, GLint v0), (location, v0), location, v0)
RECORDED_GL(glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1), location, v0, v1)
RECORDED_GL(glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),
            (location, v0, v1, v2, v3), location, v0, v1, v2, v3)
RECORDED_GL(glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),
            (location, count, transpose, value), location, count)
RECORDED_GL(glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), x, y, width, height)
RECORDED_GL(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), x, y, width,
            height)
RECORDED_GL(glEnable, (GLenum cap), (cap), cap)
RECORDED_GL(glDisable, (GLenum cap), (cap), cap)
RECORDED_GL(glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), sfactor, dfactor)
RECORDED_GL(glBlendFuncSeparate, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),
            (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha), sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha)
RECORDED_GL(glBlendEquation, (GLenum mode), (mode), mode)
RECORDED_GL(glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha),
            red, green, blue, alpha)
RECORDED_GL(glBindTexture, (GLenum target, GLuint texture), (target, texture), target, texture)
RECORDED_GL(glActiveTexture, (GLenum texture), (texture), texture)
RECORDED_GL(glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), target, pname, param)
RECORDED_GL(glTexImage2D,
            (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
             GLenum format, GLenum type, const void* pixels),
            (target, level, internalformat, width, height, border, format, type, pixels), target, level,
            internalformat, width, height, border, format, type)
RECORDED_GL(glGenerateMipmap, (GLenum target), (target), target)
RECORDED_GL(glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), n, n > 0 ? textures[0] : 0)
RECORDED_GL(glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage),
            target, size, usage)
RECORDED_GL(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), mode, first, count)
RECORDED_GL(glLineWidth, (GLfloat width), (width), width)
RECORDED_GL(glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer), target, framebuffer)
RECORDED_GL(glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), n,
            n > 0 ? framebuffers[0] : 0)
RECORDED_GL(glReadPixels,
            (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),
            (x, y, width, height, format, type, pixels), x, y, width, height, format, type)
RECORDED_GL(glDeleteProgram, (GLuint program), (program), program)
RECORDED_GL(glDeleteShader, (GLuint shader), (shader), shader)
RECORDED_GL(glClear, (GLbitfield mask), (mask), mask)

std::ostream& operator<<(std::ostream& out, const GlCall& call)
{
    // Prints as a call, for example glUseProgram(3), so gtest failure messages show readable
    // calls.
    out << call.name << '(';
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ')';
}

GlCallLog::GlCallLog()
{
    // Clearing before the flag is set means the new log starts empty and holds only calls made
    // after its construction.
    clear();
    recording = true;
}

// Stopping does not clear, so records stay in the shared vector until the next log or clear().
GlCallLog::~GlCallLog() { recording = false; }

// Returns a copy taken under the lock, so the caller can keep it while later GL calls append.
std::vector<GlCall> GlCallLog::calls() const
{
    std::lock_guard lock(logMutex);
    return recorded;
}

// Keeps the calls whose name matches exactly, in the order they were made.
std::vector<GlCall> GlCallLog::calls(std::string_view name) const
{
    std::lock_guard lock(logMutex);
    std::vector<GlCall> matching;
    for (const GlCall& call : recorded) {
        if (call.name == name)
            matching.push_back(call);
    }
    return matching;
}

void GlCallLog::clear()
{
    std::lock_guard lock(logMutex);
    recorded.clear();
}
