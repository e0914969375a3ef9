// What the text benchmarks share: DejaVu Sans from Debian's fonts-dejavu-core, found through the resources,
// and the 200 labels of about 16 characters they lay out and draw, 8 to a row over a 1280 x 720 scene.
// Benchmarks only, main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "graphics/bitmap_font.h"

namespace bench {

constexpr int LabelCount = 200;

// Label i; the two variants differ, so switching between them makes a text lay itself out again.
std::string labelText(int i, int variant);
// Where label i is drawn at that step: it moves a little every step, and is wide enough that no glyph is cut.
Rect labelRect(int i, int64_t step);

// Starts `g_resources` with DejaVu's folder as a search path for the lifetime of the object, so TTFLoader
// finds "DejaVuSans.ttf"; terminates it again at the end.
class DejaVuFonts
{
public:
    DejaVuFonts();
    ~DejaVuFonts();
    DejaVuFonts(const DejaVuFonts&) = delete;
    DejaVuFonts& operator=(const DejaVuFonts&) = delete;

    // False, with the reason on stderr, when the folder is missing.
    bool ok() const { return m_ok; }
    // DejaVu Sans at that pixel size; null, with the reason on stderr, when it does not load.
    BitmapFontPtr loadSans(int pixelSize) const;

private:
    bool m_ok{false};
};

} // namespace bench
