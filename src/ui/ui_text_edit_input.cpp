// Editing the text edit: the operations scripts call, typed text, editing keys, mouse selection, word
// selection by double click, and the focus and hover behaviour. Text is handled as bytes.
#include <algorithm>
#include <cctype>

#include "app/mouse.h"
#include "app/platform/input_event.h"
#include "app/platform/platform_window.h"
#include "core/clock.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_text_edit.h"
#include "ui/interface_repaint.h"

namespace {

// Groups bytes so that a double click selects one run of same-class bytes: a word, a run of
// spaces, or a run of punctuation.
enum class ByteClass
{
    Space,
    Word,
    Punctuation
};

// Bytes of 128 and above count as word bytes (UTF-8 sequences stay whole words).
ByteClass classify(char c)
{
    // The byte is widened as unsigned char first because passing a negative char value to
    // std::isalnum or std::isspace is undefined behaviour.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128 || byte == '_' || std::isalnum(byte))
        return ByteClass::Word;
    if (std::isspace(byte))
        return ByteClass::Space;
    return ByteClass::Punctuation;
}

// The modifiers are read from the window when this is called, not from the event being handled.
bool shiftHeld() { return (g_window.getKeyboardModifiers() & Fw::KeyboardShiftModifier) != 0; }

} // namespace

void UITextEdit::setCursorPos(int pos, bool focusCursor)
{
    // A negative position means the end of the text. For example, -1 with text "abc" becomes 3.
    if (pos < 0)
        pos = textLength();
    // The comparison uses the unclamped value. A position past the end still goes on to be clamped
    // and trigger an update.
    if (pos == m_cursorPos)
        return;
    m_cursorPos = std::clamp(pos, 0, textLength());
    // Resetting the remembered column makes the next Up or Down press measure the column again
    // from the new cursor position.
    m_cursorColumnX = -1;
    update(focusCursor, false);
}

void UITextEdit::setSelection(int start, int end)
{
    // The early return compares the raw arguments, before the -1 and swap rules below are applied.
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    // An end of -1 means the end of the text. After the swap, start never exceeds end, so
    // setSelection(5, 2) stores 2..5.
    if (end == -1)
        end = textLength();
    if (start > end)
        std::swap(start, end);
    m_selectionStart = std::clamp(start, 0, textLength());
    m_selectionEnd = std::clamp(end, 0, textLength());
    setEditProperty(PropSelectionDirty, true);
    markForRepaint();
}

void UITextEdit::setSelectionColor(const Color& color)
{
    m_selectionColor = color;
    markForRepaint();
}

void UITextEdit::setSelectionBackgroundColor(const Color& color)
{
    m_selectionBackgroundColor = color;
    markForRepaint();
}

void UITextEdit::setCursorVisible(bool visible)
{
    setEditProperty(PropCursorVisible, visible);
    markForRepaint();
}

void UITextEdit::clampSelection()
{
    // A non-selectable edit keeps a script's selection across text changes; it may now lie past the text.
    m_selectionStart = std::clamp(m_selectionStart, 0, textLength());
    m_selectionEnd = std::clamp(m_selectionEnd, 0, textLength());
}

std::string UITextEdit::getSelection()
{
    // Clamping first keeps substr from being given a start past the string's end, where it would
    // throw std::out_of_range.
    clampSelection();
    if (!hasSelection())
        return {};
    return getText().substr(m_selectionStart, m_selectionEnd - m_selectionStart);
}

void UITextEdit::deleteSelection()
{
    clampSelection();
    if (!hasSelection())
        return;
    std::string text = getText();
    text.erase(m_selectionStart, m_selectionEnd - m_selectionStart);
    // The cursor is moved to the start of the removed range while the old text is still in place,
    // so the clamp inside setCursorPos uses the old length. The selection is emptied before the
    // new text is set.
    setCursorPos(m_selectionStart, true);
    setSelection(0, 0);
    setText(text);
}

