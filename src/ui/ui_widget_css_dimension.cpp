// The width and height a style or a script writes as a CSS length: fixed lengths size the widget at once
// (an HTML widget's paddings added, as CSS content boxes), the others are left for the HTML size update.
#include <algorithm>

#include "core/string_utils.h"
#include "ui/css_length.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

namespace {

// px and em, and any unit past percent, size the widget at once.
bool isFixedCssUnit(CssUnit unit)
{
    return unit == CssUnit::Px || unit == CssUnit::Em ||
           static_cast<uint8_t>(unit) > static_cast<uint8_t>(CssUnit::Percent);
}

} // namespace

void UIWidget::applyCssDimension(bool isWidth, std::string_view length)
{
    std::string text(length);
    stdext::trim(text);
    stdext::tolower(text);
    const ParsedCssLength parsed = parseCssDimension(text);
    setDimensionUnit(isWidth, parsed.unit, parsed.number);
    // The node keeps the size the widget was given, over the sheets' value; a presentational hint defers to it.
    if (m_htmlNode)
        m_htmlNode->sheetStyles["styles"].insert_or_assign(isWidth ? "width" : "height",
                                                           HtmlStyleValue{std::move(text), {}, false, false});
}

void UIWidget::setDimensionUnit(bool isWidth, CssUnit unit, int32_t number)
{
    if (m_positionKind == PositionKind::Absolute && unit == CssUnit::Auto)
        unit = CssUnit::FitContent;
    const bool fixed = isFixedCssUnit(unit);
    bool pending = false;
    if (unit == CssUnit::Auto) {
        if (isWidth && isFullWidthDisplay(m_display))
            pending = m_parent != nullptr;
        else
            unit = CssUnit::FitContent;
    }
    if (unit == CssUnit::FitContent)
        pending = true;
    else if (unit == CssUnit::Percent)
        pending = m_display != DisplayType::Inline;

    int32_t value = number;
    if (fixed) {
        if (m_htmlNode)
            value = clampCssPixels(int64_t{number} + axisPaddings(isWidth));
        if (isWidth)
            setRect(ui::saturatedRect(m_rect.left(), m_rect.top(), value, m_rect.height()));
        else
            setRect(ui::saturatedRect(m_rect.left(), m_rect.top(), m_rect.width(), value));
    }

    CssLength& dimension = isWidth ? m_width : m_height;
    dimension.unit = unit;
    dimension.number = value;
    dimension.computed = fixed ? number : -1;
    dimension.stamp = 0;
    dimension.needsResolve = pending;

    if (!m_htmlNode)
        return;
    // A flex container lays its items out again for a new fixed size too.
    if (pending || (fixed && isFlexContainer()))
        scheduleLayoutUpdate(PropSizeUpdatePending);
    refreshFlowAncestors(true);
}

int32_t UIWidget::axisPaddings(bool isWidth) const
{
    return clampCssPixels(isWidth ? int64_t{m_paddingLeft} + m_paddingRight : int64_t{m_paddingTop} + m_paddingBottom);
}

void UIWidget::reapplyDimension(bool isWidth)
{
    const CssLength& dimension = isWidth ? m_width : m_height;
    // A fixed record of an HTML widget holds its paddings: applying that value again would add them twice. A
    // record never given (px 0) holds none; it gives a content size of 0.
    const int32_t number = m_htmlNode && isFixedCssUnit(dimension.unit)
                               ? std::max(0, clampCssPixels(int64_t{dimension.number} - axisPaddings(isWidth)))
                               : dimension.number;
    setDimensionUnit(isWidth, dimension.unit, number);
}

void UIWidget::setPaddings(int top, int right, int bottom, int left)
{
    const int32_t horizontal = axisPaddings(true);
    const int32_t vertical = axisPaddings(false);
    const int32_t width = clampCssPixels(int64_t{m_width.number} - horizontal);
    const int32_t height = clampCssPixels(int64_t{m_height.number} - vertical);
    const bool changed = top != m_paddingTop || right != m_paddingRight || bottom != m_paddingBottom ||
        left != m_paddingLeft;
    m_paddingTop = top;
    m_paddingRight = right;
    m_paddingBottom = bottom;
    m_paddingLeft = left;
    // The padding rectangle clips the children and holds what some widgets draw.
    if (changed)
        markForRepaint();
    // Styles apply in property order, so "height" comes before "padding": a fixed size that was given follows
    // the new paddings, or the box would depend on that order. A record never given keeps its -1.
    if (m_htmlNode && isFixedCssUnit(m_width.unit) && m_width.computed >= 0 && axisPaddings(true) != horizontal)
        setDimensionUnit(true, m_width.unit, width);
    if (m_htmlNode && isFixedCssUnit(m_height.unit) && m_height.computed >= 0 && axisPaddings(false) != vertical)
        setDimensionUnit(false, m_height.unit, height);
    updateLayout();
}
