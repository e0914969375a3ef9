// Preloaded into an SDL 2 program by the figures scripts: counts the frames it presents (renderer, window
// surface or GL) and about once a second appends "fps <frames> <microseconds>" to the file PRESENT_COUNT_FILE
// names, the lines the measuring Lua prints for the client.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long presented;
static long presentedBefore;
static double lineStart;

static double nowMicros(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}

static void countPresent(void)
{
    const double now = nowMicros();
    ++presented;
    if (lineStart == 0) {
        lineStart = now;
        presentedBefore = presented;
        return;
    }
    if (now - lineStart < 1e6)
        return;
    const char* path = getenv("PRESENT_COUNT_FILE");
    FILE* out = path ? fopen(path, "a") : NULL;
    if (out) {
        fprintf(out, "fps %ld %.0f\n", presented - presentedBefore, now - lineStart);
        fclose(out);
    }
    presentedBefore = presented;
    lineStart = now;
}

void SDL_RenderPresent(void* renderer)
{
    static void (*real)(void*);
    if (!real)
        real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    countPresent();
}

int SDL_UpdateWindowSurface(void* window)
{
    static int (*real)(void*);
    if (!real)
        real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int status = real(window);
    countPresent();
    return status;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    static int (*real)(void*, const void*, int);
    if (!real)
        real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int status = real(window, rects, count);
    countPresent();
    return status;
}

void SDL_GL_SwapWindow(void* window)
{
    static void (*real)(void*);
    if (!real)
        real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    countPresent();
}
