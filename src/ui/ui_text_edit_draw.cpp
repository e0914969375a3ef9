// Drawing the text edit into the foreground UI pool: placeholder, glyphs, underlines, selection and cursor.
// The glyph rectangles come from the layout; the selection geometry is rebuilt only after it went dirty.
// The cursor's blink asks for a frame at each of its edges, redrawing the cursor's rectangle only: between
// them an unchanging edit asks for none.
#include <algorithm>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_text_edit.h"

void UITextEdit::drawSelf(DrawPoolType drawPane)
{
    // Text, selection and cursor are drawn only into the foreground pool; every other pane returns
    // before anything is drawn.
    if (drawPane != DrawPoolType::FOREGROUND)
        return;
    // Unlike a plain widget, the border comes before the image and icon.
    drawBackground(m_rect);
    drawBorder(m_rect);
    drawImage(m_rect);
    drawIcon(m_rect);
    if (!m_font || !m_font->getTexture())
        return;

    // The dirty flag is read and cleared together, so the selection geometry is rebuilt at most
    // once per dirtying, in this draw.
    const bool selectionDirty = testEditProperty(PropSelectionDirty);
    setEditProperty(PropSelectionDirty, false);
    // A different atlas region pointer means the texture rectangles in m_glyphRects may be stale,
    // so the layout runs again without scrolling to the cursor and without onTextAreaUpdate.
    if (const AtlasRegion* region = m_font->getAtlasRegion(); region != m_cachedFontAtlasRegion) {
        m_cachedFontAtlasRegion = region;
        update(false, true);
    }

    // n bounds both arrays, so indexing m_displayedText and m_glyphRects by any i below n stays in
    // range even when the two differ in length.
    const int n = std::min(static_cast<int>(m_displayedText.size()), static_cast<int>(m_glyphRects.size()));
    const TexturePtr& texture = m_font->getTexture();

    // The placeholder shows only when nothing is laid out, its colour is not all-zero RGBA and it
    // has text; it falls back to the widget font.
    if (n == 0 && m_placeholderColor.rgba() != 0 && !m_placeholder.empty()) {
        const BitmapFontPtr& font = m_placeholderFont ? m_placeholderFont : m_font;
        font->drawText(m_placeholder, m_textArea, m_placeholderColor, m_placeholderAlign);
    }

    if (m_textColor.rgba() != 0) {
        size_t run = 0;
        for (int i = 0; i < n; ++i) {
            const auto& [screen, source] = m_glyphRects[i];
            if (!screen.isValid() || !source.isValid())
                continue;
            // The run index only moves forward, so the runs must be in ascending order of start
            // index; run - 1 is the last run starting at or before i. For example, with runs (0,
            // red) and (5, blue), glyph 3 is red and glyph 7 is blue. Glyphs before the first run
            // use m_textColor.
            while (run < m_wrappedColorRuns.size() && m_wrappedColorRuns[run].first <= i)
                ++run;
            const Color& color = run == 0 ? m_textColor : m_wrappedColorRuns[run - 1].second;
            g_drawPool.addTexturedRect(screen, texture, source, color);
        }
    }

    if (m_underlineCoords && m_underlineCoords->getVertexCount() > 0)
        g_drawPool.addTexturedCoordsBuffer(nullptr, m_underlineCoords, m_textColor);

    if (hasSelection()) {
        // The selection is clamped to the text first, then mapped to display indices no greater
        // than n. This keeps rebuildSelectionGeometry inside m_glyphRects.
        const int a = std::clamp(m_selectionStart, 0, textLength());
        const int b = std::clamp(m_selectionEnd, 0, textLength());
        const int lo = sourceToDisplayIndex(std::min(a, b), n);
        const int hi = sourceToDisplayIndex(std::max(a, b), n);
        if (selectionDirty)
            rebuildSelectionGeometry(lo, hi);
        for (const Rect& rect : m_selectionRects)
            g_drawPool.addFilledRect(rect, m_selectionBackgroundColor);
        for (const auto& [screen, source] : m_selectedGlyphs)
            g_drawPool.addTexturedRect(screen, texture, source, m_selectionColor);
    }

    // The cursor is drawn only while every one of these holds; otherwise the else branch drops any
    // pending edge.
    if (isExplicitlyEnabled() && isCursorVisible() && isCursorInView() && isActive() && m_cursorPos >= 0) {
        m_cursorArea = cursorRect(n);
        const int64_t now = g_clock.millis();
        const int64_t elapsed = now - m_cursorBlinkStart;
        // Worked timing with a blink start of 1000: at 1200, elapsed is 200, so the cursor draws
        // and the next edge is 1334. At 1400 nothing draws and the edge stays 1666. At 1700,
        // elapsed is 700, so the cycle restarts at 1700 and the edge is asked for with no delay.
        int64_t nextEdge = m_cursorBlinkStart + CursorBlinkMillis;
        if (elapsed <= CursorShownMillis) {
            const bool inSelection =
                hasSelection() && m_selectionStart <= m_cursorPos && m_cursorPos <= m_selectionEnd;
            g_drawPool.addFilledRect(m_cursorArea, inSelection ? m_selectionColor : m_textColor);
            nextEdge = m_cursorBlinkStart + CursorShownMillis + 1;
        } else if (elapsed >= CursorBlinkMillis) {
            // The cycle restarts: the cursor shows from the next frame, which is asked for at once.
            m_cursorBlinkStart = now;
            nextEdge = now;
        }
        scheduleBlinkEdge(nextEdge);
    } else {
        // A blink edge still to come draws nothing new.
        m_blinkEdgeMillis = -1;
    }
}