// With right false (backspace), the cursor steps left and the byte it passes is erased. With right
// true (delete), the byte at the cursor is erased and the cursor stays. For "abc" with the cursor
// at 2, backspace gives "ac" with the cursor at 1, and delete gives "ab" with the cursor at 2.
void UITextEdit::removeCharacter(bool right)
{
    std::string text = getText();
    const int p = std::clamp(m_cursorPos, 0, static_cast<int>(text.size()));
    // Right of the end and left of the start there is no character: nothing to remove.
    if (right) {
        if (p == static_cast<int>(text.size()))
            return;
        text.erase(p, 1);
    } else {
        if (p == 0)
            return;
        m_cursorPos = p - 1;
        text.erase(m_cursorPos, 1);
    }
    setText(text);
}

void UITextEdit::del(bool right)
{
    clampSelection();
    // An existing selection takes priority over single-byte removal in either direction.
    if (hasSelection())
        deleteSelection();
    else
        removeCharacter(right);
}

void UITextEdit::appendText(const std::string& text)
{
    // The selection is removed before the length and character checks, so it stays removed even
    // when the insertion below is then refused.
    clampSelection();
    if (hasSelection())
        deleteSelection();
    if (m_cursorPos < 0)
        return;

    std::string inserted;
    inserted.reserve(text.size());
    // Carriage returns are dropped and tabs become four spaces. In a single-line edit, line feeds
    // become spaces. Only after this step are the limits checked.
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\t')
            inserted += "    ";
        else if (c == '\n' && !isMultiline())
            inserted += ' ';
        else
            inserted += c;
    }
    // Input made only of carriage returns ends up empty and changes nothing.
    if (inserted.empty())
        return;
    // The whole insertion is all or nothing. With a maximum of 5, text "abc", and input "a\tb" (6
    // bytes after tab expansion), 3 + 6 > 5, so nothing is inserted. A single byte outside the
    // valid set also refuses the whole string.
    if (m_maxLength != 0 && getText().size() + inserted.size() > m_maxLength)
        return;
    if (!m_validCharacters.empty() && inserted.find_first_not_of(m_validCharacters) != std::string::npos)
        return;

    std::string newText = getText();
    // std::min keeps the insert point inside the string even if the cursor lies past the end.
    newText.insert(std::min<size_t>(m_cursorPos, newText.size()), inserted);
    // The cursor advances by the expanded byte count, so inserting "a\tb" moves it 6 places.
    m_cursorPos += static_cast<int>(inserted.size());
    setText(newText);
}

void UITextEdit::appendCharacter(char c)
{
    // A single character gets no tab expansion. Line feeds are refused outright in a single-line
    // edit rather than turned into spaces.
    if ((c == '\n' && !isMultiline()) || c == '\r')
        return;
    clampSelection();
    if (hasSelection())
        deleteSelection();
    if (m_cursorPos < 0)
        return;
    // The limit check counts one added byte against the current text, which is measured after any
    // selection was removed.
    if (m_maxLength != 0 && getText().size() + 1 > m_maxLength)
        return;
    if (!m_validCharacters.empty() && m_validCharacters.find(c) == std::string::npos)
        return;
    std::string newText = getText();
    newText.insert(std::min<size_t>(m_cursorPos, newText.size()), 1, c);
    ++m_cursorPos;
    setText(newText);
}

void UITextEdit::paste(const std::string& text)
{
    clampSelection();
    if (hasSelection())
        deleteSelection();
    // appendText checks for a selection again, but finds none because it was just deleted here.
    appendText(text);
}

std::string UITextEdit::copy()
{
    std::string selection = getSelection();
    // The clipboard is only written when there is something selected. The selection is returned
    // either way, possibly empty.
    if (!selection.empty())
        g_window.setClipboardText(selection);
    return selection;
}

std::string UITextEdit::cut()
{
    std::string copied = copy();
    // del removes the selection, or, when there is none, the byte before the cursor.
    del(false);
    return copied;
}

void UITextEdit::moveCursorHorizontally(bool right)
{
    // Movement wraps around the text. Right from the end of "abc" (position 3) goes to 0, and left
    // from 0 goes to 3.
    if (right) {
        ++m_cursorPos;
        if (m_cursorPos > textLength())
            m_cursorPos = 0;
    } else {
        --m_cursorPos;
        if (m_cursorPos < 0)
            m_cursorPos = textLength();
    }
    m_cursorColumnX = -1;
    blinkCursor();
    update(true, false);
}

