/*
 * Derives, for one HTML-built widget at a time, the anchors that tie its edges to its parent or to
 * a preceding sibling, and leaves the actual placing to the parent's anchor layout. layOutFlow
 * clears the widget's anchors and then takes one branch: placement alignment, table cell, absolute
 * offsets or the general flow. The general flow reads a FlowContext that collectFlowContext builds
 * by walking the siblings before the widget. Line wrapping compares outer widths with the parent's
 * inner width, and startsNewLine replays that walk to find the tallest item of the line before. An
 * optional FlowCursor carries the walk from one sibling to the next, so consecutive calls on one
 * parent's children resume the walk instead of starting over.
 */
#include "html/widgets/html_flow_layout.h"

#include <algorithm>

#include "ui/ui_anchor_layout.h"
#include "ui/ui_widget.h"

namespace {

using Fw::AnchorBottom;
using Fw::AnchorHorizontalCenter;
using Fw::AnchorLeft;
using Fw::AnchorRight;
using Fw::AnchorTop;
using Fw::AnchorVerticalCenter;

// Target id used by the hookParent helpers to tie an edge to the parent rather than to a sibling
// id.
constexpr std::string_view ParentHook = "parent";
constexpr std::string_view NextHook = "next";

// Maps the widget's float value: 1 and 3 give Left, 2 and 4 give Right, and any other value gives
// None.
FlowFloatSide floatSideOf(const UIWidget& widget)
{
    switch (widget.getFloat()) {
    case 1:
    case 3: return FlowFloatSide::Left;
    case 2:
    case 4: return FlowFloatSide::Right;
    default: return FlowFloatSide::None;
    }
}

// Only displayed, in-flow, non-absolute siblings take part in the walks, so a hidden or absolute
// widget never becomes a previous item or adds to a line.
bool isInFlowSibling(const UIWidget& widget)
{
    return widget.getDisplay() != DisplayType::None && widget.isInFlow() &&
           widget.getPositionKind() != PositionKind::Absolute;
}

bool isInlineLevel(const UIWidget& widget) { return isInlineLevelDisplay(widget.getDisplay()); }

bool isTablePartDisplay(DisplayType display)
{
    // Every DisplayType from Table to TableCaption inclusive counts as a table part, so the enum's
    // order decides membership.
    return display >= DisplayType::Table && display <= DisplayType::TableCaption;
}

// Outer width used to fill lines: width plus horizontal padding and margins. For example, width
// 80, padding 5 and 5, and margins 2 and 2 give 94.
int lineOuterWidth(const UIWidget& w)
{
    return w.getWidth() + w.getPaddingLeft() + w.getPaddingRight() + w.getMarginLeft() + w.getMarginRight();
}

int innerWidth(const UIWidget& parent)
{
    // Clamped at 0; the callers read 0 as no known width, and then nothing ever wraps.
    return std::max(0, parent.getWidth() - parent.getPaddingLeft() - parent.getPaddingRight());
}

bool isOffsetSet(const UIWidget& widget, std::string_view side)
{
    // An offset counts as set when its unit is anything other than Auto.
    return widget.getPositionOffset(side).unit != CssUnit::Auto;
}

void hook(const UIWidgetPtr& widget, Fw::AnchorEdge edge, const UIWidgetPtr& target, Fw::AnchorEdge targetEdge)
{
    widget->addAnchor(edge, target->getId(), targetEdge);
}

void hookParent(const UIWidgetPtr& widget, Fw::AnchorEdge edge, Fw::AnchorEdge parentEdge)
{
    widget->addAnchor(edge, ParentHook, parentEdge);
}

void hookParent(const UIWidgetPtr& widget, Fw::AnchorEdge edge) { hookParent(widget, edge, edge); }

// Empties the widget's anchor group in its anchored layout, so the anchors derived next replace
// the old ones instead of adding to them. A destroyed widget is left alone.
void clearHtmlAnchors(const UIWidgetPtr& widget)
{
    if (widget->isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = widget->getAnchoredLayout()) {
        if (const UIAnchorGroupPtr group = layout->getAnchorGroup(widget))
            group->anchors.clear();
    }
}

// Each placement gives two parent anchors on matching edges; for example, AlignTopRight ties right
// to right and top to top. A placement not listed adds no anchors.
void anchorByPlacement(const UIWidgetPtr& widget)
{
    struct Pair
    {
        Fw::AnchorEdge first, second;
    };
    Pair pair{};
    switch (widget->getPlacement()) {
    case Fw::AlignTopLeft: pair = {AnchorLeft, AnchorTop}; break;
    case Fw::AlignTopRight: pair = {AnchorRight, AnchorTop}; break;
    case Fw::AlignBottomLeft: pair = {AnchorLeft, AnchorBottom}; break;
    case Fw::AlignBottomRight: pair = {AnchorRight, AnchorBottom}; break;
    case Fw::AlignTopCenter: pair = {AnchorTop, AnchorHorizontalCenter}; break;
    case Fw::AlignBottomCenter: pair = {AnchorBottom, AnchorHorizontalCenter}; break;
    case Fw::AlignLeftCenter: pair = {AnchorLeft, AnchorVerticalCenter}; break;
    case Fw::AlignRightCenter: pair = {AnchorRight, AnchorVerticalCenter}; break;
    case Fw::AlignCenter: pair = {AnchorVerticalCenter, AnchorHorizontalCenter}; break;
    default: return;
    }
    hookParent(widget, pair.first);
    hookParent(widget, pair.second);
}

void anchorAbsolute(const UIWidgetPtr& widget)
{
    const bool left = isOffsetSet(*widget, "left");
    const bool right = isOffsetSet(*widget, "right");
    const bool top = isOffsetSet(*widget, "top");
    const bool bottom = isOffsetSet(*widget, "bottom");
    // Left is anchored unless only right is set, and right is anchored whenever it is set. So both
    // set stretches the widget between the parent's edges, and neither set falls back to left. Top
    // and bottom follow the same rule.
    if (!right || left)
        hookParent(widget, AnchorLeft);
    if (right)
        hookParent(widget, AnchorRight);
    if (!bottom || top)
        hookParent(widget, AnchorTop);
    if (bottom)
        hookParent(widget, AnchorBottom);
}

// A later in-flow sibling that does not float.
bool hasInFlowFollower(const UIWidgetPtr& widget, const UIWidgetPtr& parent)
{
    bool after = false;
    for (const UIWidgetPtr& sibling : parent->getChildren()) {
        if (sibling == widget) {
            after = true;
            continue;
        }
        // Siblings before the widget are passed over, and floating siblings after it do not count.
        if (after && isInFlowSibling(*sibling) && floatSideOf(*sibling) == FlowFloatSide::None)
            return true;
    }
    return false;
}

void anchorInTableCell(const UIWidgetPtr& widget, const UIWidgetPtr& parent, FlowCursor* cursor)
{
    const std::string horizontal = getTableInheritedStyle(widget, "text-align");
    // A centre value sets both centre flags, right gives AlignRight, and any other value, empty
    // included, gives AlignLeft.
    const uint32_t alignment = horizontal == "center" ? Fw::AlignHorizontalCenter + Fw::AlignVerticalCenter
                               : horizontal == "right" ? Fw::AlignRight
                                                       : Fw::AlignLeft;
    const std::string vertical = getTableInheritedStyle(widget, "vertical-align");
    const FlowContext context = collectFlowContext(widget, FlowFloatSide::None, cursor);
    const UIWidgetPtr& previous = context.lastInFlow;
    // Two inline items share a line unless startsNewLine reports a wrap. A wrapping item is
    // aligned in the parent horizontally and placed under the previous line's tallest item;
    // otherwise it sits right of the previous item, centred on it vertically.
    if (previous && isInlineLevel(*widget) && isInlineLevel(*previous)) {
        if (const FlowWrap wrap = startsNewLine(widget); wrap.wraps) {
            widget->anchorToParent(alignment);
            hook(widget, AnchorTop, wrap.tallestBefore, AnchorBottom);
        } else {
            hook(widget, AnchorLeft, previous, AnchorRight);
            hook(widget, AnchorVerticalCenter, previous, AnchorVerticalCenter);
        }
        return;
    }
    widget->anchorToParent(alignment);
    // A block-level or first item stacks under the previous item. vertical-align only matters for
    // a lone first item, because a cell with later in-flow content starts at its top.
    if (previous) {
        hook(widget, AnchorTop, previous, AnchorBottom);
    } else if (hasInFlowFollower(widget, parent)) {
        hookParent(widget, AnchorTop);
    } else if (vertical == "middle" || vertical == "center") {
        hookParent(widget, AnchorVerticalCenter);
    } else if (vertical == "bottom") {
        hookParent(widget, AnchorBottom);
    } else {
        hookParent(widget, AnchorTop);
    }
}

// A float goes beside the last float on its own side and shares that float's top unless a clear
// already set the top. With no such float it sits against the parent's edge on its side.
void anchorFloat(const UIWidgetPtr& widget, const FlowContext& context, FlowFloatSide side, bool cleared)
{
    if (context.lastSameSide) {
        if (side == FlowFloatSide::Left)
            hook(widget, AnchorLeft, context.lastSameSide, AnchorRight);
        else
            hook(widget, AnchorRight, context.lastSameSide, AnchorLeft);
        if (!cleared)
            hook(widget, AnchorTop, context.lastSameSide, AnchorTop);
    } else if (side == FlowFloatSide::Left) {
        hookParent(widget, AnchorLeft);
        if (!cleared)
            hookParent(widget, AnchorTop);
    } else {
        hookParent(widget, AnchorRight);
        if (cleared)
            return;
        // A first right float that follows a block which itself came after a left float takes that
        // block's top. For example, a left float at index 0 and a block at index 1 give a right
        // float level with the block, not with the parent's top.
        const bool blockAfterLeftFloat = context.lastInFlow && !isInlineLevel(*context.lastInFlow) &&
                                         context.lastLeftFloatIndex >= 0 &&
                                         context.lastLeftFloatIndex < context.lastInFlowIndex;
        if (blockAfterLeftFloat)
            hook(widget, AnchorTop, context.lastInFlow, AnchorTop);
        else
            hookParent(widget, AnchorTop);
    }
}

// Items laid side by side: each goes right of the previous in-flow sibling and shares its top
// unless cleared. The first item goes to the parent's top-left corner.
void anchorInRow(const UIWidgetPtr& widget, const FlowContext& context, bool cleared)
{
    if (context.lastInFlow) {
        hook(widget, AnchorLeft, context.lastInFlow, AnchorRight);
        if (!cleared)
            hook(widget, AnchorTop, context.lastInFlow, AnchorTop);
    } else {
        hookParent(widget, AnchorLeft);
        hookParent(widget, AnchorTop);
    }
}

void anchorInlineInFlow(const UIWidgetPtr& widget, const UIWidgetPtr& parent, const FlowContext& context,
                        bool cleared)
{
    const int available = innerWidth(*parent);
    // Always fits when the inner width is 0. Otherwise the line's width plus this widget's outer
    // width must stay within the inner width: a line at 150 plus a 60-wide widget against 200 does
    // not fit.
    const bool fits = available == 0 || context.lineWidth + lineOuterWidth(*widget) <= available;
    const UIWidgetPtr& previous = context.lastInFlow;
    // First item of the flow: it starts right of the last left float, or against the parent's
    // right edge when only right floats precede, and in the top-left corner otherwise.
    if (fits && !previous) {
        if (context.hasLeftFloat) {
            hook(widget, AnchorLeft, context.lastLeftFloat, AnchorRight);
            if (!cleared)
                hookParent(widget, AnchorTop);
        } else if (context.hasRightFloat) {
            hookParent(widget, AnchorRight);
            if (!cleared)
                hookParent(widget, AnchorTop);
        } else {
            hookParent(widget, AnchorLeft);
            hookParent(widget, AnchorTop);
        }
    } else if (fits && isInlineLevel(*previous)) {
        hook(widget, AnchorLeft, previous, AnchorRight);
        if (!cleared)
            hook(widget, AnchorTop, previous, AnchorTop);
    } else if (fits) {
        hookParent(widget, AnchorLeft);
        if (!cleared)
            hook(widget, AnchorTop, previous, AnchorBottom);
    } else {
        // Does not fit: it starts a new line at the left edge, under the previous item, or at the
        // parent's top when no item precedes it.
        hookParent(widget, AnchorLeft);
        if (cleared)
            return;
        if (previous)
            hook(widget, AnchorTop, previous, AnchorBottom);
        else
            hookParent(widget, AnchorTop);
    }
}

void anchorBlockInFlow(const UIWidgetPtr& widget, const FlowContext& context, bool cleared)
{
    const UIWidgetPtr& previous = context.lastInFlow;
    // A block after inline items starts under the line's lowest item, not under the last one, so
    // that it clears a taller item earlier on the line.
    if (previous && isInlineLevel(*previous) && context.tallestInLine) {
        hookParent(widget, AnchorLeft);
        if (!cleared)
            hook(widget, AnchorTop, context.tallestInLine, AnchorBottom);
    } else if (previous) {
        hookParent(widget, AnchorLeft);
        if (!cleared)
            hook(widget, AnchorTop, previous, AnchorBottom);
    } else if (context.hasLeftFloat) {
        hook(widget, AnchorLeft, context.lastLeftFloat, AnchorRight);
        hookParent(widget, AnchorRight);
        if (!cleared)
            hookParent(widget, AnchorTop);
    } else if (context.hasRightFloat) {
        hookParent(widget, AnchorRight);
        if (!cleared)
            hookParent(widget, AnchorTop);
    } else {
        hookParent(widget, AnchorLeft);
        hookParent(widget, AnchorTop);
    }
}

// Anchors by the parent's alignment; false when the alignment leaves the widget to the general rules.
bool anchorAligned(const UIWidgetPtr& widget, const UIWidgetPtr& parent, const FlowContext& context)
{
    bool aligned = false;
    bool joined = false;
    FlowWrap wrap;
    const UIWidgetPtr& previous = context.lastInFlow;
    // Inline items follow the parent's text-align; other items follow the parent's justify-items
    // values 1, 2 and 3, and any other value is left to the general rules.
    if (isInlineLevel(*widget)) {
        if (previous && isInlineLevel(*previous)) {
            wrap = startsNewLine(widget);
            // joined: the widget stays on the previous inline item's line.
            joined = !wrap.wraps;
        }
        switch (static_cast<uint32_t>(parent->getTextAlign())) {
        case Fw::AlignHorizontalCenter + Fw::AlignVerticalCenter:
            if (joined)
                hook(widget, AnchorLeft, previous, AnchorRight);
            else
                hookParent(widget, AnchorHorizontalCenter);
            aligned = true;
            break;
        case Fw::AlignLeft:
            if (joined)
                hook(widget, AnchorLeft, previous, AnchorRight);
            else
                hookParent(widget, AnchorLeft);
            aligned = true;
            break;
        case Fw::AlignRight:
            // A right-aligned item on a shared line ties its right edge to the left edge of the
            // "next" target rather than to the previous item.
            if (joined)
                widget->addAnchor(AnchorRight, NextHook, AnchorLeft);
            else
                hookParent(widget, AnchorRight);
            aligned = true;
            break;
        default: break;
        }
    } else {
        switch (parent->getJustifyItems()) {
        case 1: hookParent(widget, AnchorHorizontalCenter); aligned = true; break;
        case 2: hookParent(widget, AnchorLeft); aligned = true; break;
        case 3: hookParent(widget, AnchorRight); aligned = true; break;
        default: break;
        }
    }
    // Vertical centring by the parent comes before everything below. An inline-block parent is
    // read for vertical-align "middle", any other parent for align-items "center". The widget then
    // gets only the centre anchor, and true is returned even when no horizontal rule applied.
    if (const HtmlNodePtr& parentNode = parent->getHtmlNode()) {
        const bool inlineBlock = parent->getDisplay() == DisplayType::InlineBlock;
        const std::string value = parentNode->getStyle(inlineBlock ? "vertical-align" : "align-items");
        if (value == (inlineBlock ? "middle" : "center")) {
            hookParent(widget, AnchorVerticalCenter);
            return true;
        }
    }
    if (!aligned)
        return false;
    // Vertical placement after a horizontal rule: a first item goes to the parent's top, a
    // wrapping item under the previous line's tallest item, an item sharing a line is centred on
    // its neighbour, and anything else goes under the previous item.
    if (!previous)
        hookParent(widget, AnchorTop);
    else if (wrap.wraps)
        hook(widget, AnchorTop, wrap.tallestBefore, AnchorBottom);
    else if (isInlineLevel(*widget) && isInlineLevel(*previous))
        hook(widget, AnchorVerticalCenter, previous, AnchorVerticalCenter);
    else
        hook(widget, AnchorTop, previous, AnchorBottom);
    return true;
}

// The float the widget clears, if any.
UIWidgetPtr clearTarget(const UIWidget& widget, const FlowContext& context)
{
    // Clear values 1 and 4 target the last left float, and 2 and 5 the last right float. Value 3
    // takes the right float only when its bottom is strictly lower than the left one's, or else
    // whichever of the two exists.
    switch (widget.getClear()) {
    case 1:
    case 4: return context.lastLeftFloat;
    case 2:
    case 5: return context.lastRightFloat;
    case 3:
        if (context.lastLeftFloat && context.lastRightFloat)
            return context.lastRightFloat->getRect().bottom() > context.lastLeftFloat->getRect().bottom()
                       ? context.lastRightFloat
                       : context.lastLeftFloat;
        return context.lastLeftFloat ? context.lastLeftFloat : context.lastRightFloat;
    default: return nullptr;
    }
}

void anchorGeneral(const UIWidgetPtr& widget, const UIWidgetPtr& parent, FlowCursor* cursor)
{
    const DisplayType parentDisplay = parent->getDisplay();
    // Flex, grid and table parents up to TableRow ignore floats, so a floating child is walked and
    // placed as a non-float.
    const bool floatsIgnored = parentDisplay == DisplayType::Flex || parentDisplay == DisplayType::InlineFlex ||
                               parentDisplay == DisplayType::Grid || parentDisplay == DisplayType::InlineGrid ||
                               (parentDisplay >= DisplayType::Table && parentDisplay <= DisplayType::TableRow);
    const FlowFloatSide side = floatsIgnored ? FlowFloatSide::None : floatSideOf(*widget);
    const FlowContext context = collectFlowContext(widget, side, cursor);

    // Only block and inline-block parents apply alignment, and when it anchors, the clear, float
    // and flow rules are skipped.
    if ((parentDisplay == DisplayType::Block || parentDisplay == DisplayType::InlineBlock) &&
        anchorAligned(widget, parent, context))
        return;

    bool cleared = false;
    // A clear pins the top under the cleared float; cleared then keeps later branches from adding
    // a second top anchor.
    if (const UIWidgetPtr target = clearTarget(*widget, context)) {
        hook(widget, AnchorTop, target, AnchorBottom);
        cleared = true;
    }
    if (side != FlowFloatSide::None) {
        anchorFloat(widget, context, side, cleared);
        return;
    }
    const DisplayType display = widget->getDisplay();
    // Stacks a table part across the full width, under the previous part or at the top for the
    // first. A cleared part keeps the clear's top.
    const auto stackInTable = [&] {
        hookParent(widget, AnchorLeft);
        hookParent(widget, AnchorRight);
        if (!context.lastInFlow)
            hookParent(widget, AnchorTop);
        else if (!cleared)
            hook(widget, AnchorTop, context.lastInFlow, AnchorBottom);
    };
    switch (parentDisplay) {
    case DisplayType::Flex:
    // Children of a flex parent get no flow anchors beyond a clear.
    case DisplayType::InlineFlex: return;
    case DisplayType::Grid:
    case DisplayType::InlineGrid:
    case DisplayType::TableColumnGroup:
    case DisplayType::TableColumn:
    case DisplayType::TableCaption: anchorInRow(widget, context, cleared); return;
    case DisplayType::Table:
        if (display == DisplayType::TableCaption) {
            hookParent(widget, AnchorLeft);
            hookParent(widget, AnchorRight);
            hookParent(widget, AnchorTop);
        } else if (display == DisplayType::TableColumnGroup || display == DisplayType::TableColumn) {
            hookParent(widget, AnchorLeft);
            hookParent(widget, AnchorTop);
            hookParent(widget, AnchorBottom);
        } else {
            stackInTable();
        }
        return;
    case DisplayType::TableRowGroup:
    case DisplayType::TableHeaderGroup:
    case DisplayType::TableFooterGroup: stackInTable(); return;
    case DisplayType::TableRow:
        // Cells of a row sit side by side from the left, all tied to the row's top.
        hookParent(widget, AnchorTop);
        if (context.lastInFlow)
            hook(widget, AnchorLeft, context.lastInFlow, AnchorRight);
        else
            hookParent(widget, AnchorLeft);
        return;
    default: break;
    }
    // Any other parent display is treated as normal flow.
    if (isInlineLevel(*widget))
        anchorInlineInFlow(widget, parent, context, cleared);
    else
        anchorBlockInFlow(widget, context, cleared);
}

} // namespace

