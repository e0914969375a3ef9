// BitmapFont: a named set of 256 glyphs, one per byte value, drawn from one texture. It lays texts out
// (pen positions, lines, horizontal alignment, the text's box), turns a laid-out text into textured
// rectangles clipped to a screen rectangle, draws into the current draw pool and wraps texts to a width.
// Bytes 32..255 are glyphs, byte 10 ends a line, other bytes below 32 take no room and are never drawn.
//
// Made by the font manager (from a descriptor through load, or by the TrueType loader, which fills the same
// tables) and held by shared pointers. Read-only once loaded: any number of threads may lay out and draw
// with one font at once; the layout scratch buffers are per thread.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/const.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/coords_buffer.h"
#include "graphics/text_wrap.h"

class Texture;
class VTMLNode;
struct AtlasRegion;
using TexturePtr = std::shared_ptr<Texture>;

class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

// One coords buffer per distinct colour of a many-coloured text.
using ColorCoordsList = std::vector<std::pair<Color, CoordsBufferPtr>>;

class BitmapFont
{
public:
    static constexpr int GlyphCount = 256;
    // The largest magnitude of a descriptor's cell size, height, widths, spacing and y-offset, in pixels: far
    // past any real font (16 such cells are wider than any texture), and small enough that a glyph's and a
    // line's sums stay inside int.
    static constexpr int MaxMetric = 4096;
    // Pen positions, line widths and text boxes are clamped to this many pixels either way: no screen shows
    // more, and it leaves callers room to add paddings and scale a box without leaving int.
    static constexpr int MaxTextExtent = 1 << 24;
    // fillTextCoords takes room for this many glyphs at a time, so a long text cut to a small rectangle does
    // not take room for all of them.
    static constexpr size_t QuadBlockGlyphs = 256;

    explicit BitmapFont(std::string name);

    // Reads a descriptor's "Font" node. Throws VTMLException on a missing required key, a value that does
    // not convert, a pixel value past MaxMetric, or a value the glyph grid cannot hold. A texture that does
    // not load leaves the font without one: it lays out but draws nothing. Makes no GL call.
    void load(const VTMLNode& fontNode);

    // One position per byte (the list grows to the text length, never shrinks; bytes below 32 keep what
    // their entries held) and, when asked, the text's box.
    void calculateGlyphsPositions(const std::string& text, Fw::AlignmentFlag align, std::vector<Point>& positions,
                                  Size* textBoxSize = nullptr) const;
    // The box of the text with top-left alignment.
    Size calculateTextRectSize(const std::string& text) const;

    // The glyph rectangles aligned inside and clipped to screenRect, texture rectangles shifted into the
    // texture's region of the current pool's atlas. `positions` and `textBoxSize` come from one
    // calculateGlyphsPositions call on the same text and alignment.
    void fillTextCoords(const CoordsBufferPtr& coords, const std::string& text, const Size& textBoxSize,
                        Fw::AlignmentFlag align, const Rect& screenRect, const std::vector<Point>& positions) const;
    // Where writeTextQuads puts a text's glyph rectangles: room for one rectangle (twelve floats laid out as
    // VertexArray::addRect lays them) per byte of the text in each array. The copies, when both are set, get
    // the same floats, for a caller that keeps them and draws them too.
    struct QuadOutput
    {
        float* vertices{nullptr};
        float* textureCoords{nullptr};
        float* vertexCopy{nullptr};
        float* textureCopy{nullptr};
    };
    // The rectangles fillTextCoords adds, written at out; returns how many.
    size_t writeTextQuads(const QuadOutput& out, const std::string& text, const Size& textBoxSize,
                          Fw::AlignmentFlag align, const Rect& screenRect, const std::vector<Point>& positions) const;
    void fillTextColorCoords(ColorCoordsList& colorCoords, const std::string& text, ColorRuns colors,
                             const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenRect,
                             const std::vector<Point>& positions) const;
    // (destination, source) pairs in text order, without the atlas shift.
    std::vector<std::pair<Rect, Rect>> getDrawTextCoords(const std::string& text, const Size& textBoxSize,
                                                         Fw::AlignmentFlag align, const Rect& screenRect,
                                                         const std::vector<Point>& positions) const;
    // One textured rectangle per visible glyph into the calling thread's current draw pool.
    void drawText(const std::string& text, const Rect& screenRect, const Color& color = Color::white,
                  Fw::AlignmentFlag align = Fw::AlignTopLeft) const;

