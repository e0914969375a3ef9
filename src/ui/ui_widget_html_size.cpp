// The size update of a widget built from HTML: out-of-date automatic, fit-content and percentage sizes are
// resolved against the container or measured from the content, an absolutely positioned widget is placed in
// its containing block through its margins, and the widget's own content (flex, text) is laid out.
#include <cmath>

#include "ui/html_layout_queue.h"
#include "core/clamped_cast.h"
#include "ui/layout_generation.h"
#include "ui/ui_flex_layout.h"
#include "ui/ui_widget.h"

namespace {

// A measured size closer than this to the current one is kept: re-measuring must not make sizes creep.
constexpr int MeasureTolerance = 2;

bool isAutomaticSize(CssUnit unit) { return unit == CssUnit::Auto || unit == CssUnit::FitContent; }

// A length is stale only while it needs resolving and was not resolved in the current layout
// generation, so one generation resolves it once.
bool isStaleSize(const CssLength& length) { return length.needsResolve && length.stamp != currentLayoutGeneration(); }

void markSizeResolved(CssLength& length, int size)
{
    // computed takes the size passed in, which every caller reads back from m_rect after setRect,
    // so it is the clamped size.
    length.computed = size;
    length.stamp = currentLayoutGeneration();
    length.needsResolve = false;
}

// A CSS offset in pixels: px as written, percent of `base`, other units 0.
int offsetPixels(const CssLength& offset, int base)
{
    if (offset.unit == CssUnit::Px)
        return offset.number;
    // 25% of a base of 400 gives 100; the rounded double goes through clampedCast to fit an int.
    if (offset.unit == CssUnit::Percent)
        return stdext::clampedCast<int>(std::round(offset.number / 100.0 * base));
    return 0;
}

bool isOffsetSet(const CssLength& offset) { return offset.unit != CssUnit::Auto; }

bool takesPartInFlexHeight(const UIWidgetPtr& child)
{
    // Hidden and absolutely positioned children add nothing to a flex container's measured height.
    return child && child->getDisplay() != DisplayType::None && child->getPositionKind() != PositionKind::Absolute;
}

} // namespace

bool UIWidget::takesHtmlTextBranch() const
{
    // This dereferences m_htmlNode, so callers must have checked it, as updateHtmlSize does.
    return m_htmlNode->type == HtmlNode::Text || m_htmlNode->getStyle("inherit-text") == "true";
}

bool UIWidget::isHtmlTextInWidthGivenBox() const
{
    // A text node counts as width-given unless its parent is fit-content wide; a table cell counts
    // as width-given either way.
    return m_htmlNode && m_htmlNode->type == HtmlNode::Text && m_parent &&
           (m_parent->m_width.unit != CssUnit::FitContent || m_parent->m_display == DisplayType::TableCell);
}

void UIWidget::updateHtmlSize()
{
    // Widgets without a node, out of flow or without a parent keep their size.
    if (!m_htmlNode || !m_inFlow || !m_parent)
        return;
    // The steps below may run scripts and layouts that drop the last other reference to this widget.
    const UIWidgetPtr self = asUIWidget();
    if (takesHtmlTextBranch())
        updateHtmlTextSize();
    else
        resolveHtmlSizes();
    // Placement runs after the widget's own size is resolved, since the margins it sets depend on
    // that size.
    if (m_positionKind == PositionKind::Absolute && m_parent)
        placeInContainingBlock();
    // Content layout is skipped if the steps above destroyed the widget.
    if (!isDestroyed())
        layoutHtmlContent();
}