void UITextEdit::moveCursorVertically(bool up)
{
    // n counts the display bytes that have a glyph rect, so every glyph index below n is valid to
    // read.
    const int n = std::min(static_cast<int>(m_displayedText.size()), static_cast<int>(m_glyphRects.size()));
    const int c = sourceToDisplayIndex(m_cursorPos, n);

    // The column x is kept across consecutive Up and Down presses. A short line in between then
    // does not pull the cursor left for good. Horizontal moves and setCursorPos reset it to -1.
    if (m_cursorColumnX == -1) {
        // The column comes from the left edge of the glyph at the cursor, else the right edge of
        // the glyph before it, else the padding's left edge.
        if (c < n && m_glyphRects[c].first.isValid())
            m_cursorColumnX = m_glyphRects[c].first.left();
        else if (c >= 1 && c - 1 < n && m_glyphRects[c - 1].first.isValid())
            m_cursorColumnX = m_glyphRects[c - 1].first.right();
        else
            m_cursorColumnX = getPaddingRect().left();
    }

    buildLines(m_lines);
    int current = 0;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        // Line ends are inclusive, so a cursor at a shared boundary belongs to the first line that
        // contains it.
        if (m_lines[l].start <= c && c <= m_lines[l].end) {
            current = static_cast<int>(l);
            break;
        }
    }
    const int target = up ? current - 1 : current + 1;
    // Moving up from the first line goes to the start of the text. Moving down from the last line
    // goes to the end.
    if (target < 0) {
        if (m_cursorPos != 0) {
            m_cursorPos = 0;
            update(true, false);
        }
        return;
    }
    if (target >= static_cast<int>(m_lines.size())) {
        if (m_cursorPos != textLength()) {
            m_cursorPos = textLength();
            update(true, false);
        }
        return;
    }

    // Candidate 0 is the line's leftmost glyph edge, or the text area's left when no glyph is
    // valid. Each later candidate is one glyph's right edge. Candidate k maps to display index
    // line.start + k.
    const TextLine& line = m_lines[target];
    std::vector<int> candidates;
    int left = INT32_MAX;
    for (int i = line.start; i < std::min(line.end, n); ++i) {
        if (m_glyphRects[i].first.isValid())
            left = std::min(left, m_glyphRects[i].first.left());
    }
    candidates.push_back(left == INT32_MAX ? m_textArea.left() : left);
    for (int i = line.start; i < std::min(line.end, n); ++i) {
        if (m_glyphRects[i].first.isValid())
            candidates.push_back(m_glyphRects[i].first.right());
    }

    const int v = static_cast<int>(candidates.size());
    const int beforeLast = std::max(v - 2, 0);
    int k = 0;
    // The nearest candidate is chosen, and the scan stops at the first candidate past the column.
    // Strict < keeps the earlier one on a tie. Picking the final candidate is replaced with the
    // one before it. For candidates {10,18,26,34}: a column of 30 gives k=2; a column of 32 first
    // picks 3, which becomes 2; a column of 40 also gives 2.
    if (m_cursorColumnX >= candidates.back()) {
        k = beforeLast;
    } else {
        int best = INT32_MAX;
        for (int i = 0; i < v; ++i) {
            const int distance = std::abs(candidates[i] - m_cursorColumnX);
            if (distance < best) {
                best = distance;
                k = i;
            }
            if (candidates[i] > m_cursorColumnX)
                break;
        }
        if (k == v - 1)
            k = beforeLast;
    }

    int pos = displayToSourceIndex(std::clamp(line.start + k, 0, n));
    // A negative mapped position is taken as the end of the text.
    if (pos < 0)
        pos = textLength();
    if (pos != m_cursorPos) {
        m_cursorPos = pos;
        update(true, false);
    }
}

