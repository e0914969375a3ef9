// Texture uploads on Mesa's software renderer (headless): Texture::create of a pending image against the same
// upload by bare GL calls. With MORLIXA_BENCH_OUT naming a folder, it first draws a quadrant texture through
// the painter into a framebuffer and saves it there as "painter.png", to look at.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <GLES3/gl3.h>

#include "app/thread_pool.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/coords_buffer.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "support/bench_graphics.h"

namespace {

// 256 x 256 RGBA: 262,144 bytes per upload.
constexpr int ImageSide = 256;

std::vector<uint8_t> imageBytes(int side)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * 4);
    // The low byte of i * 7, so the pixels are not all one value.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

void BM_TextureCreate(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = imageBytes(ImageSide);
    for (auto _ : state) {
        // Building the image and texture is paused, so only create() and the work after it are
        // timed.
        state.PauseTiming();
        auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(ImageSide, ImageSide), 4, bytes.data()),
                                                 false);
        state.ResumeTiming();
        texture->create();
        // Releasing the texture and polling the render dispatcher stay inside the measured time,
        // so work queued there in an iteration runs, and is counted, in that iteration.
        texture.reset();
        g_renderDispatcher.poll();
    }
    // Waits for the GL commands of the loop to finish, after the timing ended, so none is still
    // pending when the next benchmark starts.
    glFinish();
}

// The same size, format, clamping and nearest filtering through bare GL, with the image likewise
// built outside the measured time.
void BM_ReferenceTexImage(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = imageBytes(ImageSide);
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_shared<Image>(Size(ImageSide, ImageSide), 4, bytes.data());
        state.ResumeTiming();
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ImageSide, ImageSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->getPixelData());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &id);
        image.reset();
    }
    glFinish();
}

BENCHMARK(BM_TextureCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceTexImage)->Unit(benchmark::kMicrosecond);

// A 64 x 64 texture of 32 x 32 quadrants, red, green above blue, white, drawn at (100, 100) into a cleared
// 256 x 256 framebuffer, saved as "painter.png" in `folder`.
bool drawPainterPicture(const char* folder)
{
    // Started only for this picture and terminated again before the benchmarks run.
    g_resources.init(nullptr);
    if (!g_resources.setWriteDir(folder, true)) {
        std::fprintf(stderr, "cannot write into %s\n", folder);
        return false;
    }

    constexpr int Side = 64;
    // Indexed by quadrant: 2 for the lower half plus 1 for the right half.
    const uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> pixels(Side * Side * 4);
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            // Pixel (40, 10): x >= 32 adds 1, y < 32 adds 0, so index 1, green.
            const uint8_t* color = colors[(y >= Side / 2 ? 2 : 0) + (x >= Side / 2 ? 1 : 0)];
            std::copy_n(color, 4, &pixels[(static_cast<size_t>(y) * Side + x) * 4]);
        }
    }
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(Side, Side), 4, pixels.data()), false);
    texture->create();

    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->resize(Size(256, 256));
    frameBuffer->bind();
    CoordsBuffer coords;
    // Corners are inclusive, so 100 to 163 spans 64 pixels, and the texture rectangle covers the
    // whole image: drawn one to one.
    coords.vertices().addRect(Rect(Point(100, 100), Point(100 + Side - 1, 100 + Side - 1)));
    coords.textureCoords().addRect(Rect(Point(0, 0), Point(Side - 1, Side - 1)));
    g_painter->setTexture(texture);
    g_painter->drawCoords(coords);
    // Released before the screenshot reads the framebuffer.
    frameBuffer->release();

    frameBuffer->doScreenshot("painter.png", 0, 0);
    // Waits for the thread pool to go idle before terminate, so no pool task is still running when
    // the resource manager stops.
    g_threadPool->waitForIdle();
    g_resources.terminate();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Built first and kept to the end of main, since the picture and both benchmarks issue GL
    // calls.
    BenchGraphics graphics;
    if (!graphics.ok())
        return 1;
    // Without the variable the picture is skipped; a failed picture ends the program with 1 before
    // any benchmark runs.
    if (const char* folder = std::getenv("MORLIXA_BENCH_OUT"); folder && !drawPainterPicture(folder))
        return 1;
    return runBenchmarks(argc, argv);
}
