// UITextEdit: the text entry widget, single-line or multi-line. It keeps its text in the widget's own text and
// adds a cursor, a selection, masked text, a placeholder, an input filter and a view scrolled over a text that
// may be larger than the widget. Held by shared pointers like every widget (scripts hold it as userdata).
//
// Files: ui_text_edit.cpp (state, style keys, displayed text and layout), ui_text_edit_draw.cpp (drawing),
// ui_text_edit_input.cpp (editing, keys, mouse, focus and hover).
//
// Threads: the logic thread, but drawSelf, which runs with the widget draw while the foreground UI pool is
// prepared and the logic thread waits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/draw_pool_type.h"
#include "graphics/paragraph_wrap_cache.h"
#include "ui/ui_widget.h"

class UITextEdit : public UIWidget
{
public:
    // Bits of the property word.
    enum Property : uint32_t
    {
        PropTextHidden = 1,
        PropShiftNavigation = 2,
        PropMultiline = 4,
        PropCursorInView = 8,
        PropCursorVisible = 16,
        PropEditable = 32,
        PropChangeCursorImage = 64,
        PropUpdatesEnabled = 128,
        PropAutoScroll = 256,
        PropSelectable = 512,
        PropSelectionDirty = 1024,
    };

    // How long the cursor shows in each blink cycle, and the cycle.
    static constexpr int64_t CursorShownMillis = 333;
    static constexpr int64_t CursorBlinkMillis = 666;

    UITextEdit();
    ~UITextEdit() override;

    static std::shared_ptr<UITextEdit> create() { return std::make_shared<UITextEdit>(); }

    // Layout (ui_text_edit.cpp).
    // Lays the text out; `focusCursor` lets the view scroll to the cursor, `disableAreaUpdate` keeps
    // onTextAreaUpdate quiet.
    void update(bool focusCursor = false, bool disableAreaUpdate = false);
    void updateText() override;
    bool isTextEdit() const override { return true; }
    void updateDisplayedText();
    void wrapText();
    void blinkCursor();
    void setTextVirtualOffset(const Point& offset);
    Point getTextVirtualOffset() const { return m_textVirtualOffset; }
    Size getTextVirtualSize() const { return m_textVirtualSize; }
    Size getTextTotalSize() const { return m_textTotalSize; }
    const std::string& getDisplayedText() const { return m_displayedText; }
    Rect getTextArea() const { return m_textArea; }

    // Drawing (ui_text_edit_draw.cpp). The foreground UI pool only.
    void drawSelf(DrawPoolType drawPane) override;

    // Editing (ui_text_edit_input.cpp).
    void setCursorPos(int pos, bool focusCursor = true);
    void setSelection(int start, int end);
    void clearSelection() { setSelection(0, 0); }
    void selectAll() { setSelection(0, textLength()); }
    bool hasSelection() const { return m_selectionEnd - m_selectionStart > 0; }
    std::string getSelection();
    void deleteSelection();
    void removeCharacter(bool right);
    void del(bool right);
    void appendText(const std::string& text);
    void appendCharacter(char c);
    void paste(const std::string& text);
    std::string copy();
    std::string cut();
    void moveCursorHorizontally(bool right);
    void moveCursorVertically(bool up);
    // The text index under a screen point.
    int getTextPos(const Point& pos);

    void setCursorVisible(bool visible);
    void setChangeCursorImage(bool enable) { setEditProperty(PropChangeCursorImage, enable); }
    void setTextHidden(bool hidden);
    void setValidCharacters(const std::string& validCharacters) { m_validCharacters = validCharacters; }
    void setShiftNavigation(bool enable) { setEditProperty(PropShiftNavigation, enable); }
    void setMultiline(bool enable) { setEditProperty(PropMultiline, enable); }
    void setEditable(bool editable) { setEditProperty(PropEditable, editable); }
    void setSelectable(bool selectable) { setEditProperty(PropSelectable, selectable); }
    void setSelectionColor(const Color& color);
    void setSelectionBackgroundColor(const Color& color);
    void setMaxLength(uint32_t maxLength) { m_maxLength = maxLength; }

    int getCursorPos() const { return m_cursorPos; }
    uint32_t getMaxLength() const { return m_maxLength; }
    int getSelectionStart() const { return m_selectionStart; }
    int getSelectionEnd() const { return m_selectionEnd; }
    const Color& getSelectionColor() const { return m_selectionColor; }
    const Color& getSelectionBackgroundColor() const { return m_selectionBackgroundColor; }
    const std::string& getPlaceholder() const { return m_placeholder; }
    const Color& getPlaceholderColor() const { return m_placeholderColor; }
    Fw::AlignmentFlag getPlaceholderAlign() const { return m_placeholderAlign; }

