// The text and font keys of a style: the TrueType keys first, then the others in document order.
#include <sstream>

#include "core/logger.h"
#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "ui/font_scale.h"
#include "ui/ui_alignment.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// The scale of the key, clamped; refused when it is not above 0 (drawing divides by it).
float fontScaleOf(const VTMLNode& key, double scale)
{
    // Written as a negated test so that NaN is refused as well as 0 and negative scales.
    if (!(scale > 0))
        throw VTMLException(key, fmt::format("font scale {} is not above 0", key.valueAs<std::string>()));
    return clampFontScale(scale);
}

// "<width> [colour]": the width as a stream reads an int; the colour only after a width.
void readStroke(const std::string& value, StyleKeyState& state)
{
    // For "2 red" the width is 2 and the colour is Color("red"). For "3" only the width changes,
    // and the colour stays whatever earlier keys set. For a value with no leading int, the width
    // becomes 0.
    std::istringstream in(value);
    int width = 0;
    if (!(in >> width)) {
        state.ttfStrokeWidth = 0;
        return;
    }
    state.ttfStrokeWidth = width;
    std::string word;
    if (in >> word)
        state.ttfStrokeColor = Color(word);
}

int32_t translateWordBreak(const std::string& value)
{
    // Values other than the two named ones give 0.
    if (value == "break-all")
        return 1;
    if (value == "keep-all")
        return 2;
    return 0;
}

int32_t translateOverflowWrap(const std::string& value)
{
    // Values other than the two named ones give 0.
    if (value == "anywhere")
        return 2;
    if (value == "break-word")
        return 1;
    return 0;
}

int32_t translateHyphens(const std::string& value)
{
    // Values other than "none" and "auto" give 1.
    if (value == "none")
        return 0;
    if (value == "auto")
        return 2;
    return 1;
}

} // namespace

void UIWidget::parseTextStyle(const ResolvedStyleKeys& keys)
{
    // One state serves both passes, so the font key in the Text pass can see whether a TrueType
    // font was named.
    StyleKeyState state;
    runStyleKeyPass(keys, StyleKeyPass::TextFont, state);
    // A TrueType font is built only when ttf-font gives a non-empty file; size or stroke keys
    // alone build nothing.
    if (!state.ttfFile.empty()) {
        g_logger.debug("ParseTextStyle: setting TTF font '{}' size {} stroke {} rgba({},{},{},{})", state.ttfFile,
                       state.ttfSize, state.ttfStrokeWidth, static_cast<int>(state.ttfStrokeColor.rF() * 255) & 0xff,
                       static_cast<int>(state.ttfStrokeColor.gF() * 255) & 0xff,
                       static_cast<int>(state.ttfStrokeColor.bF() * 255) & 0xff,
                       static_cast<int>(state.ttfStrokeColor.aF() * 255) & 0xff);
        setTTFFont(state.ttfFile, state.ttfSize, state.ttfStrokeWidth, state.ttfStrokeColor);
    }
    // The Text pass runs after the font is set, so text, alignment and wrap keys lay out with the
    // new font.
    runStyleKeyPass(keys, StyleKeyPass::Text, state);
}

void UIWidget::addTextStyleKeys(StyleKeyTable& table)
{
    // The TrueType keys make one font, set before the other keys.
    constexpr StyleKeyPass TextFont = StyleKeyPass::TextFont;
    table.add("ttf-font", TextFont, [](UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) {
        state.ttfFile = key->valueAs<std::string>();
        state.ttfNamed = true;
    });
    table.add("ttf-font-size", TextFont, [](UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) {
        state.ttfSize = key->valueAs<int>();
    });
    const StyleKeyHandler stroke = [](UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) {
        readStroke(key->valueAs<std::string>(), state);
    };
    // Both names share one handler; stroke fields are overwritten in the order the pass meets the
    // keys, so a later ttf-stroke-width replaces the width read from stroke.
    table.add("ttf-stroke", TextFont, stroke);
    table.add("stroke", TextFont, stroke);
    table.add("ttf-stroke-width", TextFont, [](UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) {
        state.ttfStrokeWidth = key->valueAs<int>();
    });
    table.add("ttf-stroke-color", TextFont, [](UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) {
        state.ttfStrokeColor = key->valueAs<Color>();
    });

    constexpr StyleKeyPass Text = StyleKeyPass::Text;
    table.add("text", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setText(key->valueAs<std::string>());
    });
    table.add("text-align", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextAlign(Fw::translateAlignment(key->valueAs<std::string>()));
    });
    table.add("text-offset", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The offset is clamped to the CSS pixel bound before it reaches the widget.
        w.setTextOffset(clampCssPixels(key->valueAs<Point>()));
    });
    table.add("text-wrap", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextWrap(key->valueAs<bool>());
    });
    table.add("text-auto-resize", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextAutoResize(key->valueAs<bool>());
    });
    table.add("text-horizontal-auto-resize", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextHorizontalAutoResize(key->valueAs<bool>());
    });
    table.add("text-vertical-auto-resize", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextVerticalAutoResize(key->valueAs<bool>());
    });
    table.add("text-only-upper-case", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextOnlyUpperCase(key->valueAs<bool>());
    });
    table.add("font", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState& state) {
        // A TrueType font of the same style wins over a named font.
        if (!state.ttfNamed)
            w.setFont(key->valueAs<std::string>());
    });
    table.add("font-scale", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // A scale that is not above 0 throws. applyStyle catches the exception and logs it, and
        // the rest of that style application is skipped.
        w.setFontScale(fontScaleOf(*key, key->valueAs<double>()));
    });
    table.add("font-size", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The parsed value is taken as tenths: 15 gives scale 1.5. Zero or negative results are
        // ignored silently, unlike font-scale, which throws.
        const int64_t tenths = stdext::parseRoundedInt(key->valueAs<std::string>());
        if (tenths > 0)
            w.setFontScale(fontScaleOf(*key, static_cast<double>(tenths) / 10.0));
    });
    table.add("word-break", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // These three keys only store the wrap setting and trigger no layout; it takes effect at
        // the next updateText that wraps.
        w.m_textWrapStyle.wordBreak = translateWordBreak(key->valueAs<std::string>());
    });
    table.add("overflow-wrap", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.m_textWrapStyle.overflowWrap = translateOverflowWrap(key->valueAs<std::string>());
    });
    table.add("hyphens", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.m_textWrapStyle.hyphens = translateHyphens(key->valueAs<std::string>());
    });
    table.add("text-overflow-length", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The value is read as uint16_t, the type setTextOverflowLength takes; 0 turns the cut
        // off.
        w.setTextOverflowLength(key->valueAs<uint16_t>());
    });
    table.add("text-overflow-character", Text, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setTextOverflowCharacter(key->valueAs<std::string>());
    });
}
