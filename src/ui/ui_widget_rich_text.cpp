// Rich text: coloured runs, clickable and hoverable regions, their hit rectangles and dotted underlines.
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "ui/layout_arithmetic.h"
#include "ui/rich_text_markup.h"
#include "ui/ui_widget.h"

namespace {

// The run colour as the colour reader gives it; a reader error keeps the run, in white.
Color readRunColor(std::string_view text)
{
    try {
        return Color(text);
    } catch (const std::exception& e) {
        g_logger.warning("coloured text: unreadable colour '{}': {}", text, e.what());
        return Color::white;
    }
}

// For every position of `text` (and its end) the position in `drawn`, the same text with line breaks (and
// hyphens) inserted and blanks replaced by the wrapper.
std::vector<uint32_t> mapTextToDrawn(const std::string& text, const std::string& drawn)
{
    // Each entry is overwritten while i waits, so it ends at the last drawn position before i
    // moves on. Example: text "ab cd" and drawn "ab\ncd" give 0,1,3,3,4,5. The break is skipped in
    // drawn, the blank is skipped in text and takes the position of 'c'. Any other mismatch
    // advances both strings, to keep them in step.
    std::vector<uint32_t> map(text.size() + 1, 0);
    size_t i = 0;
    size_t j = 0;
    while (i < text.size() || j < drawn.size()) {
        if (i < text.size())
            map[i] = static_cast<uint32_t>(j);
        if (i < text.size() && j < drawn.size()) {
            if (text[i] == drawn[j]) {
                ++i;
                ++j;
            } else if (drawn[j] == '\n' || drawn[j] == '-') {
                ++j;
            } else if (text[i] == ' ') {
                ++i;
            } else {
                ++i;
                ++j;
            }
        } else if (i < text.size()) {
            ++i;
        } else {
            ++j;
        }
    }
    map[text.size()] = static_cast<uint32_t>(j);
    return map;
}

} // namespace

// All runs, cached buffers and text events are rebuilt from scratch, with the base colour reset to
// the text colour. Text between coloured runs gets the base colour. Each piece records its start
// in the output as a run, then is appended with its text events stripped; the start is passed in
// so event positions are absolute in m_text. The old text is moved out so that onTextChange can
// receive both versions.
void UIWidget::setColoredText(const std::string& coloredText, bool dontFireEvent)
{
    m_colorRuns.clear();
    m_wrappedColorRuns.clear();
    m_colorCoordsBuffer.clear();
    if (m_textCoordsBuffer)
        m_textCoordsBuffer->clear();
    m_textEvents.clear();
    m_baseColor = m_textColor;

    // Only a capacity guess of one run per 20 bytes plus 5; the result does not depend on it.
    m_colorRuns.reserve(coloredText.size() / 20 + 5);
    std::string result;
    result.reserve(coloredText.size());
    const auto appendPiece = [&](std::string_view piece, const Color& color) {
        const auto start = static_cast<uint32_t>(result.size());
        m_colorRuns.emplace_back(static_cast<int32_t>(start), color);
        result += stripTextEvents(std::string(piece), start);
    };

    const std::string_view text = coloredText;
    size_t pos = 0;
    while (const auto run = richtext::findColoredRun(text, pos)) {
        if (run->begin > pos)
            appendPiece(text.substr(pos, run->begin - pos), m_baseColor);
        appendPiece(run->text, readRunColor(run->color));
        pos = run->end;
    }
    if (pos < text.size())
        appendPiece(text.substr(pos), m_baseColor);

    if (testFlag(PropTextOnlyUpperCase))
        stdext::toupper(result);
    std::string oldText = std::move(m_text);
    m_text = std::move(result);
    updateText();
    if (!dontFireEvent)
        onTextChange(m_text, oldText);
}

// A piece without an event opener comes back unchanged. Otherwise events are found in the original
// piece, and stripMarkup maps each event's text start into the stripped output; base then makes
// that position absolute. With noUnderline the content's first character is skipped before
// mapping. The event's end is its start plus the length of the region text.
std::string UIWidget::stripTextEvents(const std::string& piece, uint32_t base)
{
    if (piece.find(richtext::TextEventOpen) == std::string::npos)
        return piece;
    richtext::StrippedMarkup stripped = richtext::stripMarkup(piece);
    size_t pos = 0;
    while (const auto match = richtext::findTextEvent(piece, pos)) {
        const richtext::RegionText region = richtext::regionText(match->content);
        const size_t textBegin = match->contentBegin + (region.noUnderline ? 1 : 0);
        const auto start = static_cast<uint32_t>(base + stripped.outputPosition(textBegin));
        m_textEvents.push_back(
            {std::string(region.text), start, start + static_cast<uint32_t>(region.text.size()), region.noUnderline});
        pos = match->end;
    }
    return std::move(stripped.text);
}