    // The text with line feeds (and hyphens, where the options ask) inserted so no line is wider than
    // maxWidth; colour runs, when given, move with the characters they cover.
    std::string wrapText(const std::string& text, int maxWidth, const TextWrapOptions& options,
                         ColorRuns* colors = nullptr) const;

    // The texture's filled region in the current pool's atlas; null without texture, pool or region.
    AtlasRegion* getAtlasRegion() const;

    const std::string& getName() const { return m_name; }
    int getGlyphHeight() const { return m_glyphHeight; }
    int getFirstGlyph() const { return m_firstGlyph; }
    int getYOffset() const { return m_yOffset; }
    const Size& getGlyphSpacing() const { return m_glyphSpacing; }
    const TexturePtr& getTexture() const { return m_texture; }
    const std::array<Rect, GlyphCount>& getGlyphsTextureCoords() const { return m_glyphsTextureCoords; }
    const std::array<Size, GlyphCount>& getGlyphsSize() const { return m_glyphsSize; }
    const std::array<Point, GlyphCount>& getGlyphsOffset() const { return m_glyphsOffset; }
    const std::array<int, GlyphCount>& getGlyphsAdvance() const { return m_glyphsAdvance; }

private:
    friend class TTFLoader;

    // calculateGlyphsPositions for texts whose lines all start at 0.
    void calculateLeftAlignedPositions(const std::string& text, std::vector<Point>& positions, Size* textBoxSize) const;
    // Box offsets of the aligned text inside screenRect (either may be negative).
    static Point alignmentOffset(const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenRect);
    // The glyph at its pen position, aligned by `offset` and clipped to screenRect, as (dest, src); false when
    // nothing of it shows.
    bool clipGlyph(uint8_t glyph, const Point& position, const Point& offset, const Rect& screenRect, Rect& dest,
                   Rect& src) const;
    // The rectangles of bytes [begin, end), aligned by offset; how many were written.
    template <bool WithCopy>
    size_t writeGlyphQuads(const QuadOutput& out, const std::string& text, const std::vector<Point>& positions,
                           size_t begin, size_t end, const Point& offset, const Rect& screenRect,
                           const Point& atlasOffset) const;
    void measureGlyphWidths(const std::string& imagePath, const Size& cellSize);
    int glyphWrapWidth(uint8_t glyph) const;
    // Rebuilds what is derived from the glyph tables (m_glyphQuads, m_largestPenStep); called whenever a
    // loader has filled them.
    void prepareGlyphTables();

    // What the quad writer does with a glyph.
    enum class GlyphQuadKind : int
    {
        Quad,     // a rectangle with area, moved as a whole unless it crosses the screen rectangle
        Skipped,  // never drawn: a control byte, no texture rectangle or no area
        ClipOnly, // a negative size: only the clipping path knows what it draws
    };
    // One glyph as the quad writer reads it, in one piece: its rectangle's edges from the pen position (left,
    // top, right + 1, bottom + 1) and its texture rectangle's edges as the Rect holds them.
    struct GlyphQuad
    {
        std::array<int, 4> box{};
        std::array<int, 4> source{};
        GlyphQuadKind kind{GlyphQuadKind::Skipped};
    };

    std::string m_name;
    int m_glyphHeight{0};
    int m_firstGlyph{0};
    int m_yOffset{0};
    Size m_glyphSpacing{-1, -1};
    TexturePtr m_texture;
    std::array<Rect, GlyphCount> m_glyphsTextureCoords;
    std::array<Size, GlyphCount> m_glyphsSize;
    std::array<Point, GlyphCount> m_glyphsOffset;
    std::array<int, GlyphCount> m_glyphsAdvance;
    std::array<GlyphQuad, GlyphCount> m_glyphQuads;
    // The largest move of the pen over one glyph (advance plus spacing, either way): a text short enough that
    // this many steps stay inside MaxTextExtent is laid out without clamping every position.
    int64_t m_largestPenStep{0};
};