int UITextEdit::getTextPos(const Point& pos)
{
    if (m_displayedText.empty())
        return 0;
    const int displayLength = static_cast<int>(m_displayedText.size());
    const int n = std::min(displayLength, static_cast<int>(m_glyphRects.size()));
    const int glyphHeight = m_font ? m_font->getGlyphHeight() : 0;
    const int spacing = m_font ? m_font->getGlyphSpacing().height() : 0;

    buildLines(m_lines);
    size_t l = 0;
    // First pass: each line's box is grown from its valid glyph rects. The line index advances
    // once the glyph index passes that line's end. The first glyph on a line sets its top,
    // replacing any earlier value.
    for (int i = 0; i < n; ++i) {
        while (l + 1 < m_lines.size() && i > m_lines[l].end)
            ++l;
        const Rect& screen = m_glyphRects[i].first;
        if (!screen.isValid())
            continue;
        TextLine& line = m_lines[l];
        line.top = line.hasGlyph ? std::min(line.top, screen.top()) : screen.top();
        line.bottom = std::max(line.bottom, screen.bottom());
        line.left = std::min(line.left, screen.left());
        line.right = std::max(line.right, screen.right());
        line.hasGlyph = true;
    }
    const int areaTop = m_textArea.top() - m_textVirtualOffset.y;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        TextLine& line = m_lines[i];
        if (line.hasGlyph)
            continue;
        if (i == 0) {
            line.top = areaTop;
        } else {
            int previousBottom = m_lines[i - 1].bottom;
            if (previousBottom <= 0)
                previousBottom = (spacing + glyphHeight) * static_cast<int>(i - 1) + areaTop;
            line.top = previousBottom + spacing;
        }
        line.bottom = line.top + glyphHeight;
        line.left = m_textArea.left();
        line.right = m_textArea.left();
    }

    // Points above the first line map to 0. Points below the last line map to the end of the text.
    if (pos.y < m_lines.front().top)
        return 0;
    if (pos.y > m_lines.back().bottom)
        return textLength();

    // A point inside a line's vertical span picks that line. A point in the gap between two lines
    // picks the nearer one, with ties going to the upper line. With bottom 20, next top 24 and y
    // 22, the upper line is chosen. If no line matches, the last one is used.
    size_t chosen = m_lines.size() - 1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (pos.y >= m_lines[i].top && pos.y <= m_lines[i].bottom) {
            chosen = i;
            break;
        }
        if (i + 1 < m_lines.size() && pos.y > m_lines[i].bottom && pos.y < m_lines[i + 1].top) {
            chosen = (pos.y - m_lines[i].bottom <= m_lines[i + 1].top - pos.y) ? i : i + 1;
            break;
        }
    }

    const TextLine& line = m_lines[chosen];
    // Left of the line, or on a line with no glyphs, the line's start is returned. Otherwise the
    // first glyph whose right edge lies beyond x is taken, so the cursor lands before the glyph
    // under the point.
    if (!line.hasGlyph || pos.x <= line.left)
        return displayToSourceIndex(line.start);
    if (pos.x < line.right) {
        for (int i = line.start; i < std::min(line.end, n); ++i) {
            const Rect& screen = m_glyphRects[i].first;
            if (screen.isValid() && pos.x < screen.right())
                return displayToSourceIndex(i);
        }
    }
    // Past the right edge of a last line that reaches the end of the display text, the cursor goes
    // to the very end. Any other line ends at lineEndTarget.
    if (chosen == m_lines.size() - 1 && line.end == displayLength)
        return textLength();
    return lineEndTarget(line.start, line.end);
}

int UITextEdit::lineEndTarget(int displayStart, int displayEnd) const
{
    // With no source-to-display map, the two indices coincide, so the display end only needs
    // clamping.
    if (m_sourceToDisplay.empty())
        return std::clamp(displayEnd, 0, textLength());
    int target = displayToSourceIndex(displayStart);
    const int end = displayToSourceIndex(displayEnd);
    // The source index walks forward while the next source byte still maps at or before
    // displayEnd. This gives the last source position shown on that line, never past the mapped
    // end.
    while (target < end && target + 1 < static_cast<int>(m_sourceToDisplay.size()) &&
           m_sourceToDisplay[target + 1] <= displayEnd)
        ++target;
    return target < 0 ? textLength() : target;
}