    bool testEditProperty(uint32_t bits) const { return (m_properties & bits) != 0; }
    bool isTextHidden() const { return testEditProperty(PropTextHidden); }
    bool isShiftNavigation() const { return testEditProperty(PropShiftNavigation); }
    bool isMultiline() const { return testEditProperty(PropMultiline); }
    bool isCursorVisible() const { return testEditProperty(PropCursorVisible); }
    bool isCursorInView() const { return testEditProperty(PropCursorInView); }
    bool isEditable() const { return testEditProperty(PropEditable); }
    bool isChangingCursorImage() const { return testEditProperty(PropChangeCursorImage); }
    bool isAutoScroll() const { return testEditProperty(PropAutoScroll); }
    bool isSelectable() const { return testEditProperty(PropSelectable); }

    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onFocusChange(bool focused, Fw::FocusReason reason) override;
    void onHoverChange(bool hovered) override;
    bool onKeyText(const std::string& keyText) override;
    bool onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks) override;
    bool onMousePress(const Point& mousePos, uint8_t button) override;
    bool onMouseRelease(const Point& mousePos, uint8_t button) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;
    bool onDoubleClick(const Point& mousePos) override;
    void onTextChange(const std::string& text, const std::string& oldText) override;
    virtual void onTextAreaUpdate(const Point& offset, const Size& visibleSize, const Size& totalSize);

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    // A run of displayed bytes [start, end) ending at a '\n' or the displayed end, with its box.
    struct TextLine
    {
        int start{0};
        int end{0};
        int top{INT32_MIN};
        int bottom{INT32_MIN};
        int left{INT32_MAX};
        int right{INT32_MIN};
        bool hasGlyph{false};
    };
    using GlyphRect = std::pair<Rect, Rect>; // (screen, texture)

    void setEditProperty(uint32_t bits, bool value)
    {
        if (value)
            m_properties |= bits;
        else
            m_properties &= ~bits;
    }
    int textLength() const { return static_cast<int>(getText().size()); }
    // The text index's place in the displayed text, and back, each clamped to its string.
    int sourceToDisplayIndex(int index, int displayLimit) const;
    int displayToSourceIndex(int index) const;
    // Splits the displayed text at its line feeds.
    void buildLines(std::vector<TextLine>& lines) const;
    int lineStartTarget() const;
    int lineEndTarget(int displayStart, int displayEnd) const;
    int homeTarget() const;
    int endTarget() const;
    void moveCursorToEnd(int target);
    void removeWordBeforeCursor();
    void clampSelection();
    bool handleEditKey(uint8_t keyCode, int modifiers);
    bool handleShiftKey(uint8_t keyCode);
    // Drawing helpers.
    void rebuildSelectionGeometry(int lo, int hi);
    // Where the cursor is drawn, one pixel wide and the glyph height tall.
    Rect cursorRect(int glyphLimit);
    // Asks for the cursor's area to be drawn again at that g_clock time, when its blink changes it (from
    // drawSelf); the edge's event runs on the logic thread.
    void scheduleBlinkEdge(int64_t edgeMillis);
    void onBlinkEdge(int64_t edgeMillis);

    std::string m_validCharacters;
    uint32_t m_maxLength{0};
    Rect m_textArea;
    Point m_textVirtualOffset;
    Size m_textVirtualSize{-1, -1};
    Size m_textTotalSize{-1, -1};
    int64_t m_cursorBlinkStart{0};
    // The next blink edge asked for (-1: none) and the cursor's rectangle when last drawn.
    int64_t m_blinkEdgeMillis{-1};
    Rect m_cursorArea;
    uint32_t m_properties{PropCursorInView | PropCursorVisible | PropEditable | PropChangeCursorImage |
                          PropUpdatesEnabled | PropAutoScroll | PropSelectable | PropSelectionDirty};
    int m_selectionAnchor{0};
    int m_selectionStart{0};
    int m_selectionEnd{0};
    int m_cursorPos{0};
    int m_cursorColumnX{-1};
    std::vector<int> m_sourceToDisplay;
    std::vector<int> m_displayToSource;
    Color m_selectionColor{Color::white};
    Color m_selectionBackgroundColor{Color::black};
    std::vector<GlyphRect> m_glyphRects;
    // The entries of m_glyphRects the last layout filled; every other entry is empty.
    int m_visibleGlyphsBegin{0};
    int m_visibleGlyphsEnd{0};
    // What m_glyphRects were built from.
    struct GlyphRectsKey
    {
        BitmapFontPtr font;
        int dx{0};
        int dy{0};
        Point viewOffset;
        Rect paddingRect;
        Point atlasOffset;
        bool operator==(const GlyphRectsKey&) const = default;
    };
    GlyphRectsKey m_glyphRectsKey;
    std::string m_glyphRectsText;
    std::vector<GlyphRect> m_selectedGlyphs;
    std::vector<Rect> m_selectionRects;
    std::string m_displayedText;
    // Typing rewraps only the paragraph it changes.
    ParagraphWrapCache m_wrapCache;
    std::string m_placeholder;
    Color m_placeholderColor{160, 160, 160, 255};
    Fw::AlignmentFlag m_placeholderAlign{Fw::AlignLeftCenter};
    BitmapFontPtr m_placeholderFont;
    // Reused line tables: layout and drawing are linear in the displayed length.
    std::vector<TextLine> m_lines;
};

using UITextEditPtr = std::shared_ptr<UITextEdit>;
