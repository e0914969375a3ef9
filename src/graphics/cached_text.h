// CachedText: a text with a font and an alignment that draws itself every frame at little cost. It keeps
// the glyph positions and the text's box from the last change of text, font or alignment, and the glyph
// rectangles from the last screen rectangle (and atlas region) it was drawn into.
//
// A value member of its owner (map labels: static and animated texts, creature names). No lock: it must not
// be drawn on two threads at once, nor changed while it is drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/const.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/bitmap_font.h"
#include "graphics/coords_buffer.h"

struct AtlasRegion;
class DrawPool;

class CachedText
{
public:
    CachedText();

    // Each setter does nothing when the value is the same; otherwise it redoes the layout.
    void setText(const std::string& text);
    void setFont(const BitmapFontPtr& font);
    void setAlign(Fw::AlignmentFlag align);
    // Wraps the text to maxWidth with the default wrap options; nothing without a font.
    void wrapText(int maxWidth);
    void update();

    // One draw object with the font's texture into the calling thread's current draw pool; nothing
    // without a font. Rebuilds the glyph rectangles only when the rectangle or the atlas region changed.
    void draw(const Rect& screenRect, const Color& color);

    const std::string& getText() const { return m_text; }
    const BitmapFontPtr& getFont() const { return m_font; }
    Fw::AlignmentFlag getAlign() const { return m_align; }
    const Size& getTextSize() const { return m_textSize; }
    // How often the glyph rectangles were rebuilt (tests and statistics).
    uint64_t getRebuildCount() const { return m_rebuildCount; }

private:
    // Rebuilds the glyph rectangles into the cache and the pool at once (at most maxQuads of them).
    void drawRebuilt(DrawPool& pool, const Rect& screenRect, const Color& color, size_t maxQuads);

    std::vector<Point> m_glyphsPositions;
    std::string m_text;
    Size m_textSize{-1, -1};
    std::optional<Rect> m_cachedScreenRect; // none: the glyph rectangles must be rebuilt
    BitmapFontPtr m_font;
    Fw::AlignmentFlag m_align{Fw::AlignCenter};
    const AtlasRegion* m_cachedAtlasRegion{nullptr};
    CoordsBufferPtr m_coordsBuffer;
    uint64_t m_rebuildCount{0};
};