FlowContext collectFlowContext(const UIWidgetPtr& widget, FlowFloatSide side, FlowCursor* cursor)
{
    FlowContext context;
    const UIWidgetPtr parent = widget->getParent();
    // Absolute or parentless widgets get an empty context: every index is -1 and every widget is
    // null.
    if (widget->getPositionKind() == PositionKind::Absolute || !parent)
        return context;
    // Positions, not shared references, while walking: a widget late in a long list has many siblings before
    // it, and a reference taken per sibling would cost more than its tests.
    const auto& siblings = parent->getChildrenView();
    // Inline siblings are read by their places: an update of the parent's anchors held back until the end of
    // the relayout pass runs first, and the walk starts again (the update may have run scripts).
    const UILayoutPtr parentLayout = parent->getLayout();
    // Lines break where the inline flow wraps them: by widths against the inner width. The siblings' tops
    // cannot tell, as items centred on one line start at different heights.
    const int available = innerWidth(*parent);
    const int32_t index = parent->getChildIndex(widget);
    bool mayRunUpdate = true;
    bool walked = false;
    FlowWalk walk;
    int stop = 0;
    while (!walked) {
        walked = true;
        // A widget its parent does not list is walked past all the siblings.
        stop = index > 0 ? index - 1 : static_cast<int>(siblings.size());
        walk = FlowWalk();
        int from = 0;
        // The cursor is resumed only for the same parent with an unchanged children flow stamp, no
        // open inline line in the stored walk (tallestInLine < 0), and a stored position not past
        // the stop. Otherwise the walk starts again at 0.
        if (cursor && cursor->parent.lock() == parent && cursor->stamp == parent->getChildrenFlowStamp() &&
            cursor->walk.tallestInLine < 0 && static_cast<int>(cursor->position) <= stop) {
            from = static_cast<int>(cursor->position);
            walk = cursor->walk;
        }
        for (int at = from; at < stop; ++at) {
            const UIWidget& sibling = *siblings[static_cast<size_t>(at)];
            if (!isInFlowSibling(sibling))
                continue;
            const FlowFloatSide siblingSide = floatSideOf(sibling);
            if (siblingSide == FlowFloatSide::Left)
                walk.lastLeftFloatIndex = at;
            else if (siblingSide == FlowFloatSide::Right)
                walk.lastRightFloatIndex = at;
            else
                walk.lastInFlowIndex = at;
            if (siblingSide != FlowFloatSide::None)
                continue;
            // A block ends the open line, so the width and the tallest item are reset.
            if (!isInlineLevel(sibling)) {
                walk.lineWidth = 0;
                walk.tallestInLine = -1;
                continue;
            }
            // Happens at most once per call: the first inline sibling met while the parent's
            // layout holds a deferred update runs that update, and the whole walk starts again.
            if (mayRunUpdate && parentLayout && parentLayout->isUpdateDeferred()) {
                mayRunUpdate = false;
                parentLayout->updateNowIfDeferred();
                walked = false;
                break;
            }
            const int width = lineOuterWidth(sibling);
            // For example, inner width 200, line at 150 and an item 60 wide: the line resets and
            // the item opens the next one. An item on an empty line never wraps, however wide it
            // is.
            if (available > 0 && walk.lineWidth > 0 && walk.lineWidth + width > available) {
                walk.lineWidth = 0;
                walk.tallestInLine = -1;
            }
            walk.lineWidth += width;
            // The item reaching lowest: what follows the line starts below it.
            if (walk.tallestInLine < 0 ||
                sibling.getRect().bottom() > siblings[static_cast<size_t>(walk.tallestInLine)]->getRect().bottom())
                walk.tallestInLine = at;
        }
    }
    // Stores where this walk stopped, so the next sibling laid out can continue from here.
    if (cursor) {
        cursor->parent = parent;
        cursor->stamp = parent->getChildrenFlowStamp();
        cursor->position = static_cast<size_t>(stop);
        cursor->walk = walk;
    }
    // Turns walk indices back into widgets; -1 gives null.
    const auto at = [&siblings](int position) {
        return position < 0 ? nullptr : siblings[static_cast<size_t>(position)];
    };
    context.lastInFlowIndex = walk.lastInFlowIndex;
    context.lastLeftFloatIndex = walk.lastLeftFloatIndex;
    context.lastRightFloatIndex = walk.lastRightFloatIndex;
    context.lineWidth = walk.lineWidth;
    context.lastInFlow = at(walk.lastInFlowIndex);
    context.lastLeftFloat = at(walk.lastLeftFloatIndex);
    context.lastRightFloat = at(walk.lastRightFloatIndex);
    // The last sibling on the widget's own side: a float's side, or the flow for one that does not float.
    context.lastSameSide = at(side == FlowFloatSide::Left    ? walk.lastLeftFloatIndex
                              : side == FlowFloatSide::Right ? walk.lastRightFloatIndex
                                                             : walk.lastInFlowIndex);
    context.tallestInLine = at(walk.tallestInLine);
    context.hasLeftFloat = context.lastLeftFloat != nullptr;
    context.hasRightFloat = context.lastRightFloat != nullptr;
    return context;
}