void UIWidget::updateHtmlTextSize()
{
    const UIWidgetPtr parent = m_parent;
    setProperty(PropTextVerticalAutoResize, true);
    const bool parentFits = parent->m_width.unit == CssUnit::FitContent;
    const bool sharesLine = hasInlineFlowSiblings();
    int target = 0;
    if (parentFits) {
        setProperty(PropTextHorizontalAutoResize, true);
        target = m_naturalTextSize.width();
        const int cellInner = parent->m_rect.width() - parent->m_paddingLeft - parent->m_paddingRight;
        // In a fit-content table cell the text is capped at the cell's inner width and stops
        // resizing itself horizontally: a natural width of 180 in a cell 150 wide with paddings of
        // 5 and 5 gives 140.
        if (parent->m_display == DisplayType::TableCell && cellInner >= 0 && cellInner < target) {
            target = cellInner;
            setProperty(PropTextHorizontalAutoResize, false);
        }
    } else {
        setProperty(PropTextHorizontalAutoResize, false);
        // A width-given parent lends its full width; text that shares a line with inline siblings
        // keeps to its natural width when that is smaller.
        target = parent->m_rect.width();
        if (m_naturalTextSize.width() > 0 && sharesLine)
            target = std::min(target, m_naturalTextSize.width());
    }
    if (target != m_rect.width()) {
        setRect(Rect(m_rect.left(), m_rect.top(), target, m_rect.height()));
        // A changed width moves the rest of the line, so every child of the parent, this one
        // included, is re-queued.
        if (sharesLine) {
            for (const UIWidgetPtr& sibling : parent->getChildren())
                sibling->scheduleLayoutUpdate(PropDisplayRelayoutPending);
            // The heights of fit-content ancestors are marked for resolving again.
            if (!parentFits)
                invalidateFitContentHeights();
        }
    }
    // This runs whether or not the width changed.
    updateText();
}

int UIWidget::measureHtmlWidth()
{
    // Measured as fit-content without letting the measurement apply its own result: the tolerance decides.
    const CssLength saved = m_width;
    m_width.unit = CssUnit::FitContent;
    m_width.needsResolve = false;
    int width = 0, height = 0;
    computeFlexIntrinsicSize(width, height, -1);
    // The saved length is restored whole, so the real unit and resolve state are left as they
    // were.
    m_width = saved;
    return width;
}

int UIWidget::measureHtmlHeight()
{
    const CssLength saved = m_height;
    m_height.unit = CssUnit::FitContent;
    m_height.needsResolve = false;
    int width = 0, height = 0;
    computeFlexIntrinsicSize(width, height, -1);
    m_height = saved;
    return height;
}