int UITextEdit::homeTarget() const
{
    const int displayLength = static_cast<int>(m_displayedText.size());
    const int d = sourceToDisplayIndex(m_cursorPos, displayLength);
    // The d > 0 test matters because rfind with d - 1 at d = 0 would wrap to npos and search the
    // whole string. In "ab\ncd" with d = 4, the feed at 2 is found, so the line starts at 3.
    const size_t feed = d > 0 ? m_displayedText.rfind('\n', d - 1) : std::string::npos;
    const int lineStart = feed == std::string::npos ? 0 : static_cast<int>(feed) + 1;
    return displayToSourceIndex(lineStart);
}

int UITextEdit::endTarget() const
{
    const int displayLength = static_cast<int>(m_displayedText.size());
    const int d = sourceToDisplayIndex(m_cursorPos, displayLength);
    const size_t feed = d > 0 ? m_displayedText.rfind('\n', d - 1) : std::string::npos;
    const int lineStart = feed == std::string::npos ? 0 : static_cast<int>(feed) + 1;
    // The line end is the next line feed at or after the cursor, excluding the feed itself. In
    // "ab\ncd" with d = 1, lineEnd is 2.
    const size_t nextFeed = m_displayedText.find('\n', d);
    const int lineEnd = nextFeed == std::string::npos ? displayLength : static_cast<int>(nextFeed);
    return lineEndTarget(lineStart, lineEnd);
}

void UITextEdit::moveCursorToEnd(int target)
{
    if (target == m_cursorPos)
        return;
    // Unlike setCursorPos, a negative target is clamped to 0 here rather than read as the end of
    // the text.
    m_cursorPos = std::clamp(target, 0, textLength());
    m_cursorColumnX = -1;
    update(true, false);
}

void UITextEdit::removeWordBeforeCursor()
{
    std::string text = getText();
    const int p = std::clamp(m_cursorPos, 0, static_cast<int>(text.size()));
    // No word before the start of the text.
    if (p == 0)
        return;
    int i = p;
    // Only ' ' separates words here: trailing spaces are skipped first, then non-space bytes. In
    // "foo bar  " with the cursor at 9, i stops at 7 and then at 4, leaving "foo ".
    while (i > 0 && text[i - 1] == ' ')
        --i;
    while (i > 0 && text[i - 1] != ' ')
        --i;
    text.erase(i, p - i);
    m_cursorPos = i;
    setText(text);
}

bool UITextEdit::onKeyText(const std::string& keyText)
{
    // The text is cut at its first NUL byte.
    const std::string text = keyText.substr(0, keyText.find('\0'));
    if (text == "\x7f" || !isEditable())
        return false;
    appendText(text);
    return true;
}

bool UITextEdit::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    // Base widget handlers run first and can consume the key.
    if (UIWidget::onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
        return true;
    // Only the exact Shift modifier goes to the shift handler. Shift combined with other modifiers
    // reaches handleEditKey and is refused there.
    if (keyboardModifiers == Fw::KeyboardShiftModifier)
        return handleShiftKey(keyCode);
    return handleEditKey(keyCode, keyboardModifiers);
}

