// The flex values of a widget, their style keys and the "flex" shorthand, and the content measurement.
#include <charconv>
#include <cmath>

#include "core/string_utils.h"
#include "ui/layout_generation.h"
#include "ui/ui_flex_layout.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// Floats closer than this count as the same value, so re-applying a style relays nothing out.
constexpr float FlexValueEpsilon = 1e-6f;

// Setters use this tolerance test to skip a relayout when a re-applied style yields almost the
// same value.
bool differs(float a, float b) { return std::fabs(a - b) >= FlexValueEpsilon; }

// Two bases differ when their kinds differ, or when their values differ by at least the tolerance.
bool differs(const FlexBasis& a, const FlexBasis& b) { return a.kind != b.kind || differs(a.value, b.value); }

// A number only when the whole text is one.
bool readWholeFloat(const std::string& text, float& out)
{
    // out is left untouched unless the whole text is a number.
    bool whole = false;
    const float value = readLeadingFloat(text, &whole);
    if (whole)
        out = value;
    return whole;
}

// Base-10 std::from_chars must consume the entire text: "3" passes, while "3px", "", "+3" and any
// value that overflows int32_t return false and leave out unchanged.
bool readWholeInt(const std::string& text, int32_t& out)
{
    const char* end = text.data() + text.size();
    int32_t value = 0;
    const std::from_chars_result result = std::from_chars(text.data(), end, value, 10);
    if (result.ec != std::errc() || result.ptr == text.data() || result.ptr != end)
        return false;
    out = value;
    return true;
}

// "flex-grow" and "flex-shrink": the text when all of it is a number, else the node's float cast.
float readFlexFactor(const VTMLNodePtr& key)
{
    // Whole-number text such as "2.5" is read directly; anything else falls back to the node's
    // float cast.
    float value = 0.0f;
    if (!readWholeFloat(key->valueAs<std::string>(), value))
        value = key->valueAs<float>();
    return value;
}

// Only Auto, FitContent and Percent lengths can go stale. Fixed lengths are never out of date, and
// a relative one is stale whenever its stamp differs from the current layout generation.
bool isOutOfDate(const CssLength& length)
{
    const bool relative =
        length.unit == CssUnit::Auto || length.unit == CssUnit::FitContent || length.unit == CssUnit::Percent;
    return relative && length.stamp != currentLayoutGeneration();
}

// Records the size together with the current generation and clears needsResolve, so the length is
// not measured again until the generation changes or invalidateAutoSizes resets it.
void markResolved(CssLength& length, int size)
{
    length.computed = size;
    length.stamp = currentLayoutGeneration();
    length.needsResolve = false;
}

} // namespace

// Does nothing when the display is unchanged. Switching to None hides the widget, leaving None
// shows it, and a change between two other displays leaves visibility as it is. The parent is told
// that its flow changed, then this widget's layout and table layout are requested.
void UIWidget::setDisplay(DisplayType display)
{
    if (display == m_display)
        return;
    const DisplayType previous = std::exchange(m_display, display);
    if (m_parent)
        m_parent->noteChildrenFlowChange();
    if (display == DisplayType::None)
        setVisible(false);
    else if (previous == DisplayType::None)
        setVisible(true);
    scheduleLayoutUpdate(PropDisplayRelayoutPending);
    requestTableLayout();
    // A part that leaves its table changes the table's grid too.
    if (isTableInnerDisplay(previous) && !isTableInnerDisplay(display)) {
        if (const UIWidgetPtr table = getEnclosingTable())
            table->scheduleLayoutUpdate(PropSizeUpdatePending);
    }
}

void UIWidget::setPositionKind(PositionKind kind)
{
    // There is no equality check, so each call notifies the parent and refreshes the flow
    // ancestors even when the kind is unchanged.
    m_positionKind = kind;
    if (m_parent)
        m_parent->noteChildrenFlowChange();
    // Becoming Absolute calls reapplyDimension with true and then with false.
    if (kind == PositionKind::Absolute) {
        reapplyDimension(true);
        reapplyDimension(false);
    }
    refreshFlowAncestors(false);
}

// The container setters below relayout this widget itself and skip the relayout when the value is
// unchanged.
void UIWidget::setFlexDirection(FlexDirection direction)
{
    if (direction == m_flexDirection)
        return;
    m_flexDirection = direction;
    updateLayout();
}

void UIWidget::setFlexWrap(FlexWrap wrap)
{
    if (wrap == m_flexWrap)
        return;
    m_flexWrap = wrap;
    updateLayout();
}

