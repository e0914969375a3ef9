// The text edit's state, style keys, displayed text with its index maps, and the layout of the text in the view.
#include "ui/ui_text_edit.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/clock.h"
#include "graphics/atlas_region.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_alignment.h"
#include "ui/interface_repaint.h"

namespace {

// These are both flags that move text away from the top. Clearing them and setting AlignTop makes
// the alignment top-aligned.
constexpr uint32_t VerticalAlignBits = Fw::AlignBottom | Fw::AlignVerticalCenter;

// How many leading bytes two texts share, compared a block at a time.
size_t sharedPrefixLength(const std::string& a, const std::string& b)
{
    // Whole 64-byte blocks are compared first, and the byte loop finishes from the first block
    // that differs, or from the tail. For example, with texts of 130 and 200 bytes that first
    // differ at byte 100, the block loop stops at 64 and the byte loop at 100.
    constexpr size_t Block = 64;
    const size_t limit = std::min(a.size(), b.size());
    size_t i = 0;
    while (i + Block <= limit && std::memcmp(a.data() + i, b.data() + i, Block) == 0)
        i += Block;
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

// The text edit starts top-left aligned at scale 1, whatever the widget defaults are, and uses the
// default font for the placeholder until a style sets one.
UITextEdit::UITextEdit()
    : m_cursorBlinkStart(g_clock.millis())
    , m_placeholderFont(g_fonts.getDefaultFont())
{
    m_textAlign = Fw::AlignTopLeft;
    m_fontScale = 1.0f;
    blinkCursor();
}

UITextEdit::~UITextEdit() = default;

void UITextEdit::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);

    // A text edit is drawn at scale 1.0 whatever "font-scale" says.
    m_fontScale = 1.0f;
    for (const VTMLNodePtr& key : styleNode->children()) {
        // The scale is reset on each key as well, so no key can leave another value in place.
        m_fontScale = 1.0f;
        const std::string tag = key->tag();
        if (tag == "text") {
            setText(key->valueAs<std::string>());
            // After new text the cursor moves to its end, the stored column is set to -1, and
            // update(true, ...) lets auto-scroll bring the cursor into view.
            if (textLength() != m_cursorPos) {
                m_cursorPos = textLength();
                m_cursorColumnX = -1;
                update(true, false);
            }
        } else if (tag == "text-hidden") {
            const bool hidden = key->valueAs<bool>();
            // updateText is run only on a change, because it drops the selection and maps the
            // displayed text again.
            if (hidden != isTextHidden()) {
                setEditProperty(PropTextHidden, hidden);
                updateText();
            }
        } else if (tag == "shift-navigation")
            setEditProperty(PropShiftNavigation, key->valueAs<bool>());
        else if (tag == "multiline")
            setEditProperty(PropMultiline, key->valueAs<bool>());
        else if (tag == "max-length")
            m_maxLength = key->valueAs<uint32_t>();
        else if (tag == "editable")
            setEditProperty(PropEditable, key->valueAs<bool>());
        else if (tag == "selectable")
            setEditProperty(PropSelectable, key->valueAs<bool>());
        else if (tag == "selection-color")
            m_selectionColor = key->valueAs<Color>();
        else if (tag == "selection-background-color")
            m_selectionBackgroundColor = key->valueAs<Color>();
        else if (tag == "selection") {
            // The point's x and y are the start and the end of the selection.
            const Point range = key->valueAs<Point>();
            setSelection(range.x, range.y);
        } else if (tag == "cursor-visible")
            setEditProperty(PropCursorVisible, key->valueAs<bool>());
        else if (tag == "change-cursor-image")
            setEditProperty(PropChangeCursorImage, key->valueAs<bool>());
        else if (tag == "auto-scroll")
            setEditProperty(PropAutoScroll, key->valueAs<bool>());
        else if (tag == "placeholder")
            m_placeholder = key->valueAs<std::string>();
        else if (tag == "placeholder-color")
            m_placeholderColor = key->valueAs<Color>();
        else if (tag == "placeholder-align")
            m_placeholderAlign = Fw::translateAlignment(key->valueAs<std::string>());
        else if (tag == "placeholder-font")
            m_placeholderFont = g_fonts.getFont(key->valueAs<std::string>());
    }

