/*
 * Turns a grid-of-cells font descriptor into per-byte glyph tables (texture rectangle, size,
 * offset, advance), lays texts out against those tables and emits clipped, textured rectangles for
 * them. load fills the tables, and a scope guard then runs prepareGlyphTables, which derives the
 * packed GlyphQuad table and the largest pen step. Layout writes one pen position per byte into a
 * caller's vector and can return the text's box, with a separate one-pass path for left alignment.
 * The output functions take those positions and that box, shift them by alignmentOffset and clip
 * each glyph through clipGlyph or the vector fast path in writeGlyphQuads. All layout sums run in
 * 64 bits and are clamped to MaxTextExtent.
 */
#include "graphics/bitmap_font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/text_layout_buffers.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"
#include "graphics/texture_manager.h"

namespace {

// Byte 10 ends a line, bytes below 32 take no room, and load gives byte 32 the descriptor's space
// width and byte 127 a width of one pixel.
constexpr uint8_t LineFeed = 10;
constexpr uint8_t FirstPrintable = 32;
constexpr int SpaceGlyph = 32;
constexpr int DeleteGlyph = 127;

// The node's pixel value; refused past MaxMetric either way.
int boundedMetric(const VTMLNode& node, int value)
{
    // Symmetric bound: with MaxMetric 4096, -4096 and 4096 pass and 4097 throws, with the node's
    // tag in the message.
    if (value < -BitmapFont::MaxMetric || value > BitmapFont::MaxMetric)
        throw VTMLException(node, fmt::format("{} {} is outside -{}..{}", node.tag(), value, BitmapFont::MaxMetric,
                                              BitmapFont::MaxMetric));
    return value;
}

Size boundedMetrics(const VTMLNode& node, const Size& value)
{
    // Both values are widened to 64 bits before abs, so no int value can overflow. The larger
    // magnitude decides: 10x-5000 throws because of its height.
    if (std::max(std::abs(int64_t{value.width()}), std::abs(int64_t{value.height()})) > BitmapFont::MaxMetric)
        throw VTMLException(node, fmt::format("{} {}x{} is outside -{}..{}", node.tag(), value.width(), value.height(),
                                              BitmapFont::MaxMetric, BitmapFont::MaxMetric));
    return value;
}

// A layout sum, kept within the text extent.
int clampedExtent(int64_t value)
{
    // With MaxTextExtent 1 << 24, 20,000,000 becomes 16,777,216 and -20,000,000 becomes
    // -16,777,216; values inside the range pass unchanged.
    return static_cast<int>(std::clamp<int64_t>(value, -BitmapFont::MaxTextExtent, BitmapFont::MaxTextExtent));
}

// The optional key's bounded value, else the fallback.
int metricOr(const VTMLNode& fontNode, const std::string& tag, int fallback)
{
    // An absent key gives a null node and the fallback, which is returned without a bound check.
    // Both callers pass values that are already in range.
    const VTMLNodePtr node = fontNode.findChild(tag);
    return node ? boundedMetric(*node, node->valueAs<int>()) : fallback;
}

} // namespace

// Every glyph starts with an empty texture rectangle, a -1x-1 size and a zero offset and advance.
// prepareGlyphTables runs at once, so m_glyphQuads and m_largestPenStep match these tables even if
// no loader ever runs.
BitmapFont::BitmapFont(std::string name) : m_name(std::move(name))
{
    m_glyphsTextureCoords.fill(Rect());
    m_glyphsSize.fill(Size(-1, -1));
    m_glyphsOffset.fill(Point(0, 0));
    m_glyphsAdvance.fill(0);
    prepareGlyphTables();
}