void UIWidget::setJustifyContent(JustifyContent justify)
{
    if (justify == m_justifyContent)
        return;
    m_justifyContent = justify;
    updateLayout();
}

void UIWidget::setAlignItems(AlignItems align)
{
    if (align == m_alignItems)
        return;
    m_alignItems = align;
    updateLayout();
}

void UIWidget::setAlignContent(AlignContent align)
{
    if (align == m_alignContent)
        return;
    m_alignContent = align;
    updateLayout();
}

void UIWidget::setGaps(int32_t rowGap, int32_t columnGap)
{
    // Negative gaps clamp to 0 before the comparison, so setting -5 when the gap is already 0
    // changes nothing.
    rowGap = std::max(rowGap, 0);
    columnGap = std::max(columnGap, 0);
    if (rowGap == m_rowGap && columnGap == m_columnGap)
        return;
    m_rowGap = rowGap;
    m_columnGap = columnGap;
    updateLayout();
}

// The per-item values (order, grow, shrink, basis, align-self) relayout the parent, which places
// this widget among its siblings.
void UIWidget::setOrder(int32_t order)
{
    if (order == m_order)
        return;
    m_order = order;
    updateParentLayout();
}

void UIWidget::setFlexGrow(float grow)
{
    // Negative factors clamp to 0, and the comparison uses the tolerance.
    grow = std::max(grow, 0.0f);
    if (!differs(grow, m_flexGrow))
        return;
    m_flexGrow = grow;
    updateParentLayout();
}

void UIWidget::setFlexShrink(float shrink)
{
    shrink = std::max(shrink, 0.0f);
    if (!differs(shrink, m_flexShrink))
        return;
    m_flexShrink = shrink;
    updateParentLayout();
}

void UIWidget::setFlexBasis(const FlexBasis& basis)
{
    if (!differs(basis, m_flexBasis))
        return;
    m_flexBasis = basis;
    updateParentLayout();
}

void UIWidget::setAlignSelf(AlignSelf align)
{
    if (align == m_alignSelf)
        return;
    m_alignSelf = align;
    updateParentLayout();
}

// Splits on spaces only. "auto" gives 1 1 and "none" gives 0 0, both with a default-constructed
// basis. Otherwise, "2" gives grow 2, shrink 1 and basis 0 pixels, and "1 1 100px" gives grow 1,
// shrink 1 and parseFlexBasis("100px"). Empty text leaves all three values unchanged.
void UIWidget::setFlexShorthand(std::string_view text)
{
    std::vector<std::string> pieces = stdext::split(text, " ");
    for (std::string& piece : pieces)
        stdext::trim(piece);
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    if (pieces.empty())
        return;

    // These defaults hold for any value the reading below does not replace; shrink stays 1 when
    // only one number is given.
    float grow = 0.0f, shrink = 1.0f;
    FlexBasis basis;
    // The keywords are lower-cased only when there is a single piece, so "AUTO" matches but "AUTO
    // 1" does not.
    std::string single = pieces.size() == 1 ? pieces[0] : std::string();
    stdext::tolower(single);
    if (single == "auto") {
        grow = shrink = 1.0f;
    } else if (single == "none") {
        grow = shrink = 0.0f;
    } else {
        // A piece that is only partly a number ("10px") gives its number and is read again as the next value.
        size_t i = 0;
        bool whole = false;
        grow = readLeadingFloat(pieces[i], &whole);
        if (whole)
            ++i;
        if (i < pieces.size()) {
            shrink = readLeadingFloat(pieces[i], &whole);
            if (whole)
                ++i;
        }
        // When no piece is left for the basis, it becomes 0 pixels rather than the
        // default-constructed one.
        basis = i < pieces.size() ? parseFlexBasis(pieces[i]) : FlexBasis{FlexBasis::Pixels, 0.0f};
    }
    // Each setter checks for a change itself, so one shorthand can trigger up to three parent
    // relayouts.
    setFlexGrow(grow);
    setFlexShrink(shrink);
    setFlexBasis(basis);
}