    // A multi-line edit is always top-aligned.
    if (isMultiline() && (m_textAlign & VerticalAlignBits) != 0) {
        // Because updateText clears the selection of a selectable edit, the selection is saved and
        // then put back around the new layout.
        m_textAlign = static_cast<Fw::AlignmentFlag>((m_textAlign & ~VerticalAlignBits) | Fw::AlignTop);
        const int start = m_selectionStart;
        const int end = m_selectionEnd;
        updateText();
        m_selectionStart = start;
        m_selectionEnd = end;
    }
}

void UITextEdit::updateText()
{
    // This runs after the text, or the way it is shown, changes. It clamps the cursor to the new
    // length, clears the selection of a selectable edit, restarts the blink timing, rebuilds the
    // displayed text and its maps, and lays the text out, scrolling to the cursor.
    m_cursorPos = std::min(m_cursorPos, textLength());
    if (isSelectable()) {
        m_selectionStart = 0;
        m_selectionEnd = 0;
    }
    blinkCursor();
    updateDisplayedText();
    update(true, false);
}

void UITextEdit::updateDisplayedText()
{
    const std::string& text = getText();
    std::string masked;
    // Hidden text shows one '*' per byte, so a character of several UTF-8 bytes shows several
    // stars.
    if (isTextHidden())
        masked.assign(text.size(), '*');
    const std::string& source = isTextHidden() ? masked : text;
    if (isTextWrap() && m_rect.isValid() && m_font) {
        m_lastWrapWidth = m_rect.width();
        // The text wraps at the content width: the rectangle's width minus the horizontal padding
        // and the text offset. For example, width 200 with padding 5 and 5 and offset 10 wraps at
        // 180.
        const int width = m_rect.width() - m_paddingLeft - m_paddingRight - m_textOffset.x;
        m_displayedText = m_wrapCache.wrap(m_font, source, width, m_textWrapStyle);
    } else {
        // Without wrapping the text is shown as it is, and the walk below maps every index to
        // itself.
        m_wrapCache.clear();
        m_displayedText = source;
    }

    const int n = static_cast<int>(source.size());
    const int m = static_cast<int>(m_displayedText.size());
    // Every entry is written by the walk below.
    m_sourceToDisplay.resize(n + 1);
    m_displayToSource.resize(m + 1);
    m_sourceToDisplay[0] = 0;
    m_displayToSource[0] = 0;
    if (n > 0 || m > 0) {
        // Wrapping only inserts line feeds and hyphens and drops the spaces it breaks at.
        int* toDisplay = m_sourceToDisplay.data();
        int* toSource = m_displayToSource.data();
        const char* src = source.data();
        const char* dst = m_displayedText.data();
        int s = 0;
        int d = 0;
        // For example, "ab cd" wrapped to "ab\ncd": the run "ab" maps 0 to 0 and 1 to 1. At source
        // 2 (the space) and display 2 (the line feed), the feed is passed on the display side.
        // Then the dropped space is passed on the source side, so source 2 maps to display 3 and
        // display 2 maps to source 2. Finally "cd" maps 3 to 3 and 4 to 4.
        while (s < n || d < m) {
            // Runs of equal bytes, the bulk of any text.
            const int limit = std::min(n - s, m - d);
            int run = 0;
            // Eight bytes are compared at a time, then single bytes, as in sharedPrefixLength.
            while (run + 8 <= limit && std::memcmp(dst + d + run, src + s + run, 8) == 0)
                run += 8;
            while (run < limit && dst[d + run] == src[s + run])
                ++run;
            std::iota(toDisplay + s, toDisplay + s + run, d);
            std::iota(toSource + d, toSource + d + run, s);
            s += run;
            d += run;
            if (s >= n && d >= m)
                break;
            // Each position is written before the step that passes it, so it points to where the
            // other text stands. A later pass may overwrite it, as the space does in the example
            // above.
            toDisplay[s] = d;
            toSource[d] = s;
            if (s < n && d < m && m_displayedText[d] == source[s]) {
                ++s;
                ++d;
            } else if (d < m && (m_displayedText[d] == '\n' || m_displayedText[d] == '-')) {
                ++d;
            } else if (s < n && source[s] == ' ' && (d >= m || m_displayedText[d] != ' ')) {
                ++s;
            } else {
                if (s < n)
                    ++s;
                if (d < m)
                    ++d;
            }
        }
        // The end entries map each text's length to the other's position where the walk stopped.
        m_sourceToDisplay[n] = d;
        m_displayToSource[m] = s;
    }

    m_wrappedColorRuns.clear();
    for (const auto& [start, color] : m_colorRuns) {
        // Each colour run start is moved to its display index. Runs that land on the same index
        // merge, and the later colour wins: in the example above, runs at source 2 and 3 both map
        // to display 3, which leaves one run with the second colour.
        const int mapped = std::clamp(m_sourceToDisplay[std::clamp(start, 0, n)], 0, m);
        if (m_wrappedColorRuns.empty() || m_wrappedColorRuns.back().first != mapped)
            m_wrappedColorRuns.emplace_back(mapped, color);
        else
            m_wrappedColorRuns.back().second = color;
    }
}

