/*
 * Gives text benchmarks repeatable label strings and grid rectangles, and loads DejaVu Sans
 * through the resource manager, which the constructor initialises with the font folder and the
 * destructor terminates.
 */
#include "support/bench_texts.h"

#include <cstdio>

#include "core/resource_manager.h"
#include "graphics/ttf_loader.h"

namespace bench {

namespace {

const std::string DejaVuDir = "/usr/share/fonts/truetype/dejavu";

} // namespace

// labelText(5, 1) gives "Creature 1005 [x]"; variant 0 ends in " (y)" instead.
std::string labelText(int i, int variant) { return "Creature " + std::to_string(1000 + i) + (variant ? " [x]" : " (y)"); }

Rect labelRect(int i, int64_t step)
{
    // Eight columns of 160 pixels and rows of 28, shifted by the step: i = 9, step = 12 gives x =
    // 165, y = 30.
    const int x = (i % 8) * 160 + static_cast<int>(step % 7);
    const int y = (i / 8) * 28 + static_cast<int>(step % 5);
    return Rect(Point(x, y), Size(160, 24));
}

DejaVuFonts::DejaVuFonts()
{
    g_resources.init(nullptr);
    m_ok = g_resources.addSearchPath(DejaVuDir, true);
    if (!m_ok)
        std::fprintf(stderr, "no %s (fonts-dejavu-core)\n", DejaVuDir.c_str());
}

DejaVuFonts::~DejaVuFonts() { g_resources.terminate(); }

BitmapFontPtr DejaVuFonts::loadSans(int pixelSize) const
{
    // When the folder was not added, no load is tried and a null font is returned after the
    // message.
    BitmapFontPtr font = m_ok ? TTFLoader::load("DejaVuSans.ttf", pixelSize) : nullptr;
    if (!font)
        std::fprintf(stderr, "DejaVuSans.ttf at %d px did not load\n", pixelSize);
    return font;
}

} // namespace bench
