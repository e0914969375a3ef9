// The CSS-like keys of the base style pass: sizes, size limits, margins and paddings.
#include <algorithm>
#include <climits>

#include "core/string_utils.h"
#include "ui/ui_widget.h"

namespace {

enum Side
{
    Top,
    Right,
    Bottom,
    Left
};

int roundedValue(std::string_view text)
{
    const int64_t value = stdext::parseRoundedInt(text);
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int roundedValue(const VTMLNodePtr& key) { return roundedValue(key->valueAs<std::string>()); }

bool isAuto(std::string text)
{
    stdext::trim(text);
    stdext::tolower(text);
    return text == "auto";
}

} // namespace

bool UIWidget::applyCssKey(const VTMLNodePtr& key)
{
    const std::string_view tag = key->tag();
    if (tag == "width")
        applyCssDimension(true, key->valueAs<std::string>());
    else if (tag == "height")
        applyCssDimension(false, key->valueAs<std::string>());
    else if (tag == "min-width")
        setMinWidth(roundedValue(key));
    else if (tag == "max-width")
        setMaxWidth(roundedValue(key));
    else if (tag == "min-height")
        setMinHeight(roundedValue(key));
    else if (tag == "max-height")
        setMaxHeight(roundedValue(key));
    else if (tag == "margin-top")
        applyMarginSide(Top, key->valueAs<std::string>());
    else if (tag == "margin-right")
        applyMarginSide(Right, key->valueAs<std::string>());
    else if (tag == "margin-bottom")
        applyMarginSide(Bottom, key->valueAs<std::string>());
    else if (tag == "margin-left")
        applyMarginSide(Left, key->valueAs<std::string>());
    else if (tag == "margin")
        applyMarginShorthand(key->valueAs<std::string>());
    else if (tag == "padding-top")
        setPaddingTop(roundedValue(key));
    else if (tag == "padding-right")
        setPaddingRight(roundedValue(key));
    else if (tag == "padding-bottom")
        setPaddingBottom(roundedValue(key));
    else if (tag == "padding-left")
        setPaddingLeft(roundedValue(key));
    else if (tag == "padding")
        applyPaddingShorthand(key->valueAs<std::string>());
    else
        return applyFlexKey(key) || applyFlowKey(key);
    return true;
}

void UIWidget::applyMarginSide(int side, const std::string& text)
{
    if (!isAuto(text)) {
        const int value = roundedValue(text);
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
    std::vector<std::string> pieces = stdext::split(text, " \t\r\n");
    for (std::string& piece : pieces)
        stdext::trim(piece);
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    if (pieces.empty())
        return;

    std::string top, right, bottom, left;
    switch (pieces.size()) {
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
    applyMarginSide(Top, top);
    applyMarginSide(Bottom, bottom);
    applyMarginSide(Right, right);
    applyMarginSide(Left, left);
}

void UIWidget::applyPaddingShorthand(const std::string& text)
{
    const std::vector<std::string> pieces = stdext::split(text, " ");
    int top = 0, right = 0, bottom = 0, left = 0;
    switch (pieces.size()) {
    case 1: top = right = bottom = left = roundedValue(pieces[0]); break;
    case 2:
        top = bottom = roundedValue(pieces[0]);
        right = left = roundedValue(pieces[1]);
        break;
    case 3:
        top = roundedValue(pieces[0]);
        right = left = roundedValue(pieces[1]);
        bottom = roundedValue(pieces[2]);
        break;
    case 4:
        top = roundedValue(pieces[0]);
        right = roundedValue(pieces[1]);
        bottom = roundedValue(pieces[2]);
        left = roundedValue(pieces[3]);
        break;
    default:
        // No piece, or more than four: the key changes nothing.
        return;
    }
    m_paddingTop = top;
    m_paddingRight = right;
    m_paddingBottom = bottom;
    m_paddingLeft = left;
    updateLayout();
}
