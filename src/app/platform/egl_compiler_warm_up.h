// EglCompilerWarmUp: the GL driver builds its shader compiler's state once per process, on the first shader
// compiled (about 25 ms with Mesa's software renderer). A context of its own, on a thread of its own, compiles
// a trivial shader while start-up goes on, so the painter's programs, compiled for the first frame, find the
// compiler ready. Nothing depends on it: where it cannot run, the first compile pays as before.
//
// The driver lets go of that state when no context that compiled is left, so the warm-up's context lives until
// this object ends: once the first frame is presented, or before the display is terminated. Made and ended on
// the main thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <EGL/egl.h>

class EglCompilerWarmUp
{
public:
    EglCompilerWarmUp(EGLDisplay display, EGLConfig config);
    ~EglCompilerWarmUp();
    EglCompilerWarmUp(const EglCompilerWarmUp&) = delete;
    EglCompilerWarmUp& operator=(const EglCompilerWarmUp&) = delete;

private:
    void run(EGLDisplay display, EGLConfig config);

    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_ending{false};
    std::thread m_thread;
};