void BitmapFont::load(const VTMLNode& fontNode)
{
    // The writer's table follows the glyph tables also when a bad value stops the load half way.
    struct Repack
    {
        BitmapFont& font;
        // Also runs on the early return taken when the texture does not load, so the derived
        // tables match whatever fields load had set by then.
        ~Repack() { font.prepareGlyphTables(); }
    } repack{*this};
    const VTMLNodePtr textureNode = fontNode.requireChild("texture");
    const std::string textureFile = stdext::resolve_path(textureNode->valueAs<std::string>(), textureNode->source());
    const VTMLNodePtr glyphSizeNode = fontNode.requireChild("glyph-size");
    const Size glyphSize = glyphSizeNode->valueAs<Size>();
    // The cell width is the divisor of the column count here and in measureGlyphWidths, so a cell
    // without area has to be refused before either division.
    if (glyphSize.width() <= 0 || glyphSize.height() <= 0)
        throw VTMLException(*glyphSizeNode,
                            fmt::format("glyph size {}x{} has no area", glyphSize.width(), glyphSize.height()));
    boundedMetrics(*glyphSizeNode, glyphSize);
    // When the key is absent, the space is as wide as a whole cell.
    const int spaceWidth = metricOr(fontNode, "space-width", glyphSize.width());
    const VTMLNodePtr heightNode = fontNode.requireChild("height");
    m_glyphHeight = boundedMetric(*heightNode, heightNode->valueAs<int>());
    m_yOffset = metricOr(fontNode, "y-offset", 0);
    // Only a range check applies here: byte m_firstGlyph is cell 0 of the sheet and every later
    // byte takes the next cell.
    m_firstGlyph = fontNode.childValueOr<int>("first-glyph", FirstPrintable);
    if (m_firstGlyph < 0 || m_firstGlyph >= GlyphCount)
        throw VTMLException(fontNode, fmt::format("first glyph {} is outside 0..255", m_firstGlyph));
    const VTMLNodePtr spacingNode = fontNode.findChild("spacing");
    // Without the key the spacing is 0x0, which replaces the member's -1x-1 default.
    m_glyphSpacing = spacingNode ? boundedMetrics(*spacingNode, spacingNode->valueAs<Size>()) : Size(0, 0);

    m_texture = g_textures.getTexture(textureFile);
    // The fields read so far are kept, and the glyph sizes and rectangles stay as they were, so
    // the font lays out but every output function returns nothing.
    if (!m_texture)
        return;
    // The size is known from the decoded image; the GL texture is made at the first replay.
    const Size textureSize = m_texture->getSize();
    // This guarantees at least one column, which keeps the modulo and division at 188 and below
    // from dividing by zero.
    if (textureSize.width() < glyphSize.width())
        throw VTMLException(*textureNode,
                            fmt::format("glyph sheet '{}' is {} pixels wide, narrower than one {}-pixel cell",
                                        textureFile, textureSize.width(), glyphSize.width()));

    // A fixed width applies to bytes m_firstGlyph..255 only; lower bytes keep their sizes.
    if (const VTMLNodePtr fixedWidth = fontNode.findChild("fixed-glyph-width")) {
        const int width = boundedMetric(*fixedWidth, fixedWidth->valueAs<int>());
        for (int glyph = m_firstGlyph; glyph < GlyphCount; ++glyph)
            m_glyphsSize[glyph] = Size(width, m_glyphHeight);
    } else {
        measureGlyphWidths(textureFile, glyphSize);
    }

    // These three overrides come after measuring, so they win over whatever the sheet's ink gave
    // those bytes.
    m_glyphsSize[SpaceGlyph].setWidth(spaceWidth);
    m_glyphsSize[DeleteGlyph].setWidth(1);
    m_glyphsSize[LineFeed] = Size(1, m_glyphHeight);

    // Worked case: a sheet 256 wide with 16x16 cells has 16 columns. With first glyph 32, byte 65
    // is cell 33, so left = 16 and top = 32. A width w gives the inclusive rectangle
    // (16,32)-(15+w, 31+height), using the font height rather than the cell height.
    const int columns = textureSize.width() / glyphSize.width();
    for (int glyph = m_firstGlyph; glyph < GlyphCount; ++glyph) {
        const int cell = glyph - m_firstGlyph;
        const int left = (cell % columns) * glyphSize.width();
        const int top = (cell / columns) * glyphSize.height();
        const int width = m_glyphsSize[glyph].width();
        m_glyphsTextureCoords[glyph] = Rect(Point(left, top), Point(left + width - 1, top + m_glyphHeight - 1));
        m_glyphsOffset[glyph] = Point(0, 0);
        // The pen advances by exactly the glyph's width; the spacing is added during layout.
        m_glyphsAdvance[glyph] = width;
    }
    // Bytes below the first glyph get no advance, so layout skips over them; their sizes and
    // texture rectangles are left untouched.
    for (int glyph = 0; glyph < m_firstGlyph; ++glyph) {
        m_glyphsOffset[glyph] = Point(0, 0);
        m_glyphsAdvance[glyph] = 0;
    }
}

