// The least a frame can cost: a bare EGL + OpenGL ES 3 program that clears a window and draws N textured
// quads from one vertex buffer (streamed each frame) in one draw call, presented as the client presents (a
// software renderer's frame through MIT-SHM, else EGL's swap). No frame cap unless --max-fps gives one (the
// client keeps its own cap of 60). Prints "fps <frames> <microseconds they took>" about once a second;
// bench/client_frame_figures.sh compares the client against it.
//
// Usage: bare_frame [--quads N] [--width W] [--height H] [--seconds S] [--max-fps F] [--swap]
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/x11_shm_presenter.h"

namespace {

struct Options
{
    int quads{2000};
    int width{1280};
    int height{720};
    double seconds{0}; // 0: until killed
    int maxFps{0};     // 0: no cap
    bool swap{false};
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bare_frame: %s\n", what.c_str());
    std::exit(1);
}

// Parses a base-10 integer and accepts only 1 to 1,000,000. For example, "60" gives 60, while
// "60fps" fails because parsing stops at 'f' and "0" fails the lower bound. When the value is
// null, strtol is never called and the null check comes first, so end is not read.
int positiveArgument(const char* value, const char* name)
{
    char* end = nullptr;
    // A null value means the option was the last argument and had no value after it.
    const long number = value ? std::strtol(value, &end, 10) : 0;
    if (!value || *end != '\0' || number < 1 || number > 1000000)
        fail(std::string("bad value for ") + name + ": " + (value ? value : "(none)"));
    return static_cast<int>(number);
}

// Each option that takes a value reads the next argument and skips it with ++i. An option given
// twice keeps its last value. Since --seconds goes through positiveArgument, it can only be a
// whole number of seconds.
Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (name == "--quads")
            options.quads = positiveArgument(value, "--quads"), ++i;
        else if (name == "--width")
            options.width = positiveArgument(value, "--width"), ++i;
        else if (name == "--height")
            options.height = positiveArgument(value, "--height"), ++i;
        else if (name == "--max-fps")
            options.maxFps = positiveArgument(value, "--max-fps"), ++i;
        else if (name == "--seconds")
            options.seconds = positiveArgument(value, "--seconds"), ++i;
        else if (name == "--swap")
            options.swap = true;
        else
            fail("unknown option " + name);
    }
    return options;
}

// Compiles one shader and ends the program if compiling fails; no info log is read.
GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
        fail("a shader did not compile");
    return shader;
}

// Builds the program from GLSL ES 1.00 style sources, which have no version line and use
// attribute, varying and texture2D.
GLuint makeProgram()
{
    const char* vertex = "attribute vec2 a_Vertex; attribute vec2 a_TexCoord; uniform mat3 u_Projection;"
                         "varying vec2 v_TexCoord;"
                         "void main() { gl_Position = vec4((u_Projection * vec3(a_Vertex, 1.0)).xy, 0.0, 1.0);"
                         " v_TexCoord = a_TexCoord; }";
    const char* fragment = "precision mediump float; varying vec2 v_TexCoord; uniform sampler2D u_Tex0;"
                           "void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord); }";
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    // These bindings take effect at glLinkProgram, so they must come before it. They fix a_Vertex
    // at 0 and a_TexCoord at 1, matching the attribute indices main enables and points.
    glBindAttribLocation(program, 0, "a_Vertex");
    glBindAttribLocation(program, 1, "a_TexCoord");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
        fail("the program did not link");
    return program;
}