void UIWidget::resolveHtmlSizes()
{
    const bool absolute = m_positionKind == PositionKind::Absolute;
    const bool parentFlex = !absolute && m_parent->isFlexContainer();
    const bool parentColumnFlex = parentFlex && isColumnDirection(m_parent->m_flexDirection);
    const bool parentRunning = m_parent->m_inFlexPass;

    // Width needs work while a running flex parent holds an automatic width that is pending, unset
    // or not positive, or when an Auto or Percent width is stale.
    const bool widthNeeds =
        (parentFlex && parentRunning && isAutomaticSize(m_width.unit) &&
         (m_width.needsResolve || m_width.computed < 0 || m_rect.width() <= 0)) ||
        (isStaleSize(m_width) && (m_width.unit == CssUnit::Auto || m_width.unit == CssUnit::Percent));
    // Height follows the same rule for a running column flex parent; outside that case, only a
    // stale Percent height counts.
    const bool heightNeeds =
        (parentColumnFlex && parentRunning && isAutomaticSize(m_height.unit) &&
         (m_height.needsResolve || m_height.computed < 0 || m_rect.height() <= 0)) ||
        (isStaleSize(m_height) && m_height.unit == CssUnit::Percent);
    if (!widthNeeds && !heightNeeds)
        return;

    // An absolute widget resolves against its containing block and, unlike a flow child, keeps
    // that block's paddings in the available size.
    const UIWidgetPtr container = absolute ? getContainingBlock() : m_parent;
    const bool containerFlex = container->isFlexContainer();
    int containerWidth = -1, containerHeight = -1;

    // The container size is read only when the container is not flex or this axis is not
    // automatic; otherwise the content is measured and the size is set directly.
    if (!containerFlex || !isAutomaticSize(m_width.unit)) {
        containerWidth = container->m_rect.width();
        if (!absolute && containerWidth >= 0)
            containerWidth -= container->m_paddingLeft + container->m_paddingRight;
    } else if (widthNeeds) {
        int target = m_paddingLeft + m_paddingRight + measureHtmlWidth();
        // For a widget that carries text, a measurement under 1 falls back to the natural text
        // width.
        if (target < 1 && !m_text.empty())
            target = m_paddingLeft + m_paddingRight + m_naturalTextSize.width();
        target = std::max(0, target);
        // Changes under the tolerance are dropped: with a width of 100, a measured 101 keeps 100,
        // while a measured 102 is applied.
        if (std::abs(target - m_rect.width()) >= MeasureTolerance)
            setRect(Rect(m_rect.left(), m_rect.top(), target, m_rect.height()));
        // The width is marked resolved even when the old size is kept, so the next pass of this
        // generation does not measure again.
        markSizeResolved(m_width, m_rect.width());
    }

    if (!containerFlex || !isColumnDirection(container->m_flexDirection) || !isAutomaticSize(m_height.unit)) {
        containerHeight = container->m_rect.height();
        if (!absolute && containerHeight >= 0)
            containerHeight -= container->m_paddingTop + container->m_paddingBottom;
    } else if (heightNeeds) {
        int target = 0;
        if (isFlexContainer()) {
            const int current = m_rect.height();
            bool padded = true;
            // A column takes the sum of its children's heights and vertical margins plus the gaps;
            // children of 20 and 30 with a row gap of 4 give 54 before padding.
            if (isColumnDirection(m_flexDirection)) {
                int counted = 0;
                for (const UIWidgetPtr& child : m_children) {
                    if (!takesPartInFlexHeight(child))
                        continue;
                    target += child->m_rect.height() + child->m_marginTop + child->m_marginBottom;
                    ++counted;
                }
                if (m_rowGap >= 1 && counted > 1)
                    target += m_rowGap * (counted - 1);
            } else if (m_flexWrap != FlexWrap::NoWrap && m_rect.width() >= 0) {
                // A wrapping row is laid out for real and its resulting height is taken as is,
                // without adding padding again.
                LayoutFlex::update(asUIWidget());
                target = std::max(0, m_rect.height());
                padded = false;
            } else {
                // A single-line row takes its tallest child, margins included.
                for (const UIWidgetPtr& child : m_children) {
                    if (!takesPartInFlexHeight(child))
                        continue;
                    target = std::max(target, child->m_rect.height() + child->m_marginTop + child->m_marginBottom);
                }
            }
            if (padded)
                target = std::max(0, target + m_paddingTop + m_paddingBottom);
            // An empty measurement keeps a positive current height.
            if (target <= 0 && current >= 1)
                target = current;
        } else {
            target = std::max(0, m_paddingTop + m_paddingBottom + measureHtmlHeight());
        }
        if (target < 1 && !m_text.empty())
            target = std::max(0, m_naturalTextSize.height() + m_paddingTop + m_paddingBottom);
        if (std::abs(target - m_rect.height()) >= MeasureTolerance)
            setRect(Rect(m_rect.left(), m_rect.top(), m_rect.width(), target));
        markSizeResolved(m_height, m_rect.height());
    }

    // -1 marks an axis that was measured rather than read from the container; resolveRelativeSizes
    // skips negative sizes.
    if (containerWidth != -1 || containerHeight != -1)
        resolveRelativeSizes(containerWidth, containerHeight);
}