void BitmapFont::prepareGlyphTables()
{
    for (int glyph = 0; glyph < GlyphCount; ++glyph) {
        const Size& size = m_glyphsSize[glyph];
        const Point& offset = m_glyphsOffset[glyph];
        const Rect& source = m_glyphsTextureCoords[glyph];
        GlyphQuad& quad = m_glyphQuads[glyph];
        // The box holds exclusive right and bottom edges, offset plus size. Offset (0,0) with size
        // 7x12 gives {0,0,7,12}. The source keeps the Rect's inclusive edges, and writeGlyphQuads
        // adds 1 to them later.
        quad.box = {offset.x, offset.y, offset.x + size.width(), offset.y + size.height()};
        quad.source = {source.left(), source.top(), source.right(), source.bottom()};
        // Control bytes, missing texture rectangles and zero sizes are never drawn. A negative
        // size goes only through clipGlyph, and everything else may take the unclipped fast path.
        if (glyph < FirstPrintable || !source.isValid() || size.width() == 0 || size.height() == 0)
            quad.kind = GlyphQuadKind::Skipped;
        else if (size.width() < 0 || size.height() < 0)
            quad.kind = GlyphQuadKind::ClipOnly;
        else
            quad.kind = GlyphQuadKind::Quad;
    }
    m_largestPenStep = 0;
    // Only bytes 32..255 count, since layout moves the pen for those alone. Advance 9 with spacing
    // 1 gives a step of 10; advance 0 with spacing -3 gives 3.
    for (int glyph = FirstPrintable; glyph < GlyphCount; ++glyph)
        m_largestPenStep = std::max(m_largestPenStep, std::abs(int64_t{m_glyphsAdvance[glyph]} + m_glyphSpacing.width()));
}

void BitmapFont::measureGlyphWidths(const std::string& imagePath, const Size& cellSize)
{
    const ImagePtr image = Image::load(imagePath);
    // Alpha is read as the fourth byte of each pixel, so only 4-byte pixels are measured.
    // Otherwise the sizes stay as they were, for example the constructor's -1x-1.
    if (!image || image->getBpp() != 4 || image->getWidth() < cellSize.width())
        return;
    const int columns = image->getWidth() / cellSize.width();
    const uint8_t* pixels = image->getPixelData();
    const int imageWidth = image->getWidth();
    const int imageHeight = image->getHeight();
    // Pixels outside the image (a grid with fewer cells than glyphs, rows past the cell) count as empty.
    const auto opaque = [&](int x, int y) {
        // Only the upper bounds need checking, because cell positions, columns and rows are never
        // negative here.
        return x < imageWidth && y < imageHeight && pixels[(static_cast<size_t>(y) * imageWidth + x) * 4 + 3] != 0;
    };
    for (int glyph = m_firstGlyph; glyph < GlyphCount; ++glyph) {
        const int cell = glyph - m_firstGlyph;
        const int cellLeft = (cell % columns) * cellSize.width();
        const int cellTop = (cell / columns) * cellSize.height();
        int width = cellSize.width();
        // Rows past the image's bottom hold no ink: a huge height costs no time.
        const int rows = std::min(m_glyphHeight, imageHeight - cellTop);
        // The scan runs from the rightmost column leftwards and stops at the first column with any
        // opaque pixel. In a 16-wide cell whose ink spans columns 0..6, column 6 is found first
        // and the width is 7. A cell with no ink keeps the full cell width.
        for (int column = cellSize.width() - 1; column >= 0 && rows > 0; --column) {
            bool inked = false;
            for (int row = 0; row < rows && !inked; ++row)
                inked = opaque(cellLeft + column, cellTop + row);
            if (inked) {
                width = column + 1;
                break;
            }
        }
        m_glyphsSize[glyph] = Size(width, m_glyphHeight);
    }
}

