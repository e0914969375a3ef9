/*
 * Sets llvmpipe's environment options, keeping any value already present. The thread count is the
 * screen's pixel count divided by one full-HD screen, rounded up.
 */
#include "graphics/software_rasterizer_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace software_rasterizer {

namespace {

constexpr int64_t PixelsPerThread = 1920 * 1080;

} // namespace

int rasterizerThreads(Size screen, unsigned cores)
{
    const int64_t pixels = static_cast<int64_t>(std::max(screen.width(), 0)) * std::max(screen.height(), 0);
    // Ceiling division: 2560x1440 is 3,686,400 pixels, 1.78 screens' worth, so 2 threads. A zero
    // or negative side counts as 0 pixels and is lifted to 1 below.
    const int64_t wanted = (pixels + PixelsPerThread - 1) / PixelsPerThread;
    return static_cast<int>(std::clamp<int64_t>(wanted, 1, std::max<int64_t>(cores, 1)));
}

void applyOptions(Size screen)
{
    setenv("LP_PERF", "no_rast_linear", 0);
    if (screen.width() > 0 && screen.height() > 0) {
        const int threads = rasterizerThreads(screen, std::thread::hardware_concurrency());
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
    }
}

} // namespace software_rasterizer
