// The widget's text: setting it, laying it out (cut, wrap, measure, auto-resize), fonts and the text colour.
#include <cmath>

#include <fmt/format.h>

#include "core/event_dispatcher.h"
#include "core/clamped_cast.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/css_length.h"
#include "ui/ui_widget.h"
#include "ui/interface_repaint.h"

namespace {

// Multiplies the channel by 255 and keeps only the low eight bits of the clamped int, so a channel
// of 2.0 gives 510 & 0xff = 254 rather than 255.
uint8_t channelByte(float channel) { return static_cast<uint8_t>(stdext::clampedCast<int>(channel * 255.0f) & 0xff); }

// A side of the box fitted to the text: the unscaled side times the scale, truncated, and held to the length
// bound as every widget size is, however long the text.
int scaledTextSide(int64_t unscaled, float scale)
{
    // The float product is clamped into int64 first and then held to the CSS pixel bound; for
    // example, an unscaled side of 54 at scale 1.5 gives 81.
    return clampCssPixels(stdext::clampedCast<int64_t>(static_cast<float>(unscaled) * scale));
}

// The name a TrueType file is registered under: "<stem>_<size>", plus "_s<width>_<rrggbbaa>" with a stroke.
std::string composeTTFName(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    // The extension is removed before the directory, so "fonts/ui.ttf" becomes "ui".
    std::string stem = file;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos)
        stem.resize(dot);
    if (const size_t slash = stem.find_last_of("/\\"); slash != std::string::npos)
        stem.erase(0, slash + 1);
    std::string name = fmt::format("{}_{}", stem, size);
    // The stroke suffix appears only for a positive width: "fonts/ui.ttf" at size 12 with width 2
    // and opaque white gives "ui_12_s2_ffffffff", and with width 0 just "ui_12".
    if (strokeWidth > 0)
        name += fmt::format("_s{}_{:02x}{:02x}{:02x}{:02x}", strokeWidth, channelByte(strokeColor.rF()),
                            channelByte(strokeColor.gF()), channelByte(strokeColor.bF()), channelByte(strokeColor.aF()));
    return name;
}

} // namespace

void UIWidget::setText(const std::string& text, bool dontFireEvent)
{
    // Upper-casing happens before the comparison, so an upper-case widget given "ok" when it
    // already shows "OK" returns early.
    std::string newText = text;
    if (testFlag(PropTextOnlyUpperCase))
        stdext::toupper(newText);
    // Identical text still goes through when colour runs exist, so setting plain text clears the
    // runs.
    if (newText == m_text && m_colorRuns.empty())
        return;

    // Every buffer derived from the old text is dropped before the new text is laid out, so none
    // of them describes stale glyphs.
    m_colorRuns.clear();
    m_wrappedColorRuns.clear();
    m_colorCoordsBuffer.clear();
    m_textEvents.clear();
    // The old text is kept only to hand to onTextChange together with the new one.
    std::string oldText = std::move(m_text);
    m_text = std::move(newText);
    // HTML widgets other than text edits lay out through the HTML path instead of updateText.
    if (!isOnHtml() || isTextEdit()) {
        updateText();
    } else {
        relayoutHtmlText();
    }
    if (!dontFireEvent)
        onTextChange(m_text, oldText);
}

std::string UIWidget::cutToOverflowLength() const
{
    // The limit counts bytes of m_text, not characters, and 0 turns the cut off.
    const size_t limit = m_textOverflowLength;
    if (limit == 0 || m_text.size() <= limit)
        return m_text;
    const size_t marker = m_textOverflowCharacter.size();
    // When the marker alone is longer than the limit, the whole text is returned with the marker
    // appended.
    if (marker > limit)
        return m_text + m_textOverflowCharacter;
    // Back off to a character boundary so the cut never splits a UTF-8 sequence.
    size_t cut = limit - marker;
    // With a limit of 10 and a 3-byte marker, the cut starts at byte 7; a continuation byte
    // (10xxxxxx) there moves it back until it sits on the start of a sequence, so the result is at
    // most 10 bytes.
    while (cut > 0 && (static_cast<uint8_t>(m_text[cut]) & 0xC0) == 0x80)
        --cut;
    return m_text.substr(0, cut) + m_textOverflowCharacter;
}