void BitmapFont::calculateGlyphsPositions(const std::string& text, Fw::AlignmentFlag align,
                                          std::vector<Point>& positions, Size* textBoxSize) const
{
    if (textBoxSize && text.empty()) {
        *textBoxSize = Size(0, m_yOffset + m_glyphHeight);
        return;
    }
    const size_t length = text.size();
    // The vector only grows here, and control bytes never write their own entries.
    if (positions.size() < length)
        positions.resize(length, Point(0, 0));

    const bool alignRight = (align & Fw::AlignRight) != 0;
    const bool alignCenter = (align & Fw::AlignHorizontalCenter) != 0;
    if (!alignRight && !alignCenter) {
        calculateLeftAlignedPositions(text, positions, textBoxSize);
        return;
    }
    std::vector<int>& lineWidths = textlayout::lineWidths();
    int widest = 0;
    // The per-line widths are stored in the thread's scratch vector, and the pen pass below reads
    // them back by line index.
    if (alignRight || alignCenter || textBoxSize) {
        lineWidths.clear();
        int64_t width = 0;
        for (size_t i = 0; i < length; ++i) {
            const auto glyph = static_cast<uint8_t>(text[i]);
            if (glyph == LineFeed) {
                lineWidths.push_back(clampedExtent(width));
                width = 0;
            } else if (glyph >= FirstPrintable) {
                // A glyph adds its advance, plus the spacing unless it is the last byte or the
                // next byte is a line feed. Advances 5 and 6 with spacing 1 make "ab" 12 wide.
                width += m_glyphsAdvance[glyph];
                if (i + 1 < length && static_cast<uint8_t>(text[i + 1]) != LineFeed)
                    width += m_glyphSpacing.width();
            }
        }
        lineWidths.push_back(clampedExtent(width));
        // The push after the loop ensures at least one width, so max_element always has an element
        // to return.
        widest = *std::max_element(lineWidths.begin(), lineWidths.end());
    }

    const auto lineStart = [&](size_t line) {
        if (alignRight)
            return widest - lineWidths[line];
        if (alignCenter)
            return (widest - lineWidths[line]) / 2;
        return 0;
    };
    // Sums in 64 bits, clamped where they are stored: a long text may pass int.
    int64_t x = 0;
    int64_t y = 0;
    size_t line = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto glyph = static_cast<uint8_t>(text[i]);
        if (i == 0)
            x = lineStart(0);
        if (glyph == LineFeed) {
            // Each line feed moves down by the glyph height plus the vertical spacing and starts
            // the next line at its own aligned x.
            y += m_glyphHeight + m_glyphSpacing.height();
            ++line;
            x = lineStart(line);
        } else if (glyph >= FirstPrintable) {
            positions[i] = Point(clampedExtent(x), clampedExtent(y));
            // The pen keeps the spacing after every glyph. Only the stored line widths leave out
            // the spacing after a line's last glyph.
            x += m_glyphsAdvance[glyph] + m_glyphSpacing.width();
        }
    }

    if (textBoxSize)
        *textBoxSize = Size(widest, clampedExtent(m_yOffset + m_glyphHeight + y));
}

void BitmapFont::calculateLeftAlignedPositions(const std::string& text, std::vector<Point>& positions,
                                               Size* textBoxSize) const
{
    // Every line starts at 0, so one pass gives both: a line is as wide as the pen went, less the spacing
    // after its last byte when that byte is a glyph. Sums in 64 bits, clamped where they are stored: a long
    // text may pass int.
    const size_t length = text.size();
    const int spacing = m_glyphSpacing.width();
    const int* const advances = m_glyphsAdvance.data();
    Point* const pens = positions.data();
    int64_t x = 0;
    int64_t y = 0;
    // The clamped y is computed once per line, so each glyph on that line stores it without
    // another clamp.
    int penY = 0;
    int64_t widest = 0;
    const auto endLine = [&](size_t end) {
        const bool endsWithGlyph = end > 0 && static_cast<uint8_t>(text[end - 1]) >= FirstPrintable;
        // Advances 5 and 6 with spacing 1 leave x at 13 after "ab", so the line is 12 wide. A line
        // ending in a control byte other than a line feed keeps its spacing, which matches the
        // aligned path.
        widest = std::max(widest, x - (endsWithGlyph ? spacing : 0));
    };
    // The std::true_type or std::false_type argument picks, at compile time, one of two copies of
    // the loop: one with a clamp per glyph and one without.
    const auto place = [&](auto clamped) {
        for (size_t i = 0; i < length; ++i) {
            const auto glyph = static_cast<uint8_t>(text[i]);
            if (glyph >= FirstPrintable) {
                if constexpr (decltype(clamped)::value)
                    pens[i] = Point(clampedExtent(x), penY);
                else
                    pens[i] = Point(static_cast<int>(x), penY);
                x += advances[glyph] + spacing;
            } else if (glyph == LineFeed) {
                endLine(i);
                y += m_glyphHeight + m_glyphSpacing.height();
                penY = clampedExtent(y);
                x = 0;
            }
        }
    };
    // No line of a short text reaches the extent: its pen positions need no clamping.
    if (m_largestPenStep == 0 || length <= static_cast<uint64_t>(MaxTextExtent / m_largestPenStep))
        place(std::false_type{});
    else
        place(std::true_type{});
    // Closes the last line, which has no line feed after it. An empty text leaves widest at 0.
    endLine(length);
    if (textBoxSize)
        *textBoxSize = Size(clampedExtent(widest), clampedExtent(m_yOffset + m_glyphHeight + y));
}