int UITextEdit::sourceToDisplayIndex(int index, int displayLimit) const
{
    // The index is clamped to the text. When the map has no entry for it, because it is empty or
    // shorter, the index itself is used. The result is clamped to [0, displayLimit], and update
    // passes INT32_MAX so that only the lower bound applies.
    const int clamped = std::clamp(index, 0, textLength());
    if (m_sourceToDisplay.empty() || clamped >= static_cast<int>(m_sourceToDisplay.size()))
        return std::clamp(clamped, 0, displayLimit);
    return std::clamp(m_sourceToDisplay[clamped], 0, displayLimit);
}

int UITextEdit::displayToSourceIndex(int index) const
{
    // This is the same as sourceToDisplayIndex in the other direction, clamped to the source
    // text's length.
    const int displayLength = static_cast<int>(m_displayedText.size());
    const int clamped = std::clamp(index, 0, displayLength);
    if (m_displayToSource.empty() || clamped >= static_cast<int>(m_displayToSource.size()))
        return std::clamp(clamped, 0, textLength());
    return std::clamp(m_displayToSource[clamped], 0, textLength());
}

void UITextEdit::buildLines(std::vector<TextLine>& lines) const
{
    // The displayed text is split at line feeds into [start, end) byte ranges that leave the feed
    // out. n feeds give n + 1 lines, and an empty text or a final feed gives an empty last line.
    // For example, "ab\ncd" gives [0,2) and [3,5).
    lines.clear();
    const int length = static_cast<int>(m_displayedText.size());
    int start = 0;
    for (size_t feed = m_displayedText.find('\n'); feed != std::string::npos;
         feed = m_displayedText.find('\n', feed + 1)) {
        lines.push_back(TextLine{.start = start, .end = static_cast<int>(feed)});
        start = static_cast<int>(feed) + 1;
    }
    lines.push_back(TextLine{.start = start, .end = length});
}