void UIWidget::updateText()
{
    // Text events are extracted lazily, only when a click or hover listener exists and none were
    // extracted yet.
    if (hasEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER) && m_textEvents.empty())
        extractTextEvents();

    std::string source = cutToOverflowLength();
    // Wrapping needs a valid rect and a font. It wraps to the rect width less the horizontal text
    // offset, and works on a copy of the colour runs so that m_colorRuns itself is not passed to
    // wrapText.
    if (isTextWrap() && m_rect.isValid() && m_font) {
        m_wrappedColorRuns = m_colorRuns;
        m_lastWrapWidth = m_rect.width();
        m_drawText = m_font->wrapText(source, m_rect.width() - m_textOffset.x, wrapStyleInUse(),
                                      m_wrappedColorRuns.empty() ? nullptr : &m_wrappedColorRuns);
    } else {
        m_drawText = std::move(source);
        m_wrappedColorRuns = m_colorRuns;
    }

    // Glyph positions and m_textSize come from the drawn (cut and wrapped) text; without a font,
    // m_textSize keeps its previous value.
    if (m_font)
        m_font->calculateGlyphsPositions(m_drawText, m_textAlign, m_glyphsPositions, &m_textSize);

    if (!m_rect.isValid() || testFlag(PropTextVerticalAutoResize | PropTextHorizontalAutoResize)) {
        const int height = m_rect.height();
        // The scale used for fitting is never below 1, so a font scale of 0.5 fits as 1.
        fitRectToText(std::max(1.0f, m_fontScale));
        // The ancestors that fit their content's height were measured with the text's old height.
        if (m_rect.height() != height && isHtmlTextInWidthGivenBox())
            invalidateFitContentHeights();
    }

    // The text cache is invalidated on every path, so drawText rebuilds the glyph quads on its
    // next call.
    invalidateTextCache();
    markForRepaint();
}

void UIWidget::fitRectToText(float scale)
{
    // Sums are taken in int64 so that large padding plus text size cannot overflow before
    // clamping; padding 2 and 2, offset 0 and text width 50 at scale 1.5 give a width of 81.
    const int fitWidth = scaledTextSide(
        int64_t{m_paddingLeft} + m_paddingRight + m_textOffset.x + m_textSize.width(), scale);
    const int fitHeight = scaledTextSide(
        int64_t{m_paddingTop} + m_paddingBottom + m_textOffset.y + m_textSize.height(), scale);

    const int width = m_rect.width();
    const int height = m_rect.height();
    // Horizontal fitting is skipped while wrapping, since the wrap width is taken from the rect
    // width itself.
    const bool horizontal = testFlag(PropTextHorizontalAutoResize) && !isTextWrap();
    // A side below 1 is always fitted, whatever the flags; the left and top stay where they were.
    const int newWidth = (width < 1 || horizontal) ? fitWidth : width;
    const int newHeight = (height < 1 || testFlag(PropTextVerticalAutoResize)) ? fitHeight : height;
    setRect(Rect(m_rect.left(), m_rect.top(), newWidth, newHeight));
}

void UIWidget::resizeToText()
{
    // Unlike fitRectToText, both sides are set from the text, whatever the auto-resize flags and
    // the current size.
    const float scale = std::max(1.0f, m_fontScale);
    const int width =
        scaledTextSide(int64_t{m_textSize.width()} + m_paddingLeft + m_paddingRight + m_textOffset.x, scale);
    const int height =
        scaledTextSide(int64_t{m_textSize.height()} + m_textOffset.y + m_paddingTop + m_paddingBottom, scale);
    setRect(Rect(m_rect.left(), m_rect.top(), width, height));
}

void UIWidget::setTextAlign(Fw::AlignmentFlag align)
{
    if (align == m_textAlign)
        return;
    m_textAlign = align;
    updateText();
}

void UIWidget::setTextOffset(const Point& offset)
{
    if (offset == m_textOffset)
        return;
    m_textOffset = offset;
    updateText();
}

void UIWidget::setTextDrawOrder(uint8_t order)
{
    // Any value above 4 is stored as 4; only a repaint follows, because the layout does not depend
    // on the order.
    m_textDrawOrder = std::min<uint8_t>(order, 4);
    markForRepaint();
}

void UIWidget::setTextWrap(bool textWrap)
{
    if (textWrap == isTextWrap())
        return;
    setProperty(PropTextWrap, textWrap);
    updateText();
}

void UIWidget::setTextAutoResize(bool textAutoResize)
{
    // Returns early only when both flags already match; otherwise both are set to the same value.
    if (testFlag(PropTextVerticalAutoResize) == textAutoResize &&
        testFlag(PropTextHorizontalAutoResize) == textAutoResize)
        return;
    setProperty(PropTextVerticalAutoResize | PropTextHorizontalAutoResize, textAutoResize);
    updateText();
}

void UIWidget::setTextHorizontalAutoResize(bool textAutoResize)
{
    if (testFlag(PropTextHorizontalAutoResize) == textAutoResize)
        return;
    setProperty(PropTextHorizontalAutoResize, textAutoResize);
    updateText();
}