void UIWidget::addFlexStyleKeys(StyleKeyTable& table)
{
    constexpr StyleKeyPass Base = StyleKeyPass::Base;
    table.add("flex-direction", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexDirection(parseFlexDirection(key->valueAs<std::string>()));
    });
    table.add("flex-wrap", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexWrap(parseFlexWrap(key->valueAs<std::string>()));
    });
    // Pieces may come in any order. Direction and wrap words are applied as soon as they are seen,
    // and any other word is ignored.
    table.add("flex-flow", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        for (std::string piece : stdext::split(key->valueAs<std::string>(), " \t\r\n")) {
            stdext::trim(piece);
            stdext::tolower(piece);
            if (piece == "row" || piece == "row-reverse" || piece == "column" || piece == "column-reverse")
                w.setFlexDirection(parseFlexDirection(piece));
            else if (piece == "wrap" || piece == "nowrap" || piece == "wrap-reverse")
                w.setFlexWrap(parseFlexWrap(piece));
        }
    });
    table.add("justify-content", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setJustifyContent(parseJustifyContent(key->valueAs<std::string>()));
    });
    table.add("align-items", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setAlignItems(parseAlignItems(key->valueAs<std::string>()));
    });
    table.add("align-content", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setAlignContent(parseAlignContent(key->valueAs<std::string>()));
    });
    // "gap" sets both gaps; "row-gap" and "column-gap" pass the member's current value for the
    // other axis so it is kept.
    table.add("gap", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        const int32_t gap = parseGapLength(key->valueAs<std::string>());
        w.setGaps(gap, gap);
    });
    table.add("row-gap", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setGaps(parseGapLength(key->valueAs<std::string>()), w.m_columnGap);
    });
    table.add("column-gap", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setGaps(w.m_rowGap, parseGapLength(key->valueAs<std::string>()));
    });
    table.add("flex", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexShorthand(key->valueAs<std::string>());
    });
    table.add("flex-grow", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexGrow(readFlexFactor(key));
    });
    table.add("flex-shrink", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexShrink(readFlexFactor(key));
    });
    table.add("flex-basis", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setFlexBasis(parseFlexBasis(key->valueAs<std::string>()));
    });
    // Whole-integer text is read first; anything else falls back to the node's int cast.
    table.add("order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        int32_t value = 0;
        if (!readWholeInt(key->valueAs<std::string>(), value))
            value = key->valueAs<int>();
        w.setOrder(value);
    });
    table.add("align-self", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setAlignSelf(parseAlignSelf(key->valueAs<std::string>()));
    });
}

// Recursively marks the Auto, FitContent and Percent widths and heights of every descendant that
// is not destroyed as needing resolution, and zeroes their stamps. A child with display None is
// skipped together with its whole subtree.
void UIWidget::invalidateAutoSizes()
{
    for (const UIWidgetPtr& child : m_children) {
        if (child->isDestroyed() || child->m_display == DisplayType::None)
            continue;
        for (CssLength* length : {&child->m_width, &child->m_height}) {
            if (length->unit == CssUnit::Auto || length->unit == CssUnit::FitContent || length->unit == CssUnit::Percent) {
                length->needsResolve = true;
                length->stamp = 0;
            }
        }
        if (child->hasChildren())
            child->invalidateAutoSizes();
    }
}

