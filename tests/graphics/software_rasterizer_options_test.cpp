#include <gtest/gtest.h>

#include "graphics/software_rasterizer_options.h"

namespace {

TEST(SoftwareRasterizerOptions, OneThreadPerFullHdScreenWithinTheCores)
{
    struct Case
    {
        Size screen;
        unsigned cores;
        int threads;
    };
    const Case cases[] = {
        {Size(1280, 720), 8, 1},  {Size(1920, 1080), 8, 1}, {Size(1920, 1200), 8, 2},
        {Size(2560, 1440), 8, 2}, {Size(3840, 2160), 8, 4}, {Size(3840, 2160), 2, 2},
        // No count known for the cores, a screen of no pixels, or one too large to multiply in int.
        {Size(3840, 2160), 0, 1}, {Size(0, 0), 8, 1},       {Size(1 << 30, 1 << 30), 8, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(software_rasterizer::rasterizerThreads(c.screen, c.cores), c.threads)
            << c.screen.width() << "x" << c.screen.height() << " on " << c.cores << " cores";
}

} // namespace