void UIWidget::placeInContainingBlock()
{
    const UIWidgetPtr block = getContainingBlock();
    // The block's own size is brought up to date first, unless a flex pass is placing it.
    if (!block->m_inFlexPass)
        block->updateHtmlSize();

    const int blockWidth = std::max(0, block->m_rect.width());
    const int blockHeight = std::max(0, block->m_rect.height());
    // With no offset on an axis, placement uses this reference area, which adds the block's
    // paddings to its rectangle; with any offset, the rectangle alone bounds it.
    const int referenceWidth = std::max(0, blockWidth + block->m_paddingLeft + block->m_paddingRight);
    const int referenceHeight = std::max(0, blockHeight + block->m_paddingTop + block->m_paddingBottom);

    // The offsets become the margins below, so the margins the widget carries now are earlier offsets, not
    // CSS margins: counting them again would shrink the widget at every update.
    const auto placeAxis = [&](bool horizontal) {
        CssLength& length = horizontal ? m_width : m_height;
        const CssLength& startOffset = horizontal ? m_left : m_top;
        const CssLength& endOffset = horizontal ? m_right : m_bottom;
        const int bound = horizontal ? blockWidth : blockHeight;
        const int reference = horizontal ? referenceWidth : referenceHeight;
        const int paddingStart = horizontal ? block->m_paddingLeft : block->m_paddingTop;
        const int paddingEnd = horizontal ? block->m_paddingRight : block->m_paddingBottom;
        const int minSize = horizontal ? m_minWidth : m_minHeight;
        const int maxSize = horizontal ? m_maxWidth : m_maxHeight;
        const auto currentSize = [&] {
            const int size = horizontal ? m_rect.width() : m_rect.height();
            return size < 0 && length.computed >= 0 ? length.computed : size;
        };
        // The size asked for: the rectangle may clamp it to the widget's limits.
        int size = currentSize();
        const auto applySize = [&](int newSize) {
            size = newSize;
            if (horizontal)
                setRect(Rect(m_rect.left(), m_rect.top(), newSize, m_rect.height()));
            else
                setRect(Rect(m_rect.left(), m_rect.top(), m_rect.width(), newSize));
            markSizeResolved(length, horizontal ? m_rect.width() : m_rect.height());
        };
        const auto intrinsicSize = [&] {
            int width = 0, height = 0;
            computeFlexIntrinsicSize(width, height, -1);
            return std::max(0, horizontal ? width : height);
        };

        const bool startSet = isOffsetSet(startOffset);
        const bool endSet = isOffsetSet(endOffset);
        const int base = startSet || endSet ? bound : reference;
        int start = startSet ? offsetPixels(startOffset, base) : paddingStart;
        int end = endSet ? offsetPixels(endOffset, base) : paddingEnd;
        const bool automatic = isAutomaticSize(length.unit);
        int range = bound;
        // With both offsets set, an automatic size fills the gap, so a range of 300 with left 20
        // and right 30 gives 250; a fixed size instead moves the end.
        if (startSet && endSet) {
            if (automatic)
                applySize(std::max(0, range - end - start));
            else
                end = range - std::max(0, size) - start;
        } else if (startSet || endSet) {
            if (automatic)
                applySize(intrinsicSize());
            const int rest = range - std::max(0, size);
            if (startSet)
                end = rest - start;
            else
                start = rest - end;
        } else {
            // With no offset, the widget is placed at the block's start padding inside the
            // reference area.
            range = reference;
            if (automatic)
                applySize(intrinsicSize());
            start = paddingStart;
            end = range - std::max(0, size) - start;
        }

        // Min and max limits may change the size afterwards, and the side without an offset
        // absorbs the difference.
        if (minSize > 0 || maxSize >= 1) {
            int limited = std::max(std::max(0, size), minSize);
            if (maxSize >= 1)
                limited = std::min(limited, maxSize);
            if (limited != size) {
                applySize(limited);
                if (startSet)
                    end = range - limited - start;
                else
                    start = range - limited - end;
            }
        }
        // Sides without an offset get no margin, and negative results become 0.
        return std::pair{startSet ? std::max(0, start) : 0, endSet ? std::max(0, end) : 0};
    };

    const auto [left, right] = placeAxis(true);
    const auto [top, bottom] = placeAxis(false);
    // Each margin setter also asks the parent's layout and flex layout to update.
    setMarginLeft(left);
    setMarginRight(right);
    setMarginTop(top);
    setMarginBottom(bottom);
}