void UITextEdit::update(bool focusCursor, bool disableAreaUpdate)
{
    // update lays out the displayed text. It measures the text, applies auto-resize, finds the
    // cursor and scrolls to it when asked, sets the text area, and fills m_glyphRects with each
    // visible glyph's screen and atlas rectangles, reusing those of unchanged leading lines.
    // Nothing happens until updates are enabled and the widget has a valid rectangle and a font.
    if (!testEditProperty(PropUpdatesEnabled) || !m_rect.isValid() || !m_font)
        return;

    setEditProperty(PropSelectionDirty, true);
    m_drawText = m_displayedText;
    // Text events are extracted only when a click or hover listener exists and none have been
    // extracted yet.
    if (hasEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER) && m_textEvents.empty())
        extractTextEvents();

    const int len = static_cast<int>(m_drawText.size());
    Size tb(-1, -1);
    m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &tb);
    m_textSize = tb;

    // tb is grown by the padding and the text offset. Width follows the text only under horizontal
    // auto-resize without wrapping, since wrapped text takes the widget's width; height follows it
    // under vertical auto-resize.
    if (testFlag(PropTextHorizontalAutoResize | PropTextVerticalAutoResize)) {
        tb = Size(tb.width() + m_paddingLeft + m_paddingRight + m_textOffset.x,
                  tb.height() + m_paddingTop + m_paddingBottom + m_textOffset.y);
        const int width = testFlag(PropTextHorizontalAutoResize) && !isTextWrap() ? tb.width() : m_rect.width();
        const int height = testFlag(PropTextVerticalAutoResize) ? tb.height() : m_rect.height();
        setRect(Rect(m_rect.topLeft(), Size(width, height)));
    }

    // The array is only ever grown. Entries left over from a longer text are handled by the
    // clearing of the last visible range below.
    if (static_cast<int>(m_glyphRects.size()) < len)
        m_glyphRects.resize(len);

    const Point oldOffset = m_textVirtualOffset;
    const Rect paddingRect = getPaddingRect();
    // When the text fits on an axis, the scroll on that axis returns to 0.
    if (tb.width() <= paddingRect.width())
        m_textVirtualOffset.x = 0;
    if (tb.height() <= paddingRect.height())
        m_textVirtualOffset.y = 0;

    setEditProperty(PropCursorInView, false);
    const int glyphCount = std::min(len, static_cast<int>(m_glyphsPositions.size()));
    // The cursor becomes a display index, capped at the number of positioned glyphs.
    const int cursor = std::min(sourceToDisplayIndex(std::max(m_cursorPos, 0), INT32_MAX), glyphCount);

    const auto& glyphSizes = m_font->getGlyphsSize();
    const int glyphHeight = m_font->getGlyphHeight();
    // Only the cursor's line box is needed, and the boxes of the glyphless lines just above it, whose tops
    // chain down from the nearest line with glyphs: typing into a long text measures one line.
    buildLines(m_lines);
    const char* drawn = m_drawText.data();
    const Point* positions = m_glyphsPositions.data();
    // The lambda computes the inclusive bounding box of a line's printable bytes (32 and up) from
    // their pen positions and glyph sizes. A line of only control bytes gets hasGlyph false and
    // keeps the box it had.
    const auto measureLine = [&](TextLine& line) {
        int top = INT32_MAX;
        int bottom = INT32_MIN;
        int left = INT32_MAX;
        int right = INT32_MIN;
        const int end = std::min(line.end, glyphCount);
        for (int j = line.start; j < end; ++j) {
            const auto byte = static_cast<uint8_t>(drawn[j]);
            if (byte < 32)
                continue;
            const Point& pos = positions[j];
            const Size& size = glyphSizes[byte];
            top = std::min(top, pos.y);
            bottom = std::max(bottom, pos.y + size.height() - 1);
            left = std::min(left, pos.x);
            right = std::max(right, pos.x + size.width() - 1);
        }
        line.hasGlyph = top != INT32_MAX;
        if (line.hasGlyph) {
            line.top = top;
            line.bottom = bottom;
            line.left = left;
            line.right = right;
        }
    };
    size_t cursorLineIndex = m_lines.size() - 1;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        if (m_lines[l].start <= cursor && cursor <= m_lines[l].end) {
            cursorLineIndex = l;
            break;
        }
    }
    // The cursor's line is measured, then the lines above it, up to one that has glyphs or to the
    // first line.
    size_t firstMeasured = cursorLineIndex;
    measureLine(m_lines[firstMeasured]);
    while (!m_lines[firstMeasured].hasGlyph && firstMeasured > 0)
        measureLine(m_lines[--firstMeasured]);
    for (size_t l = firstMeasured; l <= cursorLineIndex; ++l) {
        TextLine& line = m_lines[l];
        if (!line.hasGlyph) {
            line.top = l == 0 ? 0 : m_lines[l - 1].bottom + m_font->getGlyphSpacing().height();
            line.bottom = line.top + glyphHeight;
        }
        // On a line without glyphs, left and right fall back to 0, so the cursor x still has a
        // value.
        if (line.left == INT32_MAX)
            line.left = 0;
        if (line.right == INT32_MIN)
            line.right = line.left;
    }

    const TextLine* cursorLine = &m_lines[cursorLineIndex];
    // On a printable byte the cursor stands at that glyph's pen x. Otherwise, at a line end, a
    // feed or a control byte, it stands just right of the nearest printable byte before it on the
    // line. On a glyphless line it stands at the line's left.
    int cursorX = cursorLine->left;
    if (cursorLine->hasGlyph) {
        if (cursor < glyphCount && static_cast<uint8_t>(m_drawText[cursor]) >= 32) {
            cursorX = m_glyphsPositions[cursor].x;
        } else {
            for (int j = cursor - 1; j >= cursorLine->start; --j) {
                const auto byte = static_cast<uint8_t>(m_drawText[j]);
                if (j < glyphCount && byte >= 32) {
                    cursorX = m_glyphsPositions[j].x + glyphSizes[byte].width();
                    break;
                }
            }
        }
    }
    const int cursorTop = cursorLine->top;

    // The view extents are one less than the sizes; the width leaves out the padding, the height
    // does not.
    const int viewWidth = m_rect.width() - 1 - m_paddingLeft - m_paddingRight;
    const int viewHeight = m_rect.height() - 1;
    // Auto-scroll moves the view by the least amount that shows the cursor's x and its glyph-high
    // box. For example, with view height 99, offset 0, cursor top 100 and glyph height 14, 113 >
    // 99, so the offset grows by 14.
    if (focusCursor && isAutoScroll()) {
        if (cursorTop < m_textVirtualOffset.y)
            m_textVirtualOffset.y = std::max(cursorTop, 0);
        else if (cursorTop + glyphHeight - 1 > m_textVirtualOffset.y + viewHeight)
            m_textVirtualOffset.y += cursorTop + glyphHeight - 1 - (m_textVirtualOffset.y + viewHeight);
        if (cursorX < m_textVirtualOffset.x)
            m_textVirtualOffset.x = std::max(cursorX, 0);
        else if (cursorX > m_textVirtualOffset.x + viewWidth)
            m_textVirtualOffset.x += cursorX - (m_textVirtualOffset.x + viewWidth);
        setEditProperty(PropCursorInView, true);
    } else {
        // Without auto-scroll this only records whether the cursor lies in the current view.
        setEditProperty(PropCursorInView, m_textVirtualOffset.x <= cursorX &&
                                              cursorX <= m_textVirtualOffset.x + viewWidth &&
                                              cursorTop + glyphHeight - 1 >= m_textVirtualOffset.y &&
                                              cursorTop <= m_textVirtualOffset.y + viewHeight);
    }

    // Scroll, visible-size and total-size changes are gathered here for the onTextAreaUpdate
    // notice.
    bool areaChanged = m_textVirtualOffset != oldOffset;
    m_textArea = paddingRect;
    if (m_textArea.size() != m_textVirtualSize) {
        m_textVirtualSize = m_textArea.size();
        areaChanged = true;
    }
    // The total size is never smaller than the visible size, so a short text still reports the
    // whole area.
    const Size totalSize(std::max(tb.width(), m_textVirtualSize.width()),
                         std::max(tb.height(), m_textVirtualSize.height()));
    if (totalSize != m_textTotalSize) {
        m_textTotalSize = totalSize;
        areaChanged = true;
    }

    const Size area = paddingRect.size();
    int dx = 0;
    int dy = 0;
    // dx and dy place the text block in the padding rectangle according to the alignment. For
    // example, area height 100, text height 40 and vertical centring give dy 30. The shift is
    // applied to m_textArea and to every glyph.
    if (m_textAlign & Fw::AlignBottom)
        dy = area.height() - tb.height();
    else if (m_textAlign & Fw::AlignVerticalCenter)
        dy = (area.height() - tb.height()) / 2;
    if (m_textAlign & Fw::AlignRight)
        dx = area.width() - tb.width();
    else if (m_textAlign & Fw::AlignHorizontalCenter)
        dx = (area.width() - tb.width()) / 2;
    m_textArea.translate(dx, dy);

    const auto& glyphOffsets = m_font->getGlyphsOffset();
    const auto& textureCoords = m_font->getGlyphsTextureCoords();
    // Glyphs outside the view are rejected on their edges before any rectangle is made: in a long text
    // most of them are.
    const int viewLeft = m_textVirtualOffset.x;
    const int viewTop = m_textVirtualOffset.y;
    // In 64 bits: the widget, and so its padding rectangle, may lie anywhere in int's range.
    const int64_t toScreenX = int64_t{paddingRect.left()} - m_textVirtualOffset.x;
    const int64_t toScreenY = int64_t{paddingRect.top()} - m_textVirtualOffset.y;
    const int positionCount = static_cast<int>(m_glyphsPositions.size());
    GlyphRect* rects = m_glyphRects.data();
    // Texture rectangles are shifted by the origin of the cached atlas region, or not at all when
    // there is none.
    const Point atlasOffset =
        m_cachedFontAtlasRegion ? Point(m_cachedFontAtlasRegion->x, m_cachedFontAtlasRegion->y) : Point();
    // Kept in locals while the rectangles are written: a member would be reloaded after every store.
    int visibleBegin = len;
    int visibleEnd = 0;
    // Glyph i is placed at its pen position plus the glyph's offset plus the alignment shift, in
    // scrolled coordinates, and mapped to the screen through toScreenX and toScreenY. Each glyph
    // placed widens the visible range.
    const auto placeGlyph = [&](int i, uint8_t byte) {
        const Size& size = glyphSizes[byte];
        const int x = positions[i].x + glyphOffsets[byte].x + dx;
        const int y = positions[i].y + glyphOffsets[byte].y + dy;
        // A glyph wholly above or left of the view, or starting past the padding rectangle's
        // bottom or right, is skipped and its entry stays as it is.
        if (y + size.height() - 1 < viewTop || x + size.width() - 1 < viewLeft)
            return;
        if (y + toScreenY > paddingRect.bottom() || x + toScreenX > paddingRect.right())
            return;
        if (size.width() > 0 && size.height() > 0 && y >= viewTop && x >= viewLeft &&
            y + size.height() - 1 + toScreenY <= paddingRect.bottom() &&
            x + size.width() - 1 + toScreenX <= paddingRect.right()) {
            // Wholly inside the view, as most drawn glyphs are: nothing to cut.
            Rect texture = textureCoords[byte];
            texture.translate(atlasOffset);
            rects[i] = GlyphRect(Rect(static_cast<int>(x + toScreenX), static_cast<int>(y + toScreenY), size.width(),
                                      size.height()),
                                 texture);
            visibleBegin = std::min(visibleBegin, i);
            visibleEnd = i + 1;
            return;
        }
        // A partly visible glyph has its top and left edges cut at the view, and the texture moves
        // by the same amount. For example, a glyph 3 pixels above the view loses its top 3 texture
        // rows.
        Rect glyph(x, y, size.width(), size.height());
        Rect texture = textureCoords[byte];
        if (glyph.top() < viewTop) {
            texture.setTop(texture.top() + viewTop - glyph.top());
            glyph.setTop(viewTop);
        }
        if (glyph.left() < viewLeft) {
            texture.setLeft(texture.left() + viewLeft - glyph.left());
            glyph.setLeft(viewLeft);
        }
        // Nothing is left after the cut, or the glyph has no size.
        if (!glyph.isValid())
            return;
        // The cut glyph starts inside the padding rectangle; only its far edges may pass it.
        const int64_t screenRight = glyph.right() + toScreenX;
        const int64_t screenBottom = glyph.bottom() + toScreenY;
        // The texture's far edges shrink by as many pixels as the screen rectangle passes the
        // padding rectangle.
        if (screenBottom > paddingRect.bottom())
            texture.setBottom(static_cast<int>(texture.bottom() - (screenBottom - paddingRect.bottom())));
        if (screenRight > paddingRect.right())
            texture.setRight(static_cast<int>(texture.right() - (screenRight - paddingRect.right())));
        const Rect screen(Point(static_cast<int>(glyph.left() + toScreenX), static_cast<int>(glyph.top() + toScreenY)),
                          Point(static_cast<int>(std::min<int64_t>(screenRight, paddingRect.right())),
                                static_cast<int>(std::min<int64_t>(screenBottom, paddingRect.bottom()))));
        if (m_cachedFontAtlasRegion)
            texture.translate(m_cachedFontAtlasRegion->x, m_cachedFontAtlasRegion->y);
        rects[i] = GlyphRect(screen, texture);
        visibleBegin = std::min(visibleBegin, i);
        visibleEnd = i + 1;
    };
    // A left-aligned glyph's pen position depends on the bytes before it only: with the same font, offsets
    // and view, the lines that end, line feed and all, before the first changed byte keep their rectangles
    // (typing at the end of a long text places one line). Entries outside the last layout's visible range
    // are already empty: only the rest of that range is cleared.
    const GlyphRectsKey key{m_font, dx, dy, m_textVirtualOffset, paddingRect, atlasOffset};
    // Centred or right-aligned text is never reused: with that alignment, a longer line moves the
    // glyphs before the change as well.
    const bool leftAligned = (m_textAlign & (Fw::AlignRight | Fw::AlignHorizontalCenter)) == 0;
    const size_t keptBytes =
        leftAligned && key == m_glyphRectsKey ? sharedPrefixLength(m_glyphRectsText, m_drawText) : 0;
    size_t firstPlacedLine = 0;
    if (keptBytes > 0) {
        while (firstPlacedLine + 1 < m_lines.size() && m_lines[firstPlacedLine].end < static_cast<int>(keptBytes))
            ++firstPlacedLine;
    }
    const int keptEnd = keptBytes > 0 ? m_lines[firstPlacedLine].start : 0;
    // Only the part of the last visible range from keptEnd onward is cleared; kept lines keep
    // their rectangles.
    const int clearBegin = std::max(m_visibleGlyphsBegin, keptEnd);
    const int clearEnd = std::min(m_visibleGlyphsEnd, static_cast<int>(m_glyphRects.size()));
    if (clearBegin < clearEnd)
        std::fill(rects + clearBegin, rects + clearEnd, GlyphRect());
    // Every placed rectangle is valid and every other entry empty: the kept range ends at its last valid one.
    int keptLast = std::min(m_visibleGlyphsEnd, keptEnd) - 1;
    while (keptLast >= m_visibleGlyphsBegin && !rects[keptLast].first.isValid())
        --keptLast;
    // When kept glyphs remain, the new range starts at the old begin, and placing can only move
    // its end.
    if (keptLast >= m_visibleGlyphsBegin) {
        visibleBegin = m_visibleGlyphsBegin;
        visibleEnd = keptLast + 1;
    }
    // A line shares one pen y: lines wholly above or below the view are passed over without looking at
    // their glyphs, using the font's extreme glyph offsets and heights.
    int lowestGlyphTop = INT32_MAX;
    int highestGlyphBottom = INT32_MIN;
    // These are the extremes over the printable bytes up to the font's glyph count.
    for (int byte = 32; byte < BitmapFont::GlyphCount; ++byte) {
        lowestGlyphTop = std::min(lowestGlyphTop, glyphOffsets[byte].y);
        highestGlyphBottom = std::max(highestGlyphBottom, glyphOffsets[byte].y + glyphSizes[byte].height() - 1);
    }
    for (size_t l = firstPlacedLine; l < m_lines.size(); ++l) {
        const TextLine& line = m_lines[l];
        int first = line.start;
        const int end = std::min(line.end, std::min(len, positionCount));
        // Leading control bytes are skipped to find a printable byte whose pen y stands for the
        // whole line. A line of only control bytes places nothing.
        while (first < end && static_cast<uint8_t>(drawn[first]) < 32)
            ++first;
        if (first >= end)
            continue;
        const int lineY = positions[first].y + dy;
        // The first test uses scrolled coordinates against the view's top; the second uses screen
        // coordinates against the padding rectangle's bottom.
        if (lineY + highestGlyphBottom < viewTop || lineY + lowestGlyphTop + toScreenY > paddingRect.bottom())
            continue;
        for (int i = first; i < end; ++i) {
            const auto byte = static_cast<uint8_t>(drawn[i]);
            if (byte < 32)
                continue;
            placeGlyph(i, byte);
        }
    }
    // The range, key and text are saved for the next update, which clears and reuses from them.
    m_visibleGlyphsBegin = visibleBegin;
    m_visibleGlyphsEnd = visibleEnd;
    m_glyphRectsKey = key;
    m_glyphRectsText = m_drawText;

    if (hasEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER)) {
        std::vector<Rect> screenRects;
        screenRects.reserve(len);
        // Every displayed byte gets its screen rectangle, and an entry that was not placed is
        // empty.
        for (int i = 0; i < len; ++i)
            screenRects.push_back(m_glyphRects[i].first);
        updateTextEventRects(screenRects);
    }

    // Lua hears of the area only when it changed and the caller did not turn the notice off.
    if (!disableAreaUpdate && areaChanged)
        onTextAreaUpdate(m_textVirtualOffset, m_textVirtualSize, m_textTotalSize);

    markForRepaint();
}