void UIWidget::setTextVerticalAutoResize(bool textAutoResize)
{
    if (testFlag(PropTextVerticalAutoResize) == textAutoResize)
        return;
    setProperty(PropTextVerticalAutoResize, textAutoResize);
    updateText();
}

void UIWidget::setTextOnlyUpperCase(bool onlyUpperCase)
{
    setProperty(PropTextOnlyUpperCase, onlyUpperCase);
    setText(m_text);
}

void UIWidget::setTextOverflowLength(uint16_t length)
{
    // There is no equality check, so each call lays the text out again.
    m_textOverflowLength = length;
    updateText();
}

void UIWidget::setTextOverflowCharacter(const std::string& character)
{
    m_textOverflowCharacter = character;
    updateText();
}

void UIWidget::setFont(const std::string& fontName)
{
    // Clearing the TrueType file and size makes a later setStroke treat this font as a named one.
    m_font = g_fonts.getFont(fontName);
    m_ttfFile.clear();
    m_ttfSize = 0;
    applyNewFont(fontName);
}

void UIWidget::applyNewFont(const std::string& reportedName)
{
    // HTML widgets refresh their natural text size first, so the updateText that follows and the
    // layouts scheduled afterwards work from it.
    if (isOnHtml())
        updateNaturalTextSize();
    updateText();
    onFontChange(reportedName);
    scheduleLayoutUpdate(PropSizeUpdatePending);
    refreshFlowAncestors(true);
}

std::string UIWidget::getFont() const { return m_font ? m_font->getName() : std::string(); }

void UIWidget::setFontScale(float scale)
{
    // No clamp is applied here; the style keys clamp before calling this.
    m_fontScale = scale;
    invalidateTextCache();
    updateText();
}

void UIWidget::setTTFFont(const std::string& file, int size, int strokeWidth, const Color& strokeColor)
{
    const std::string name = composeTTFName(file, size, strokeWidth, strokeColor);
    // The font manager logs a file it cannot load, naming it as given.
    if (!g_fonts.fontExists(name) && g_fonts.loadTTF(file, size, strokeWidth, strokeColor).empty())
        return;
    // The stroke fields change only once the font is available, so a failed load keeps them
    // consistent with m_font.
    m_strokeWidth = strokeWidth;
    m_strokeColor = strokeColor;
    m_ttfFile = file;
    m_ttfSize = size;
    m_font = g_fonts.getFont(name);
    applyNewFont(file);
}

void UIWidget::setStroke(int strokeWidth, const Color& strokeColor)
{
    // Without any font, the stroke is only stored for a later font to use.
    if (!m_font) {
        m_strokeWidth = strokeWidth;
        m_strokeColor = strokeColor;
        return;
    }
    // A font that came from a TrueType file is rebuilt from that file at the same size with the
    // new stroke.
    if (!m_ttfFile.empty() && m_ttfSize > 0) {
        setTTFFont(m_ttfFile, m_ttfSize, strokeWidth, strokeColor);
        return;
    }

    // A bitmap font named "<base>_<size>" becomes the TrueType file <base> at that size.
    std::string name = m_font->getName();
    // A name such as "ui_12_s2_ffffffff" is cut at "_s" to "ui_12", then split at the last
    // underscore into "ui" and size 12, which leads to setTTFFont("ui", 12, ...).
    if (const size_t stroke = name.find("_s"); stroke != std::string::npos)
        name.resize(stroke);
    const size_t underscore = name.rfind('_');
    int size = 0;
    bool sizeRead = false;
    if (underscore != std::string::npos && underscore + 1 < name.size()) {
        const std::string digits = name.substr(underscore + 1);
        try {
            // std::stoi throws for text with no leading digits, which leaves sizeRead false;
            // leading digits followed by other characters still parse.
            size = std::stoi(digits);
            sizeRead = true;
        } catch (const std::exception&) {
            sizeRead = false;
        }
    }
    if (!sizeRead) {
        m_strokeWidth = strokeWidth;
        m_strokeColor = strokeColor;
        return;
    }
    setTTFFont(name.substr(0, underscore), size, strokeWidth, strokeColor);
}

void UIWidget::setColor(const Color& color)
{
    if (color.rgba() == m_textColor.rgba())
        return;
    // The runs are recoloured while m_textColor still holds the old colour; the comparison is on
    // packed RGBA, so two colours that pack alike count as equal.
    if (!m_colorRuns.empty())
        recolorTextRuns(color);
    m_textColor = color;
    markForRepaint();
}