// Quads of 32 x 32 pixels laid over the window row by row, each six vertices of (x, y, u, v).
std::vector<float> makeQuads(const Options& options)
{
    std::vector<float> data;
    // Each quad takes 24 floats: six vertices of four floats.
    data.reserve(static_cast<size_t>(options.quads) * 24);
    // Quads step 36 pixels, a 32-pixel quad plus a 4-pixel gap, so a width of 1280 gives 35
    // columns. std::max keeps the count at 1 when the width is below 36, which avoids dividing by
    // zero.
    const int columns = std::max(1, options.width / 36);
    for (int i = 0; i < options.quads; ++i) {
        const float l = static_cast<float>((i % columns) * 36 % options.width);
        // The modulo wraps rows past the window back to the top, so large counts overdraw. At 720
        // high, row 20 lands at y 0 again, and 2,000 quads fill 58 rows.
        const float t = static_cast<float>((i / columns) * 36 % options.height);
        const float r = l + 32, b = t + 32;
        // Two triangles, (l,t)(r,t)(l,b) and (l,b)(r,t)(r,b), with texture coordinates spanning
        // the whole texture.
        const float quad[] = {l, t, 0, 0, r, t, 1, 0, l, b, 0, 1, l, b, 0, 1, r, t, 1, 0, r, b, 1, 1};
        data.insert(data.end(), std::begin(quad), std::end(quad));
    }
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    // The last argument 0 means an existing LIBGL_ALWAYS_SOFTWARE value is kept; otherwise
    // software rendering is requested.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        fail("no X display");
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"));
    EGLDisplay egl = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, display, nullptr) : EGL_NO_DISPLAY;
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr))
        fail("no EGL display");
    eglBindAPI(EGL_OPENGL_ES_API);
    // The config must allow both window and pbuffer surfaces, because which surface is made
    // depends on whether a presenter is created later.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(egl, configAttributes, &config, 1, &count) || count < 1)
        fail("no OpenGL ES 3 configuration");

    // The window is created with the visual that matches the config's native visual, so GL output
    // and the window agree on pixel format.
    EGLint visualId = 0;
    eglGetConfigAttrib(egl, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(visualId);
    int visuals = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &pattern, &visuals);
    if (!info || visuals < 1)
        fail("no visual for the configuration");
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, root, info->visual, AllocNone);
    const Window window =
        XCreateWindow(display, root, 0, 0, static_cast<unsigned>(options.width), static_cast<unsigned>(options.height),
                      0, info->depth, InputOutput, info->visual, CWColormap | CWBorderPixel, &attributes);
    XMapWindow(display, window);
    // Waits until the server has processed the window's creation and mapping before any surface
    // uses it.
    XSync(display, False);

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    const EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, contextAttributes);
    std::unique_ptr<X11ShmPresenter> presenter;
    // This text is printed in the "EGL swap" label. It says "--swap" unless
    // X11ShmPresenter::create puts its own text there.
    std::string why = "--swap";
    if (!options.swap)
        presenter = X11ShmPresenter::create(display, window, info->visual, info->depth, why);
    EGLSurface surface = EGL_NO_SURFACE;
    // With a presenter, GL renders into an offscreen pbuffer of the window's size, which present()
    // then puts in the window. Otherwise EGL draws into the window and swaps.
    if (presenter) {
        const EGLint size[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
        surface = eglCreatePbufferSurface(egl, config, size);
    } else {
        surface = eglCreateWindowSurface(egl, config, static_cast<EGLNativeWindowType>(window), nullptr);
    }
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(egl, surface, surface, context))
        fail("no surface");
    // Swap interval 0 stops eglSwapBuffers from waiting for vertical blank, so only --max-fps
    // limits the rate.
    eglSwapInterval(egl, 0);
    // This needs the current context from eglMakeCurrent. It goes to stderr so stdout carries only
    // the fps lines.
    std::fprintf(stderr, "bare_frame: %d quads, %s, %s\n", options.quads,
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                 presenter ? "MIT-SHM" : ("EGL swap (" + why + ")").c_str());

    const GLuint program = makeProgram();
    glUseProgram(program);
    // Column-major matrix that maps pixels to clip space with y pointing down. At width 1280, x
    // 1280 gives 2/1280·1280 − 1 = 1; at height 720, y 720 gives −2/720·720 + 1 = −1.
    const float projection[] = {2.0f / options.width, 0, 0, 0, -2.0f / options.height, 0, -1, 1, 1};
    glUniformMatrix3fv(glGetUniformLocation(program, "u_Projection"), 1, GL_FALSE, projection);
    glUniform1i(glGetUniformLocation(program, "u_Tex0"), 0);

    // A 32 x 32 checkerboard: texels where row plus column is odd take the first color.
    std::vector<uint32_t> texels(32 * 32);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = ((i / 32 + i % 32) % 2) ? 0xff3060c0u : 0xc0c0a040u;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Nearest filtering without mipmaps. The default minification filter needs mipmaps, and
    // without them the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, options.width, options.height);

    const std::vector<float> quads = makeQuads(options);
    // 2,000 quads give 2,000 × 24 × 4 = 192,000 bytes.
    const auto bytes = static_cast<GLsizeiptr>(quads.size() * sizeof(float));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The buffer stays bound for the whole run, and the attribute pointers set each frame refer to
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto second = start;
    int frames = 0;
    // Paced as the client paces its frames at a cap: each frame starts one period after the one before.
    const auto period = options.maxFps > 0
        ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.maxFps))
        : Clock::duration::zero();
    auto nextFrame = start;
    // With a time limit, elapsed time is checked only before each frame, so the last frame may end
    // past the limit.
    while (options.seconds == 0 ||
           std::chrono::duration<double>(Clock::now() - start).count() < options.seconds) {
        // Queued X events are read and dropped so the queue does not grow.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (options.maxFps > 0) {
            std::this_thread::sleep_until(nextFrame);
            // After a late frame, the next frame starts at once instead of bursting to catch up on
            // every missed period. For example, with a 16.7 ms period, a 50 ms stall yields one
            // immediate frame, not three.
            nextFrame = std::max(nextFrame + period, Clock::now());
        }
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Orphaned and refilled each frame, as a client streams what it draws.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, quads.data());
        // Stride 16 is four floats: x,y at offset 0 and u,v at offset 8.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        // Six vertices per quad, all in one draw call.
        glDrawArrays(GL_TRIANGLES, 0, options.quads * 6);
        if (presenter)
            presenter->present(options.width, options.height);
        else
            eglSwapBuffers(egl, surface);
        ++frames;
        const auto now = Clock::now();
        // Prints the frame count together with the exact elapsed microseconds, so a window
        // slightly over a second still gives a true rate, as in "fps 250 1000412".
        if (now - second >= std::chrono::seconds(1)) {
            std::printf("fps %d %lld\n", frames,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now - second).count()));
            std::fflush(stdout);
            frames = 0;
            second = now;
        }
    }

    // The presenter is released while its display, window and context still exist.
    presenter.reset();
    // The context is unbound before its surface and the context itself are destroyed.
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(egl, surface);
    eglDestroyContext(egl, context);
    eglTerminate(egl);
    XFree(info);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