bool UITextEdit::handleEditKey(uint8_t keyCode, int modifiers)
{
    // hasText is computed once, before any edit this key makes.
    const bool hasText = !getText().empty();
    if (modifiers == Fw::KeyboardNoModifier) {
        switch (keyCode) {
        case Fw::KeyDelete:
        case Fw::KeyBackspace:
            // Returning false when there is nothing to delete lets the key pass on unhandled.
            if (!isEditable() || (!hasSelection() && !hasText))
                return false;
            del(keyCode == Fw::KeyDelete);
            return true;
        case Fw::KeyRight:
        case Fw::KeyLeft:
            // With shift navigation set, the edit declines these keys and returns false.
            if (isShiftNavigation())
                return false;
            clearSelection();
            moveCursorHorizontally(keyCode == Fw::KeyRight);
            return true;
        case Fw::KeyHome:
            clearSelection();
            if (!m_displayedText.empty())
                setCursorPos(homeTarget(), true);
            return true;
        case Fw::KeyEnd:
            clearSelection();
            if (!m_displayedText.empty())
                moveCursorToEnd(endTarget());
            return true;
        case Fw::KeyTab:
            if (isShiftNavigation())
                return false;
            clearSelection();
            // Tab asks the parent to focus its next child, and is reported as handled even with no
            // parent.
            if (const UIWidgetPtr parent = getParent())
                parent->focusNextChild(Fw::KeyboardFocusReason, true);
            return true;
        case Fw::KeyEnter:
            if (!isMultiline() || !isEditable())
                return false;
            appendCharacter('\n');
            return true;
        case Fw::KeyUp:
        case Fw::KeyDown:
            if (!isMultiline() || isShiftNavigation())
                return false;
            clearSelection();
            moveCursorVertically(keyCode == Fw::KeyUp);
            return true;
        default:
            return false;
        }
    }
    if (modifiers != Fw::KeyboardCtrlModifier)
        return false;

    // Clamping first makes hasSelection reflect the current text even if a script's selection now
    // lies past its end.
    clampSelection();
    switch (keyCode) {
    case Fw::KeyV:
        if (!isEditable())
            return false;
        paste(g_window.getClipboardText());
        return true;
    case Fw::KeyX:
        // A masked edit never gives its text to the clipboard.
        if (!isEditable() || !isSelectable() || !hasSelection() || isTextHidden())
            return false;
        copy();
        deleteSelection();
        return true;
    case Fw::KeyC:
        if (!isSelectable() || !hasSelection() || isTextHidden())
            return false;
        copy();
        return true;
    case Fw::KeyA:
        if (!isSelectable() || !hasText)
            return false;
        setSelection(0, textLength());
        return true;
    case Fw::KeyBackspace:
        // Ctrl+Backspace removes the selection if there is one, otherwise the space-separated word
        // before the cursor.
        if (!isEditable() || (!hasSelection() && !hasText))
            return false;
        if (hasSelection())
            deleteSelection();
        else
            removeWordBeforeCursor();
        return true;
    default:
        return false;
    }
}

bool UITextEdit::handleShiftKey(uint8_t keyCode)
{
    // The first extending move with no selection fixes the anchor at the old cursor, and later
    // moves select from it. From cursor 3, Shift+Right twice selects 3..5. When wrapping from the
    // end to 0, the range is swapped to 0..end.
    const auto extendSelection = [this](int from, int to) {
        if (isShiftNavigation()) {
            clearSelection();
            return;
        }
        if (!hasSelection())
            m_selectionAnchor = from;
        setSelection(m_selectionAnchor, to);
    };

    switch (keyCode) {
    case Fw::KeyTab:
        if (isShiftNavigation())
            return false;
        if (const UIWidgetPtr parent = getParent())
            parent->focusPreviousChild(Fw::KeyboardFocusReason, true);
        return true;
    case Fw::KeyRight:
    case Fw::KeyLeft: {
        const int old = m_cursorPos;
        moveCursorHorizontally(keyCode == Fw::KeyRight);
        extendSelection(old, m_cursorPos);
        return true;
    }
    case Fw::KeyUp:
    case Fw::KeyDown: {
        // Up and Down extend the selection directly, without the shift navigation test that the
        // lambda applies.
        if (!isMultiline())
            return false;
        const int old = m_cursorPos;
        moveCursorVertically(keyCode == Fw::KeyUp);
        if (!hasSelection())
            m_selectionAnchor = old;
        setSelection(m_selectionAnchor, m_cursorPos);
        return true;
    }
    case Fw::KeyHome:
        if (!m_displayedText.empty()) {
            const int target = homeTarget();
            // The selection is set from the cursor's old position before the cursor is moved to
            // the target.
            extendSelection(m_cursorPos, target);
            setCursorPos(target, true);
        }
        return true;
    case Fw::KeyEnd:
        if (!m_displayedText.empty()) {
            const int target = endTarget();
            extendSelection(m_cursorPos, target);
            moveCursorToEnd(target);
        }
        return true;
    default:
        return false;
    }
}