// Rebuilds m_text from itself: plain stretches are copied, and each event's markup is replaced by
// its region text, with positions recorded in the new string. The clear is needed because a
// moved-from std::string is valid but its content is unspecified.
void UIWidget::extractTextEvents()
{
    const std::string text = std::move(m_text);
    m_text.clear();
    m_textEvents.clear();
    size_t pos = 0;
    while (const auto match = richtext::findTextEvent(text, pos)) {
        m_text.append(text, pos, match->begin - pos);
        const richtext::RegionText region = richtext::regionText(match->content);
        const auto start = static_cast<uint32_t>(m_text.size());
        m_textEvents.push_back(
            {std::string(region.text), start, start + static_cast<uint32_t>(region.text.size()), region.noUnderline});
        m_text.append(region.text);
        pos = match->end;
    }
    m_text.append(text, pos);
}

void UIWidget::updateTextGlyphRects() { computeTextGlyphRects(false); }

// Needs a valid rectangle and a font. Each drawable byte of m_drawText gets a screen box: its pen
// position plus bearing, sized by the glyph, shifted by the spare space for the alignment, then
// moved into the padding rectangle. Example: padding height 40 and text height 10 with
// AlignVerticalCenter shift every box down by 15.
void UIWidget::computeTextGlyphRects(bool fromDraw)
{
    if (!m_rect.isValid() || !m_font)
        return;

    const size_t length = m_drawText.size();
    m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &m_textSize);
    m_glyphScreenRects.resize(length, Rect(0, 0, -1, -1));

    if (testFlag(PropTextVerticalAutoResize | PropTextHorizontalAutoResize)) {
        if (!fromDraw) {
            // Outside drawing the fit happens at once. While drawing, the wanted size is worked
            // out from padding, text offset and text size: a width or height below 1 always takes
            // it, and width follows only when auto-resizing horizontally without wrap. A
            // difference posts a glyph-rect relayout.
            fitRectToText(1.0f);
        } else {
            // Drawing changes no geometry: the fit runs on the logic thread; this frame uses the rectangle
            // as it is.
            const Rect before = m_rect;
            const int fitWidth = m_paddingLeft + m_paddingRight + m_textOffset.x + m_textSize.width();
            const int fitHeight = m_paddingTop + m_paddingBottom + m_textOffset.y + m_textSize.height();
            const bool horizontal = testFlag(PropTextHorizontalAutoResize) && !isTextWrap();
            const int width = (before.width() < 1 || horizontal) ? fitWidth : before.width();
            const int height =
                (before.height() < 1 || testFlag(PropTextVerticalAutoResize)) ? fitHeight : before.height();
            if (width != before.width() || height != before.height())
                postTextRelayout(true);
        }
    }

    const Rect inner = getPaddingRect();
    const auto& glyphSizes = m_font->getGlyphsSize();
    // TrueType glyphs are drawn shifted by their bearings; the clickable boxes must lie where the ink is.
    const auto& glyphOffsets = m_font->getGlyphsOffset();
    const int spareHeight = inner.height() - m_textSize.height();
    const int spareWidth = inner.width() - m_textSize.width();
    for (size_t i = 0; i < length; ++i) {
        Rect& glyphRect = m_glyphScreenRects[i];
        glyphRect = Rect(0, 0, -1, -1);
        const auto byte = static_cast<uint8_t>(m_drawText[i]);
        // Control bytes (0–31, the line break included) and bytes with no computed position keep
        // the invalid Rect(0, 0, -1, -1).
        if (byte <= 31 || i >= m_glyphsPositions.size())
            continue;
        Rect box(m_glyphsPositions[i] + glyphOffsets[byte], glyphSizes[byte]);
        if (m_textAlign & Fw::AlignBottom)
            box.translate(0, spareHeight);
        else if (m_textAlign & Fw::AlignVerticalCenter)
            box.translate(0, spareHeight / 2);
        if (m_textAlign & Fw::AlignRight)
            box.translate(spareWidth, 0);
        else if (m_textAlign & Fw::AlignHorizontalCenter)
            box.translate(spareWidth / 2, 0);
        box.translate(inner.topLeft());
        // A box wholly outside the padding rectangle stays invalid. A partly outside box is cut
        // only at the right and bottom.
        if (!box.intersects(inner))
            continue;
        box.setRight(std::min(box.right(), inner.right()));
        box.setBottom(std::min(box.bottom(), inner.bottom()));
        glyphRect = box;
    }
    updateTextEventRects(m_glyphScreenRects);
}