void UIWidget::layoutHtmlContent()
{
    // With neither children nor text, nothing is laid out, and both axes stop asking to be
    // resolved.
    if (m_children.empty() && m_text.empty()) {
        m_width.needsResolve = false;
        m_height.needsResolve = false;
        return;
    }
    const bool flex = isFlexContainer();
    const bool widthStale = m_width.unit == CssUnit::FitContent && isStaleSize(m_width);
    const bool heightStale = m_height.unit == CssUnit::FitContent && isStaleSize(m_height);
    if ((widthStale || heightStale) && !flex) {
        int width = 0, height = 0;
        computeFlexIntrinsicSize(width, height, -1);
    }
    // A flex container lays out its children itself and clears both requests; the table and text
    // steps below are not reached.
    if (flex) {
        LayoutFlex::update(asUIWidget());
        m_width.needsResolve = false;
        m_height.needsResolve = false;
        return;
    }
    if (const HtmlTableLayout& tableLayout = htmlTableLayout()) {
        // A table lays itself out with true; an inner part lays out its enclosing table with
        // false.
        if (m_display == DisplayType::Table) {
            tableLayout(asUIWidget(), true);
        } else if (isTableInnerDisplay(m_display)) {
            if (const UIWidgetPtr table = getEnclosingTable())
                tableLayout(table, false);
        }
    }
    // Text is refreshed unless the layout above destroyed the widget.
    if (!m_text.empty() && !isDestroyed())
        updateText();
}

void UIWidget::setResolvedHtmlSize(bool isWidth, int size)
{
    // The size goes through setRect, so the recorded size is the one after size limits.
    if (isWidth) {
        setRect(Rect(m_rect.left(), m_rect.top(), size, m_rect.height()));
        markSizeResolved(m_width, m_rect.width());
    } else {
        setRect(Rect(m_rect.left(), m_rect.top(), m_rect.width(), size));
        markSizeResolved(m_height, m_rect.height());
    }
}

void UIWidget::resolveRelativeSizes(int containerWidth, int containerHeight)
{
    // A non-absolute child of a flex container never takes the container width for an Auto width.
    const bool inFlex = m_parent && m_parent->isFlexContainer() && m_positionKind != PositionKind::Absolute;
    bool applied = false;
    if (containerWidth >= 0) {
        int width = -1;
        // A stale Percent width resolves against the container: 50% of 300 gives 150.
        if (isStaleSize(m_width) && m_width.unit == CssUnit::Percent)
            width = stdext::clampedCast<int>(std::round(m_width.number / 100.0 * containerWidth));
        else if (!inFlex && m_width.unit == CssUnit::Auto && (isFullWidthDisplay(m_display) || isStaleSize(m_width)))
            width = containerWidth;
        if (width >= 0) {
            setRect(Rect(m_rect.left(), m_rect.top(), width, m_rect.height()));
            markSizeResolved(m_width, m_rect.width());
            applied = true;
        }
    }
    if (containerHeight >= 0 && isStaleSize(m_height) && m_height.unit == CssUnit::Percent) {
        const int height = stdext::clampedCast<int>(std::round(m_height.number / 100.0 * containerHeight));
        setRect(Rect(m_rect.left(), m_rect.top(), m_rect.width(), height));
        markSizeResolved(m_height, m_rect.height());
        applied = true;
    }
    // Children are visited only when a size changed here, and never below a flex container.
    if (!applied || isFlexContainer())
        return;
    // Children resolve against this widget's inner size, kept at 0 or more.
    const int innerWidth = std::max(0, m_rect.width() - m_paddingLeft - m_paddingRight);
    const int innerHeight = std::max(0, m_rect.height() - m_paddingTop - m_paddingBottom);
    for (const UIWidgetPtr& child : getChildren()) {
        // Only children with Auto or Percent widths or Percent heights are revisited, each with
        // the same inner size.
        const bool relative = child->m_width.unit == CssUnit::Auto || child->m_width.unit == CssUnit::Percent ||
                              child->m_height.unit == CssUnit::Percent;
        if (relative)
            child->resolveRelativeSizes(innerWidth, innerHeight);
    }
}