FlowWrap startsNewLine(const UIWidgetPtr& widget)
{
    // Replays the line breaking from the first child and reports a wrap only when the widget opens
    // a line after an earlier one. A block widget, a parent with zero inner width or a widget that
    // is never met gives no wrap.
    const UIWidgetPtr parent = widget->getParent();
    if (!parent)
        return {};
    const int available = innerWidth(*parent);
    if (available == 0)
        return {};
    int running = 0;
    UIWidgetPtr tallest;
    int tallestHeight = 0;
    UIWidgetPtr previousTallest;
    for (const UIWidgetPtr& sibling : parent->getChildren()) {
        if (!isInFlowSibling(*sibling) || floatSideOf(*sibling) != FlowFloatSide::None)
            continue;
        if (!isInlineLevel(*sibling)) {
            running = 0;
            tallest = nullptr;
            previousTallest = nullptr;
            if (sibling == widget)
                return {};
            continue;
        }
        // Width here is the width clamped at 0 plus horizontal margins, with no padding; height
        // includes the vertical margins.
        const int width = std::max(0, sibling->getWidth()) + sibling->getMarginLeft() + sibling->getMarginRight();
        const int height = sibling->getHeight() + sibling->getMarginTop() + sibling->getMarginBottom();
        bool wrapped = false;
        // On a wrap, the finished line's tallest item becomes previousTallest, and a wrapping
        // widget is placed under it.
        if (running > 0 && running + width > available) {
            previousTallest = tallest;
            running = width;
            tallest = sibling;
            tallestHeight = height;
            wrapped = true;
        } else {
            running += width;
            if (!tallest || height > tallestHeight) {
                tallest = sibling;
                tallestHeight = height;
            }
        }
        if (sibling == widget) {
            if (wrapped && previousTallest)
                return {true, previousTallest};
            return {};
        }
    }
    return {};
}