void UITextEdit::scheduleBlinkEdge(int64_t edgeMillis)
{
    // Frames drawn before the edge leave the event asked for by the first of them.
    if (edgeMillis == m_blinkEdgeMillis)
        return;
    m_blinkEdgeMillis = edgeMillis;
    // The clamp turns an edge already past into a zero delay and keeps the value within int32_t.
    const auto delay = static_cast<int32_t>(std::clamp<int64_t>(edgeMillis - g_clock.millis(), 0, CursorBlinkMillis));
    g_dispatcher.scheduleEvent(
        [weak = weak_from_this(), edgeMillis] {
            const auto edit = std::static_pointer_cast<UITextEdit>(weak.lock());
            if (edit && !edit->isDestroyed())
                edit->onBlinkEdge(edgeMillis);
        },
        delay);
}

void UITextEdit::onBlinkEdge(int64_t edgeMillis)
{
    // An edge that a later draw replaced, or that came after the cursor stopped being drawn.
    if (edgeMillis != m_blinkEdgeMillis)
        return;
    m_blinkEdgeMillis = -1;
    // A cycle that ends restarts here rather than in the frame it asks for, so that frame shows the cursor.
    const int64_t now = g_clock.millis();
    if (now - m_cursorBlinkStart >= CursorBlinkMillis)
        m_cursorBlinkStart = now;
    // Only the rectangle from the last draw is repainted, which is the cursor's area in both its
    // shown and hidden phases.
    markAreaForRepaint(m_cursorArea);
}

void UITextEdit::rebuildSelectionGeometry(int lo, int hi)
{
    m_selectedGlyphs.clear();
    m_selectionRects.clear();
    const Rect paddingRect = getPaddingRect();
    const int x0 = m_textArea.left() - m_textVirtualOffset.x;
    const int y0 = m_textArea.top() - m_textVirtualOffset.y;
    const int displayLength = static_cast<int>(m_displayedText.size());
    const int positions = static_cast<int>(m_glyphsPositions.size());
    const auto& offsets = m_font->getGlyphsOffset();
    const auto& sizes = m_font->getGlyphsSize();
    const int glyphHeight = m_font->getGlyphHeight();
    // Returns the x at which glyph i's ink starts: the view origin, plus the layout position, plus
    // the font's x offset for that byte.
    const auto glyphX = [&](int i) {
        return x0 + offsets[static_cast<uint8_t>(m_displayedText[i])].x + m_glyphsPositions[i].x;
    };

    for (int i = lo; i < hi; ++i) {
        if (m_glyphRects[i].first.isValid())
            m_selectedGlyphs.push_back(m_glyphRects[i]);
        if (i >= positions)
            continue;
        const auto byte = static_cast<uint8_t>(m_displayedText[i]);
        const int x = glyphX(i);
        const int y = y0 + m_glyphsPositions[i].y;
        int width = 0;
        // When the next glyph is on the same row at a different x, the selection box reaches it,
        // so the gap between glyphs is covered. A line feed gets a quarter of the glyph height,
        // and other control bytes get no box.
        if (i + 1 < positions && i + 1 < displayLength && m_glyphsPositions[i + 1].y == m_glyphsPositions[i].y &&
            glyphX(i + 1) != x) {
            width = glyphX(i + 1) - x;
        } else if (byte == '\n') {
            width = glyphHeight / 4;
        } else if (byte < 32) {
            continue;
        } else {
            // This is the last glyph on its row: use its ink width, widened to the drawn screen
            // rectangle, and give a space at least a quarter of the glyph height.
            width = sizes[byte].width() + offsets[byte].x;
            if (const Rect& screen = m_glyphRects[i].first; screen.isValid() && screen.right() - x > width)
                width = screen.right() - x;
            if (byte == ' ')
                width = std::max(width, glyphHeight / 4);
        }
        if (width <= 0)
            continue;
        // Clipping to the padding rectangle drops the parts of boxes scrolled out of view.
        const Rect rect = Rect(x, y, width, glyphHeight).intersection(paddingRect);
        if (rect.isValid())
            m_selectionRects.push_back(rect);
    }
}