void UITextEdit::wrapText()
{
    if (!m_font)
        return;
    // Unlike display wrapping, this writes the line breaks into the text itself, at the same
    // content width.
    const int width = m_rect.width() - m_paddingLeft - m_paddingRight - m_textOffset.x;
    setText(m_font->wrapText(getText(), width, m_textWrapStyle));
}

void UITextEdit::blinkCursor()
{
    // The blink timing restarts from the current clock, and the widget is marked for repaint.
    m_cursorBlinkStart = g_clock.millis();
    markForRepaint();
}

void UITextEdit::setTextVirtualOffset(const Point& offset)
{
    m_textVirtualOffset = offset;
    // update is called with focusCursor false, so auto-scroll does not pull the view back to the
    // cursor.
    update(false, false);
}

void UITextEdit::setTextHidden(bool hidden)
{
    if (hidden == isTextHidden())
        return;
    setEditProperty(PropTextHidden, hidden);
    updateText();
}

void UITextEdit::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // update(true, ...) lets auto-scroll bring the cursor into view after a resize, before the
    // base handler runs.
    update(true, false);
    UIWidget::onGeometryChange(oldRect, newRect);
}

void UITextEdit::onTextChange(const std::string& text, const std::string& oldText)
{
    // The new and the old text are passed to the widget's Lua onTextChange field.
    callLuaField("onTextChange", text, oldText);
}

void UITextEdit::onTextAreaUpdate(const Point& offset, const Size& visibleSize, const Size& totalSize)
{
    callLuaField("onTextAreaUpdate", offset, visibleSize, totalSize);
}
