// The CSS-like keys of the base style pass: sizes, size limits, margins and paddings.
#include <algorithm>

#include "core/string_utils.h"
#include "ui/css_length.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// The sides in the order of the CSS shorthands; applyMarginSide takes them as an int, and any
// value that is not Top, Right or Bottom counts as Left.
enum Side
{
    Top,
    Right,
    Bottom,
    Left
};

// The key's text read as pixels by parseCssPixels, for the size limits and the single paddings.
int roundedValue(const VTMLNodePtr& key) { return parseCssPixels(key->valueAs<std::string>()); }

// The six characters that std::isspace accepts in the C locale, tested without a locale and
// defined for any char value.
constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A view into the caller's text, so it lives only as long as that text; text of spaces only gives
// an empty view.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Case and outer spaces do not matter: " AUTO " counts as auto.
bool isAuto(std::string_view text) { return stdext::equalsIgnoringCase(trimmed(text), "auto"); }

} // namespace

// Each key's handler runs in the base pass; width and height keep their CSS unit through
// applyCssDimension, while the limits and single paddings take plain pixels.
void UIWidget::addCssStyleKeys(StyleKeyTable& table)
{
    constexpr StyleKeyPass Base = StyleKeyPass::Base;
    table.add("width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyCssDimension(true, key->valueAs<std::string>());
    });
    table.add("height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyCssDimension(false, key->valueAs<std::string>());
    });
    table.add("min-width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMinWidth(roundedValue(key));
    });
    table.add("max-width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMaxWidth(roundedValue(key));
    });
    table.add("min-height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMinHeight(roundedValue(key));
    });
    table.add("max-height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setMaxHeight(roundedValue(key));
    });
    table.add("margin-top", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyMarginSide(Top, key->valueAs<std::string>());
    });
    table.add("margin-right", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyMarginSide(Right, key->valueAs<std::string>());
    });
    table.add("margin-bottom", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyMarginSide(Bottom, key->valueAs<std::string>());
    });
    table.add("margin-left", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyMarginSide(Left, key->valueAs<std::string>());
    });
    table.add("margin", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyMarginShorthand(key->valueAs<std::string>());
    });
    table.add("padding-top", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPaddingTop(roundedValue(key));
    });
    table.add("padding-right", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPaddingRight(roundedValue(key));
    });
    table.add("padding-bottom", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPaddingBottom(roundedValue(key));
    });
    table.add("padding-left", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setPaddingLeft(roundedValue(key));
    });
    table.add("padding", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.applyPaddingShorthand(key->valueAs<std::string>());
    });
}

void UIWidget::applyMarginSide(int side, std::string_view text)
{
    // Any text but auto is read as pixels and goes through the side's setter; auto stores a margin
    // of 0 and raises the side's auto flag.
    if (!isAuto(text)) {
        const int value = parseCssPixels(text);
        switch (side) {
        case Top: setMarginTop(value); break;
        case Right: setMarginRight(value); break;
        case Bottom: setMarginBottom(value); break;
        default: setMarginLeft(value); break;
        }
        return;
    }
    switch (side) {
    case Top:
        m_marginTop = 0;
        setMarginTopAuto(true);
        break;
    case Bottom:
        m_marginBottom = 0;
        setMarginBottomAuto(true);
        break;
    // Left and right raise their flags on the fields themselves, so they ask the parent for a new
    // layout here.
    case Right:
        m_marginRight = 0;
        m_marginRightAuto = true;
        updateParentLayout();
        break;
    default:
        m_marginLeft = 0;
        m_marginLeftAuto = true;
        updateParentLayout();
        break;
    }
}

void UIWidget::applyMarginShorthand(const std::string& text)
{
    // Views into the text: the first four pieces and how many there are.
    std::string_view pieces[4];
    // Pieces past the fourth are still counted but not kept, so five or more pieces act like four.
    size_t count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string::npos)
            break;
        // On the last piece find_first_of gives npos; min turns it into the text's end.
        const size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        // A piece holds none of the four separators but may still have a vertical tab or form feed
        // at its ends; trimmed drops those, and a piece of only those is skipped.
        const std::string_view piece = trimmed(std::string_view(text).substr(start, end - start));
        pos = end;
        if (piece.empty())
            continue;
        if (count < 4)
            pieces[count] = piece;
        ++count;
    }
    if (count == 0)
        return;

    std::string_view top, right, bottom, left;
    // The CSS mapping: "4px auto" gives top and bottom 4px and an auto right and left; "1px 2px
    // 3px" gives right and left 2px.
    switch (count) {
    case 1: top = right = bottom = left = pieces[0]; break;
    case 2:
        top = bottom = pieces[0];
        right = left = pieces[1];
        break;
    case 3:
        top = pieces[0];
        right = left = pieces[1];
        bottom = pieces[2];
        break;
    default:
        top = pieces[0];
        right = pieces[1];
        bottom = pieces[2];
        left = pieces[3];
        break;
    }
    // Each side is applied on its own, with its own parent layout for an auto left or right.
    applyMarginSide(Top, top);
    applyMarginSide(Bottom, bottom);
    applyMarginSide(Right, right);
    applyMarginSide(Left, left);
}

void UIWidget::applyPaddingShorthand(const std::string& text)
{
    // The pieces come from a split on a single space; their count picks the same one-to-four
    // mapping as the margins.
    const std::vector<std::string> pieces = stdext::split(text, " ");
    int top = 0, right = 0, bottom = 0, left = 0;
    switch (pieces.size()) {
    case 1: top = right = bottom = left = parseCssPixels(pieces[0]); break;
    case 2:
        top = bottom = parseCssPixels(pieces[0]);
        right = left = parseCssPixels(pieces[1]);
        break;
    case 3:
        top = parseCssPixels(pieces[0]);
        right = left = parseCssPixels(pieces[1]);
        bottom = parseCssPixels(pieces[2]);
        break;
    case 4:
        top = parseCssPixels(pieces[0]);
        right = parseCssPixels(pieces[1]);
        bottom = parseCssPixels(pieces[2]);
        left = parseCssPixels(pieces[3]);
        break;
    default:
        // No piece, or more than four: the key changes nothing.
        return;
    }
    // All four sides go in one call, so setPaddings compares the old and new totals once per axis
    // and re-sizes a given fixed width or height to them.
    setPaddings(top, right, bottom, left);
}