// Event positions index m_text. When wrapping made m_drawText differ, they are moved into drawn
// positions through mapTextToDrawn; an empty or reversed range collapses to 0..0. The range is
// then clamped to the glyphs available.
void UIWidget::updateTextEventRects(const std::vector<Rect>& glyphRects)
{
    m_textEventRects.clear();
    if (m_underlineCoords)
        m_underlineCoords->clear();
    if (glyphRects.empty() || m_textEvents.empty())
        return;
    if (!m_underlineCoords)
        m_underlineCoords = CoordsBuffer::create();

    const bool remap = isTextWrap() && m_rect.isValid() && m_drawText != m_text;
    const std::vector<uint32_t> drawnPosition = remap ? mapTextToDrawn(m_text, m_drawText) : std::vector<uint32_t>();
    const size_t textLength = m_text.size();
    const size_t drawnLength = m_drawText.size();
    const size_t glyphCount = std::min(glyphRects.size(), drawnLength);

    for (const TextEvent& event : m_textEvents) {
        size_t begin = event.start;
        size_t end = event.end;
        if (remap) {
            begin = std::min(begin, textLength);
            end = std::min(end, textLength);
            if (begin < end) {
                begin = std::min<size_t>(drawnPosition[begin], drawnLength);
                end = std::min<size_t>(drawnPosition[end], drawnLength);
            } else {
                begin = end = 0;
            }
        }
        begin = std::min(begin, glyphCount);
        end = std::min(end, glyphCount);

        // A box that is still invalid yields no clickable rectangle and no underline.
        const auto close = [&](const Rect& rect) {
            if (!rect.isValid())
                return;
            m_textEventRects.push_back({rect, event.text});
            if (!event.noUnderline)
                addDottedUnderline(rect, *m_underlineCoords);
        };
        Rect current;
        bool open = false;
        // Glyphs are merged per line: a line break closes the current box, and the next glyph
        // opens a new one, so a region wrapped over two lines gives two rectangles with the same
        // text. Growing only the right edge keeps the top and height of the line's first glyph.
        for (size_t i = begin; i < end; ++i) {
            if (m_drawText[i] == '\n') {
                if (open)
                    close(current);
                open = false;
                continue;
            }
            const Rect& glyph = glyphRects[i];
            if (!open) {
                current = glyph;
                open = true;
            } else {
                current.setRight(current.right() + glyph.width());
            }
        }
        if (open)
            close(current);
    }
}

// Dots go every 4 pixels along the bottom edge, one pixel wide, starting at the left: for a
// rectangle from x 10 to 20, at 10, 14 and 18.
void UIWidget::addDottedUnderline(const Rect& rect, CoordsBuffer& coords)
{
    // In 64 bits: a text at the end of int's range has no column past it.
    for (int64_t x = rect.left(); x <= rect.right(); x += 4)
        coords.vertices().addRect(ui::saturatedRectFromCorners(x, int64_t{rect.bottom()} - 1, x + 1, rect.bottom()));
}

// The first rectangle that contains the point wins, in event order. Rectangles are those of the
// last glyph computation, and an empty string means no region was hit.
std::string UIWidget::getTextByPos(const Point& point) const
{
    for (const TextEventRect& eventRect : m_textEventRects) {
        if (eventRect.rect.contains(point))
            return eventRect.text;
    }
    return {};
}

// Only runs whose packed rgba equals the current base colour follow the new colour. Explicitly
// coloured runs keep theirs, unless their colour equals the base. The coordinate buffers are
// cleared and the cache invalidated so the next draw rebuilds them.
void UIWidget::recolorTextRuns(const Color& newColor)
{
    const uint32_t base = m_baseColor.rgba();
    for (ColorRuns* runs : {&m_colorRuns, &m_wrappedColorRuns}) {
        for (auto& [start, color] : *runs) {
            if (color.rgba() == base)
                color = newColor;
        }
    }
    m_baseColor = newColor;
    m_colorCoordsBuffer.clear();
    if (m_textCoordsBuffer)
        m_textCoordsBuffer->clear();
    invalidateTextCache();
}

// Kind 1 redoes only the glyph rectangles and kind 2 the whole text. Each kind has at most one
// pending event, while both may be pending at once. The weak pointer keeps the queued event from
// holding the widget alive. The bit is cleared before the work runs, so the work itself can post a
// fresh event.
void UIWidget::postTextRelayout(bool glyphRectsOnly)
{
    const uint8_t kind = glyphRectsOnly ? 1 : 2;
    if (m_textRelayoutPosted & kind)
        return;
    m_textRelayoutPosted |= kind;
    const std::weak_ptr<UIWidget> weak = asUIWidget();
    g_dispatcher.addEvent([weak, kind] {
        const UIWidgetPtr widget = weak.lock();
        if (!widget)
            return;
        widget->m_textRelayoutPosted &= static_cast<uint8_t>(~kind);
        if (widget->isDestroyed())
            return;
        if (kind == 1)
            widget->updateTextGlyphRects();
        else
            widget->updateText();
    });
}