Size BitmapFont::calculateTextRectSize(const std::string& text) const
{
    Size size;
    // Writes into the calling thread's scratch position vector and overwrites what was left there.
    calculateGlyphsPositions(text, Fw::AlignTopLeft, textlayout::glyphPositions(), &size);
    return size;
}

Point BitmapFont::alignmentOffset(const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenRect)
{
    Point offset(0, 0);
    // Bottom takes precedence over vertical centre, and right over horizontal centre. A screen 100
    // high with a box 30 high gives 70 for bottom and 35 for centre. A box larger than the screen
    // gives a negative offset.
    if (align & Fw::AlignBottom)
        offset.y = screenRect.height() - textBoxSize.height();
    else if (align & Fw::AlignVerticalCenter)
        offset.y = (screenRect.height() - textBoxSize.height()) / 2;
    if (align & Fw::AlignRight)
        offset.x = screenRect.width() - textBoxSize.width();
    else if (align & Fw::AlignHorizontalCenter)
        offset.x = (screenRect.width() - textBoxSize.width()) / 2;
    return offset;
}

bool BitmapFont::clipGlyph(uint8_t glyph, const Point& position, const Point& offset, const Rect& screenRect,
                           Rect& dest, Rect& src) const
{
    const Size& size = m_glyphsSize[glyph];
    if (size.width() == 0 || size.height() == 0)
        return false;
    // Coordinates are relative to screenRect until the translate below; right and bottom are
    // inclusive.
    int left = position.x + m_glyphsOffset[glyph].x + offset.x;
    int top = position.y + m_glyphsOffset[glyph].y + offset.y;
    const int right = left + size.width() - 1;
    const int bottom = top + size.height() - 1;
    src = m_glyphsTextureCoords[glyph];
    if (right < 0 || bottom < 0)
        return false;
    // Cut at the rectangle's top and left edges, moving the texture rectangle alike.
    if (top < 0) {
        // Cutting 3 rows off the top moves the texture top down by the same 3 rows, so the visible
        // pixels stay aligned.
        src.setTop(src.top() - top);
        top = 0;
    }
    if (left < 0) {
        src.setLeft(src.left() - left);
        left = 0;
    }
    dest = Rect(Point(left, top), Point(right, bottom));
    dest.translate(screenRect.topLeft());
    // This test runs in screen space after the translate. The bottom and right cuts below then
    // trim both rectangles by the same overhang.
    if (dest.right() < screenRect.left() || dest.left() > screenRect.right() || dest.bottom() < screenRect.top() ||
        dest.top() > screenRect.bottom())
        return false;
    if (dest.bottom() > screenRect.bottom()) {
        src.setBottom(src.bottom() - (dest.bottom() - screenRect.bottom()));
        dest.setBottom(screenRect.bottom());
    }
    if (dest.right() > screenRect.right()) {
        src.setRight(src.right() - (dest.right() - screenRect.right()));
        dest.setRight(screenRect.right());
    }
    return true;
}