Rect UITextEdit::cursorRect(int n)
{
    // This is the cursor's display index, clamped to n. Without a source-to-display map, the
    // source index is used directly.
    const int cursor = m_sourceToDisplay.empty() ? std::min(m_cursorPos, n)
                                                 : sourceToDisplayIndex(std::min(m_cursorPos, textLength()), n);
    const int glyphHeight = m_font->getGlyphHeight();
    const int spacing = m_font->getGlyphSpacing().height();
    const auto& offsets = m_font->getGlyphsOffset();

    buildLines(m_lines);
    for (TextLine& line : m_lines) {
        for (int i = line.start; i < line.end && i < n; ++i) {
            const Rect& screen = m_glyphRects[i].first;
            if (!screen.isValid())
                continue;
            // The line box uses the glyph row top, the screen top minus the byte's y offset, so
            // glyphs with different offsets share one top.
            const int top = screen.top() - offsets[static_cast<uint8_t>(m_displayedText[i])].y;
            line.top = line.hasGlyph ? std::min(line.top, top) : top;
            line.bottom = std::max(line.bottom, top + glyphHeight);
            line.left = std::min(line.left, screen.left());
            line.right = std::max(line.right, screen.right());
            line.hasGlyph = true;
        }
    }
    for (size_t l = 0; l < m_lines.size(); ++l) {
        TextLine& line = m_lines[l];
        // A line with no drawn glyph is placed by its neighbours. The first such line sits one
        // spacing above the first line that has a glyph, or at the text area top. Any later one
        // goes below the previous line: with a previous bottom of 30, spacing 2 and height 14, it
        // spans 32 to 46.
        if (!line.hasGlyph) {
            if (l == 0) {
                const auto later = std::find_if(m_lines.begin() + 1, m_lines.end(),
                                                [](const TextLine& next) { return next.hasGlyph; });
                if (later != m_lines.end()) {
                    line.bottom = later->top - spacing;
                    line.top = line.bottom - glyphHeight;
                } else {
                    line.top = m_textArea.top();
                    line.bottom = line.top + glyphHeight;
                }
            } else {
                line.top = m_lines[l - 1].bottom + spacing;
                line.bottom = line.top + glyphHeight;
            }
        }
        if (line.left == INT32_MAX)
            line.left = getPaddingRect().left();
        if (line.right == INT32_MIN)
            line.right = line.left;
    }

    // Line ends are inclusive, so a cursor at a line's end belongs to that line. A cursor found on
    // no line goes to the last one.
    const TextLine* cursorLine = &m_lines.back();
    for (const TextLine& line : m_lines) {
        if (line.start <= cursor && cursor <= line.end) {
            cursorLine = &line;
            break;
        }
    }
    int x = cursorLine->left;
    // The cursor sits at the left edge of the glyph under it, or else at the right edge of the
    // glyph before it, or else at the line's left.
    if (cursorLine->hasGlyph) {
        if (cursor < n && m_glyphRects[cursor].first.isValid())
            x = m_glyphRects[cursor].first.left();
        else if (cursor > 0 && cursor - 1 < n && m_glyphRects[cursor - 1].first.isValid())
            x = m_glyphRects[cursor - 1].first.right();
    }

    return Rect(x, cursorLine->top, 1, glyphHeight);
}