// Measures this widget's in-flow content. maxWidth is raised to the widest line and the content
// height is added to height, so callers pass running totals. If this widget's own width or height
// needs resolution and is stale, its rect is then resized to padding plus content and stamped.
void UIWidget::computeFlexIntrinsicSize(int& maxWidth, int& height, int available)
{
    const bool flex = isFlexContainer();
    const bool rowContainer = flex && !isColumnDirection(m_flexDirection);
    const bool columnContainer = flex && isColumnDirection(m_flexDirection);
    // The gap applies only along the main axis: the column gap between row items, the row gap
    // between column items, and none outside flex.
    const int gap = rowContainer ? std::max(0, m_columnGap) : columnContainer ? std::max(0, m_rowGap) : 0;
    // A negative available means "use my own": FitContent gets 0, which turns off wrapping below;
    // any other width gets this widget's width minus its horizontal padding.
    if (available < 0)
        available = m_width.unit == CssUnit::FitContent ? 0 : std::max(0, m_rect.width() - m_paddingLeft - m_paddingRight);

    int widest = 0, total = 0, lineWidth = 0, lineHeight = 0, count = 0;
    // Commits the open line by widening widest and adding the line height to total; a line with no
    // positive width or height adds nothing.
    const auto closeLine = [&] {
        if (lineWidth <= 0 && lineHeight <= 0)
            return;
        widest = std::max(widest, lineWidth);
        total += lineHeight;
        lineWidth = lineHeight = 0;
    };

    for (const UIWidgetPtr& child : getChildren()) {
        if (child->m_positionKind == PositionKind::Absolute)
            continue;
        UIWidget& c = *child;
        const int cw = c.m_rect.width();
        const int ch = c.m_rect.height();
        // A size counts as known when the rect already has a positive extent or a resolved value
        // of 0 or more exists.
        const bool widthKnown = cw > 0 || c.m_width.computed >= 0;
        const bool heightKnown = ch > 0 || c.m_height.computed >= 0;
        // Relies on the displays from Inline to TableCaption being contiguous in the enum;
        // children in that range are always measured.
        const bool inlineToCaption = c.m_display >= DisplayType::Inline && c.m_display <= DisplayType::TableCaption;
        const bool mustMeasure = !widthKnown || !heightKnown || (isOutOfDate(c.m_width) && c.m_width.needsResolve) ||
                                 (isOutOfDate(c.m_height) && c.m_height.needsResolve) || inlineToCaption;

        int mw = 0, mh = 0;
        if (mustMeasure) {
            if (c.hasChildren()) {
                // Width is switched to FitContent only for the recursive call and restored
                // afterwards. A block-level Auto child that already has a width wraps at its inner
                // width; other children get -1, which the FitContent unit turns into 0, meaning no
                // wrapping.
                const CssLength saved = c.m_width;
                const int availableToChild =
                    c.m_width.unit == CssUnit::Auto && isBlockLevel(c.m_display) && c.m_rect.width() > 0
                        ? std::max(0, c.m_rect.width() - c.m_paddingLeft - c.m_paddingRight)
                        : -1;
                c.m_width.unit = CssUnit::FitContent;
                c.computeFlexIntrinsicSize(mw, mh, availableToChild);
                c.m_width = saved;
                // A flex container is laid out here unless it is already inside a flex pass, which
                // avoids re-entering its layout.
                if (c.isFlexContainer() && !c.m_inFlexPass)
                    LayoutFlex::update(child);
                // The measured size is never smaller than the child's current rect.
                mh = std::max(mh, c.m_rect.height());
                mw = std::max(mw, c.m_rect.width());
            } else if (!c.m_text.empty()) {
                // An HTML text not laid out since it was set has only its natural size yet.
                const Size& size = c.m_textSize.width() >= 0 ? c.m_textSize : c.m_naturalTextSize;
                mw = size.width();
                mh = size.height();
            }
        }

        // With current 0 and resolved -1, measured 40 is used; current 30 with measured 40 gives
        // 40; current 30 with measured 0 stays 30.
        const auto used = [](int current, int resolved, int measured) {
            if (current <= 0)
                return resolved >= 0 ? resolved : measured;
            return measured > 0 ? std::max(current, measured) : current;
        };
        const int outerWidth = std::max(0, c.m_marginLeft + c.m_marginRight + used(cw, c.m_width.computed, mw));
        const int outerHeight = std::max(0, c.m_marginTop + c.m_marginBottom + used(ch, c.m_height.computed, mh));

        // Items of a column flex container and block-level children outside flex stack vertically;
        // all other children share a line.
        const bool breaksLine = columnContainer || (!flex && isBlockLevel(c.m_display));
        if (breaksLine) {
            closeLine();
            // The gap goes only between items, never before the first in-flow child.
            if (columnContainer && count > 0)
                total += gap;
            widest = std::max(widest, outerWidth);
            total += outerHeight;
        } else {
            // Only non-flex flow wraps, and only with a positive width: with available 100, an
            // open line of 60 and a child of 50, the line closes and the child starts a new one.
            // Flex rows never wrap here.
            if (!flex && lineWidth > 0 && available > 0 && lineWidth + outerWidth > available)
                closeLine();
            if (rowContainer && count > 0)
                lineWidth += gap;
            lineWidth += outerWidth;
            lineHeight = std::max(lineHeight, outerHeight);
        }
        ++count;
    }
    closeLine();
    // The width is combined by maximum and the height by addition.
    maxWidth = std::max(maxWidth, widest);
    height += total;

    // setRect runs before markResolved, so the stored computed value is the width the rect
    // actually took.
    if (m_width.needsResolve && isOutOfDate(m_width)) {
        const int width = std::max(0, m_paddingLeft + m_paddingRight + widest);
        setRect(Rect(m_rect.left(), m_rect.top(), width, m_rect.height()));
        markResolved(m_width, m_rect.width());
    }
    if (m_height.needsResolve && isOutOfDate(m_height)) {
        const int newHeight = std::max(0, m_paddingTop + m_paddingBottom + total);
        setRect(Rect(m_rect.left(), m_rect.top(), m_rect.width(), newHeight));
        markResolved(m_height, m_rect.height());
    }
}