namespace {

using QuadInts = int __attribute__((vector_size(16)));
using QuadFloats = float __attribute__((vector_size(16)));
// Four floats stored anywhere, of any declared type: glyph rectangles go straight from registers to memory.
using UnalignedQuadFloats = float __attribute__((vector_size(16), aligned(4), may_alias));

// The six vertices VertexArray::addRect writes for the edges (left, top, right + 1, bottom + 1), at out and,
// when not null, at copy.
inline void storeQuad(float* out, float* copy, QuadInts edges)
{
    // Twelve floats make six vertices, two triangles: (l,t),(r,t),(l,b) and (l,b),(r,t),(r,b).
    // Here r and b are already the exclusive edges.
    const QuadFloats ltrb = __builtin_convertvector(edges, QuadFloats);
    const QuadFloats first = __builtin_shufflevector(ltrb, ltrb, 0, 1, 2, 1);  // l t r t
    const QuadFloats second = __builtin_shufflevector(ltrb, ltrb, 0, 3, 0, 3); // l b l b
    const QuadFloats third = __builtin_shufflevector(ltrb, ltrb, 2, 1, 2, 3);  // r t r b
    auto* const target = reinterpret_cast<UnalignedQuadFloats*>(out);
    target[0] = first;
    target[1] = second;
    target[2] = third;
    if (copy) {
        auto* const kept = reinterpret_cast<UnalignedQuadFloats*>(copy);
        kept[0] = first;
        kept[1] = second;
        kept[2] = third;
    }
}

inline QuadInts loadQuadInts(const std::array<int, 4>& values)
{
    QuadInts loaded;
    // memcpy loads four ints without needing the array to have vector alignment.
    std::memcpy(&loaded, values.data(), sizeof(loaded));
    return loaded;
}

// Whether every lane of a comparison's result is false.
inline bool noneSet(QuadInts mask)
{
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof(halves));
    // Vector comparisons give -1 in each true lane, so OR-ing the two 64-bit halves is zero only
    // when all four lanes are false.
    return (halves[0] | halves[1]) == 0;
}

// A rectangle's edges plus shift: (0, 0, 1, 1) gives what storeQuad takes.
inline QuadInts quadEdges(const Rect& rect, QuadInts shift)
{
    // The static_assert pins the Rect to four ints; the lanes then follow the Rect's member order,
    // which is the order its edges feed storeQuad.
    static_assert(sizeof(Rect) == sizeof(QuadInts) && std::is_trivially_copyable_v<Rect>);
    QuadInts edges;
    std::memcpy(&edges, &rect, sizeof(edges));
    return edges + shift;
}

} // namespace

template <bool WithCopy>
size_t BitmapFont::writeGlyphQuads(const QuadOutput& out, const std::string& text, const std::vector<Point>& positions,
                                   size_t begin, size_t end, const Point& offset, const Rect& screenRect,
                                   const Point& atlasOffset) const
{
    const char* const bytes = text.data();
    const Point* const pens = positions.data();
    const GlyphQuad* const glyphs = m_glyphQuads.data();
    // Everything per text is made once, in registers: the stores may alias anything, so a value read through
    // a reference would be read again per glyph.
    const QuadInts align{offset.x, offset.y, offset.x, offset.y};
    // A glyph inside these bounds (relative to the rectangle) needs no cut.
    const QuadInts lowest{0, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    // The test passes when left >= 0, top >= 0, right + 1 <= width and bottom + 1 <= height. On a
    // screen 100 wide, the box {95,0,101,12} fails on lane 2 and goes to clipGlyph.
    const QuadInts highest{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), screenRect.width(),
                           screenRect.height()};
    const QuadInts screenShift{screenRect.left(), screenRect.top(), screenRect.left(), screenRect.top()};
    // Adding 1 to the right and bottom turns the texture rectangle's inclusive edges into the
    // exclusive edges that storeQuad expects.
    const QuadInts atlasShift{atlasOffset.x, atlasOffset.y, atlasOffset.x + 1, atlasOffset.y + 1};
    float* const vertexOut = out.vertices;
    float* const textureOut = out.textureCoords;
    float* const vertexCopy = out.vertexCopy;
    float* const textureCopy = out.textureCopy;
    size_t written = 0;
    for (size_t i = begin; i < end; ++i) {
        const GlyphQuad& glyph = glyphs[static_cast<uint8_t>(bytes[i])];
        if (glyph.kind == GlyphQuadKind::Skipped)
            continue;
        const Point pen = pens[i];
        const QuadInts box = loadQuadInts(glyph.box) + QuadInts{pen.x, pen.y, pen.x, pen.y} + align;
        QuadInts destEdges;
        QuadInts sourceEdges;
        // Most glyphs lie wholly inside the rectangle: they need no cut, only the move to the screen.
        if (glyph.kind == GlyphQuadKind::Quad && noneSet((box < lowest) | (box > highest))) {
            destEdges = box + screenShift;
            sourceEdges = loadQuadInts(glyph.source) + atlasShift;
        } else {
            Rect dest;
            Rect src;
            if (!clipGlyph(static_cast<uint8_t>(bytes[i]), pen, offset, screenRect, dest, src) || !src.isValid())
                continue;
            // clipGlyph returns inclusive, screen-space rectangles, so only the exclusive +1 is
            // added to the destination.
            destEdges = quadEdges(dest, QuadInts{0, 0, 1, 1});
            sourceEdges = quadEdges(src, atlasShift);
        }
        // Output is indexed by the count written, not by the byte index, so skipped glyphs leave
        // no gaps; the arrays need room for end - begin rectangles.
        const size_t at = written * VertexArray::FloatsPerRect;
        storeQuad(vertexOut + at, WithCopy ? vertexCopy + at : nullptr, destEdges);
        storeQuad(textureOut + at, WithCopy ? textureCopy + at : nullptr, sourceEdges);
        ++written;
    }
    return written;
}