bool UITextEdit::onMousePress(const Point& mousePos, uint8_t button)
{
    if (UIWidget::onMousePress(mousePos, button))
        return true;
    if (button != Fw::MouseLeftButton)
        return false;

    const int pos = getTextPos(mousePos);
    // A non-selectable edit only moves the cursor. Shift extends from the anchor, which is taken
    // from the cursor if nothing is selected. A plain press sets the anchor and an empty selection
    // for a following drag.
    if (!isSelectable()) {
        setCursorPos(pos, false);
    } else if (shiftHeld()) {
        if (!hasSelection())
            m_selectionAnchor = m_cursorPos;
        setCursorPos(pos, false);
        setSelection(m_selectionAnchor, pos);
    } else {
        setCursorPos(pos, false);
        m_selectionAnchor = pos;
        setSelection(pos, pos);
    }
    return true;
}

bool UITextEdit::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    if (UIWidget::onMouseMove(mousePos, mouseMoved))
        return true;
    // Dragging only works while pressed, and extends from the anchor set by the press.
    if (!isSelectable() || !isPressed())
        return false;
    const int pos = getTextPos(mousePos);
    setSelection(m_selectionAnchor, pos);
    setCursorPos(pos, false);
    return true;
}

bool UITextEdit::onMouseRelease(const Point& mousePos, uint8_t button)
{
    return UIWidget::onMouseRelease(mousePos, button);
}

bool UITextEdit::onDoubleClick(const Point& mousePos)
{
    if (UIWidget::onDoubleClick(mousePos))
        return true;
    const std::string& text = getText();
    if (!isSelectable() || text.empty())
        return false;

    const int length = textLength();
    const int pos = getTextPos(mousePos);
    // A point past the end is taken as the last byte, so clicking after the text selects the final
    // run.
    const int a = pos < length ? pos : length - 1;
    const ByteClass kind = classify(text[a]);
    // The run of bytes sharing the clicked byte's class is grown both ways. In "foo, bar",
    // clicking index 1 selects 0..3 and clicking index 3 selects just 3..4.
    int start = a;
    while (start > 0 && classify(text[start - 1]) == kind)
        --start;
    int end = a + 1;
    while (end < length && classify(text[end]) == kind)
        ++end;

    // With Shift, the range stays fixed at the anchor, or at the cursor when nothing is selected.
    // It extends to the run's start when the run lies before that point, otherwise to its end.
    if (shiftHeld()) {
        const int fixed = hasSelection() ? m_selectionAnchor : m_cursorPos;
        const int target = a < fixed ? start : end;
        setSelection(fixed, target);
        setCursorPos(target, false);
    } else {
        setSelection(start, end);
        setCursorPos(end, false);
        m_selectionAnchor = start;
    }
    return true;
}

void UITextEdit::onFocusChange(bool focused, Fw::FocusReason reason)
{
    if (focused) {
        // Keyboard focus puts the cursor at the end of the text. Other reasons leave the cursor
        // and call blinkCursor.
        if (reason == Fw::KeyboardFocusReason) {
            moveCursorToEnd(textLength());
        } else {
            blinkCursor();
        }
        update(true, false);
        // For mouse focus on an editable edit, each ancestor in turn focuses the child leading
        // down to this widget, so the whole chain ends up focused.
        if (isEditable() && reason == Fw::MouseFocusReason) {
            UIWidgetPtr child = asUIWidget();
            for (UIWidgetPtr parent = getParent(); parent; parent = parent->getParent()) {
                parent->focusChild(child, Fw::MouseFocusReason);
                child = parent;
            }
        }
    } else if (isSelectable()) {
        clearSelection();
    }
    UIWidget::onFocusChange(focused, reason);
}

void UITextEdit::onHoverChange(bool hovered)
{
    if (!isChangingCursorImage())
        return;
    // With the native cursor, the system text cursor is set on hover and restored on leave.
    if (g_mouse.isUsingNativeCursor()) {
        if (hovered)
            g_window.setSystemCursor("text");
        else
            g_window.restoreMouseCursor();
        return;
    }
    // The text cursor is pushed only when hovered and no other cursor change is in effect. Every
    // other case, including hovering while the cursor is already changed, pops it.
    if (hovered && !g_mouse.isCursorChanged())
        g_mouse.pushCursor("text");
    else
        g_mouse.popCursor("text");
}