std::string getTableInheritedStyle(const UIWidgetPtr& widget, const std::string& property)
{
    // Climbs while each parent is a table part and stops at the first parent that is not, so a
    // value set above the table is never read.
    for (UIWidgetPtr current = widget; current;) {
        if (const HtmlNodePtr& node = current->getHtmlNode()) {
            std::string value = node->getStyle(property);
            if (!value.empty())
                return value;
        }
        const UIWidgetPtr parent = current->getParent();
        if (!parent || !isTablePartDisplay(parent->getDisplay()))
            return {};
        current = parent;
    }
    return {};
}

namespace {

void layOutFlow(const UIWidgetPtr& widget, FlowCursor* cursor)
{
    // Only widgets on HTML that are in flow are handled; any other widget keeps its anchors
    // untouched.
    if (!widget || !widget->isOnHtml() || !widget->isInFlow())
        return;
    const UIWidgetPtr parent = widget->getParent();
    if (!parent)
        return;
    // Anchors are cleared before the display-none and no-layout returns, so a hidden widget keeps
    // no stale anchors.
    clearHtmlAnchors(widget);
    if (widget->getDisplay() == DisplayType::None || !widget->getAnchoredLayout())
        return;
    // The order of checks sets precedence: placement beats a table-cell parent, which beats
    // absolute positioning, which beats the general flow.
    if (widget->getPlacement() != 0) {
        anchorByPlacement(widget);
        return;
    }
    if (parent->getDisplay() == DisplayType::TableCell) {
        anchorInTableCell(widget, parent, cursor);
        return;
    }
    if (widget->getPositionKind() == PositionKind::Absolute) {
        anchorAbsolute(widget);
        return;
    }
    anchorGeneral(widget, parent, cursor);
}

} // namespace

// Without a cursor, each call walks the siblings from the start.
void layoutHtmlFlow(const UIWidgetPtr& widget) { layOutFlow(widget, nullptr); }

void layoutHtmlFlow(const UIWidgetPtr& widget, FlowCursor& cursor) { layOutFlow(widget, &cursor); }