size_t BitmapFont::writeTextQuads(const QuadOutput& out, const std::string& text, const Size& textBoxSize,
                                  Fw::AlignmentFlag align, const Rect& screenRect,
                                  const std::vector<Point>& positions) const
{
    if (!screenRect.isValid() || !m_texture)
        return 0;
    const AtlasRegion* region = getAtlasRegion();
    const size_t length = std::min(text.size(), positions.size());
    const Point offset = alignmentOffset(textBoxSize, align, screenRect);
    // Without a region, texture rectangles stay in the texture's own pixel space.
    const Point atlasOffset = region ? Point(region->x, region->y) : Point();
    // The copies are written only when both copy pointers are set; if only one is set, neither is
    // written.
    if (out.vertexCopy && out.textureCopy)
        return writeGlyphQuads<true>(out, text, positions, 0, length, offset, screenRect, atlasOffset);
    return writeGlyphQuads<false>(out, text, positions, 0, length, offset, screenRect, atlasOffset);
}

void BitmapFont::fillTextCoords(const CoordsBufferPtr& coords, const std::string& text, const Size& textBoxSize,
                                Fw::AlignmentFlag align, const Rect& screenRect,
                                const std::vector<Point>& positions) const
{
    coords->clear();
    if (!screenRect.isValid() || !m_texture)
        return;
    const Point offset = alignmentOffset(textBoxSize, align, screenRect);
    const AtlasRegion* region = getAtlasRegion();
    const Point atlasOffset = region ? Point(region->x, region->y) : Point();
    // Room is taken once per block of glyphs and written through plain pointers: a room check and a reload
    // of the arrays per glyph cost as much as the glyph itself. Blocks, so a long text cut to a small
    // rectangle does not take room for all its glyphs.
    VertexArray& vertices = coords->vertices();
    VertexArray& textureCoords = coords->textureCoords();
    const size_t length = std::min(text.size(), positions.size());
    // A 600-byte text runs as blocks 0..256, 256..512 and 512..600. Each block reserves room for
    // its worst case, 256 rectangles of VertexArray::FloatsPerRect floats, and is then truncated
    // to the rectangles actually written.
    for (size_t blockStart = 0; blockStart < length; blockStart += QuadBlockGlyphs) {
        const size_t blockEnd = std::min(length, blockStart + QuadBlockGlyphs);
        const size_t vertexStart = vertices.floatCount();
        const size_t textureStart = textureCoords.floatCount();
        QuadOutput out;
        out.vertices = vertices.extend((blockEnd - blockStart) * VertexArray::FloatsPerRect);
        out.textureCoords = textureCoords.extend((blockEnd - blockStart) * VertexArray::FloatsPerRect);
        const size_t written =
            writeGlyphQuads<false>(out, text, positions, blockStart, blockEnd, offset, screenRect, atlasOffset);
        vertices.truncate(vertexStart + written * VertexArray::FloatsPerRect);
        textureCoords.truncate(textureStart + written * VertexArray::FloatsPerRect);
    }
}

void BitmapFont::fillTextColorCoords(ColorCoordsList& colorCoords, const std::string& text, ColorRuns colors,
                                     const Size& textBoxSize, Fw::AlignmentFlag align, const Rect& screenRect,
                                     const std::vector<Point>& positions) const
{
    colorCoords.clear();
    if (!screenRect.isValid() || !m_texture)
        return;
    const Point offset = alignmentOffset(textBoxSize, align, screenRect);
    const AtlasRegion* region = getAtlasRegion();
    const Point atlasOffset = region ? Point(region->x, region->y) : Point();

    // A text has few colours: a short list searched from the front beats a hash map.
    std::vector<std::pair<uint32_t, CoordsBufferPtr>> groups;
    const auto groupOf = [&groups](uint32_t packed) {
        for (const auto& [key, buffer] : groups) {
            if (key == packed)
                return buffer.get();
        }
        groups.emplace_back(packed, CoordsBuffer::create());
        return groups.back().second.get();
    };

    const size_t length = std::min(text.size(), positions.size());
    uint32_t current = 0;
    size_t nextRun = 0;
    int64_t boundary = 0;
    CoordsBuffer* group = nullptr;
    Rect dest;
    Rect src;
    for (size_t i = 0; i < length; ++i) {
        // The first run's colour covers the text from byte 0 whatever its start index says. Each
        // later run begins at its own start, and after the last run the colour stays until the end
        // of the text.
        if (static_cast<int64_t>(i) >= boundary) {
            if (nextRun < colors.size())
                current = colors[nextRun].second.rgba();
            ++nextRun;
            boundary = nextRun < colors.size() ? colors[nextRun].first : static_cast<int64_t>(text.size());
            // Runs with the same packed colour share one buffer, so the output list has one entry
            // per distinct colour, in order of first use.
            group = groupOf(current);
        }
        const auto glyph = static_cast<uint8_t>(text[i]);
        // Control bytes, glyphs clipped away entirely and empty texture rectangles add nothing to
        // the colour's buffer.
        if (glyph < FirstPrintable || !clipGlyph(glyph, positions[i], offset, screenRect, dest, src) || !src.isValid())
            continue;
        group->vertices().addRect(dest);
        group->textureCoords().addRect(src, atlasOffset);
    }
    colorCoords.reserve(groups.size());
    for (auto& [packed, buffer] : groups)
        colorCoords.emplace_back(Color(packed), std::move(buffer));
}

std::vector<std::pair<Rect, Rect>> BitmapFont::getDrawTextCoords(const std::string& text, const Size& textBoxSize,
                                                                 Fw::AlignmentFlag align, const Rect& screenRect,
                                                                 const std::vector<Point>& positions) const
{
    std::vector<std::pair<Rect, Rect>> result;
    if (!screenRect.isValid() || !m_texture)
        return result;
    // The reserve covers the whole text, even though clipping may keep fewer pairs.
    result.reserve(text.size());
    const Point offset = alignmentOffset(textBoxSize, align, screenRect);
    const size_t length = std::min(text.size(), positions.size());
    Rect dest;
    Rect src;
    for (size_t i = 0; i < length; ++i) {
        const auto glyph = static_cast<uint8_t>(text[i]);
        if (glyph >= FirstPrintable && clipGlyph(glyph, positions[i], offset, screenRect, dest, src))
            result.emplace_back(dest, src);
    }
    return result;
}

void BitmapFont::drawText(const std::string& text, const Rect& screenRect, const Color& color,
                          Fw::AlignmentFlag align) const
{
    std::vector<Point>& positions = textlayout::glyphPositions();
    Size textBoxSize;
    calculateGlyphsPositions(text, align, positions, &textBoxSize);
    // Layout and clipping run against the same alignment, and each visible glyph becomes one
    // rectangle of the font texture in the given colour.
    for (const auto& [dest, src] : getDrawTextCoords(text, textBoxSize, align, screenRect, positions))
        g_drawPool.addTexturedRect(dest, m_texture, src, color);
}

// Defers to the texture for its region; without a texture the result is null.
AtlasRegion* BitmapFont::getAtlasRegion() const { return m_texture ? m_texture->getAtlasRegion() : nullptr; }
