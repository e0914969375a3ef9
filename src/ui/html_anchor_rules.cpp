/*
 * Computes the CSS adjustments the anchor layout applies to a widget built from HTML. The
 * constructor walks the following siblings once to fill lineTopMargin, lineCentreShift,
 * lineCentreOffset, autoCentre and containingBlock. base, placeByAutoMargins and edgeMargin then
 * read only those fields and the widgets passed in, so the object must be built for the same
 * placement before they are used. Sums run in 64 bits and pass through ui::saturateToInt or
 * ui::saturateFarEdge, so long lines or large margins saturate instead of wrapping.
 */
#include "ui/html_anchor_rules.h"

#include <algorithm>

#include "ui/layout_arithmetic.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_widget.h"

namespace {

// Inline and inline-block: inline-flex and inline-grid do not line up for these rules.
bool isInline(const UIWidget& widget)
{
    return widget.getDisplay() == DisplayType::Inline || widget.getDisplay() == DisplayType::InlineBlock;
}

bool isPositioned(const UIWidget& widget) { return widget.getPositionKind() != PositionKind::Static; }

bool isAbsolute(const UIWidget& widget) { return widget.getPositionKind() == PositionKind::Absolute; }

bool isRelative(const UIWidget& widget) { return widget.getPositionKind() == PositionKind::Relative; }

bool isSet(const CssLength& offset) { return offset.unit != CssUnit::Auto; }

// The number of a set offset; an unset one counts 0.
int64_t offsetNumber(const CssLength& offset) { return isSet(offset) ? offset.number : 0; }

// Adjoining vertical margins: the larger when both are positive, else their sum.
int64_t collapse(int64_t a, int64_t b) { return a >= 1 && b >= 1 ? std::max(a, b) : a + b; }

// Displays whose box automatic horizontal margins centre.
bool centresBlock(DisplayType display)
{
    return display == DisplayType::Block || display == DisplayType::Flex || display == DisplayType::Grid ||
           display == DisplayType::Table || display == DisplayType::ListItem;
}

// Parent displays inside which such a box is centred; a flex or grid parent is not in the list, so
// automatic margins do not centre there by these rules.
bool holdsCentredBlock(DisplayType display)
{
    return display == DisplayType::Block || display == DisplayType::InlineBlock || display == DisplayType::TableCell ||
           display == DisplayType::ListItem;
}

// True when the widget's own anchors already hold a vertical-centre anchor; the line height is
// then not measured.
bool hasVerticalCentreAnchor(const UIAnchorGroup& group)
{
    return std::any_of(group.anchors.begin(), group.anchors.end(), [](const UIAnchorPtr& anchor) {
        return anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter;
    });
}

// S's group holds a vertical-centre to vertical-centre anchor on the widget `id`.
bool centresOn(const UIAnchorLayout& layout, const UIWidgetPtr& sibling, const std::string& id)
{
    // A sibling with no anchor group in this layout centres on nothing.
    const UIAnchorGroupPtr group = layout.getAnchorGroup(sibling);
    if (!group)
        return false;
    return std::any_of(group->anchors.begin(), group->anchors.end(), [&](const UIAnchorPtr& anchor) {
        return anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter &&
               anchor->getHookedEdge() == Fw::AnchorVerticalCenter && anchor->getHookedWidgetId() == id;
    });
}

} // namespace

HtmlAnchorRules::HtmlAnchorRules(const UIWidget& widget, const UIWidget& parent, const UIAnchorLayout& layout,
                                 const UIAnchorGroup& group)
{
    const bool inlineWidget = isInline(widget);
    const UIWidgetPtr prev = widget.getPrevWidget();

    // An inline widget starts a line when nothing precedes it or the previous sibling is a block;
    // only an inline-block start seeds lineTopMargin with its own top margin.
    const bool startsLine = inlineWidget && (!prev || prev->getDisplay() == DisplayType::Block);
    if (startsLine && widget.getDisplay() == DisplayType::InlineBlock)
        lineTopMargin = widget.getMarginTop();

    // Justify items code 1 is centre. Only the first inline widget of a run is centred: one that
    // follows another inline gets no shift.
    const bool centredParent = parent.getTextAlign() == Fw::AlignCenter || parent.getJustifyItems() == 1;
    const bool centred = inlineWidget && centredParent && (!prev || !isInline(*prev));
    // Sums over a line of any length are taken in 64 bits and saturate when stored.
    int64_t centreShift = 0;
    if (centred)
        centreShift = (int64_t{widget.getPaddingLeft()} + widget.getPaddingRight()) / 2;

    if (startsLine || centred) {
        // The parent's width inside its paddings, never negative; 0 sets no limit on the walk
        // below.
        const int64_t available =
            std::max<int64_t>(0, int64_t{parent.getWidth()} - parent.getPaddingLeft() - parent.getPaddingRight());
        int64_t lineWidth = int64_t{widget.getWidth()} + widget.getMarginLeft() + widget.getMarginRight();
        // Walks the run of in-flow, non-absolute inline siblings that follows. Example: with
        // available 300, a widget 100 wide with margins 10 and 10 gives 120; two siblings 100 wide
        // with no left margin or padding bring it to 220, then 320, so the walk stops at the
        // second and only the first adds to the shift.
        for (UIWidgetPtr sibling = widget.getNextWidget();
             sibling && sibling->isInFlow() && !isAbsolute(*sibling) && isInline(*sibling);
             sibling = sibling->getNextWidget()) {
            const int64_t itemWidth = int64_t{sibling->getWidth()} + sibling->getMarginLeft() +
                                      sibling->getPaddingLeft() + sibling->getPaddingRight();
            lineWidth += itemWidth;
            // The sibling that overflows is counted in lineWidth but adds neither to the shift nor
            // to the top margin.
            if (available > 0 && lineWidth > available)
                break;
            if (centred)
                centreShift += itemWidth;
            if (startsLine && sibling->getDisplay() == DisplayType::InlineBlock)
                lineTopMargin = std::max(lineTopMargin, sibling->getMarginTop());
        }
    }
    lineCentreShift = ui::saturateToInt(centreShift);

    if (inlineWidget && !hasVerticalCentreAnchor(group)) {
        int lineHeight = widget.getHeight();
        std::string chainId = widget.getId();
        // Follows a chain: each sibling that centres on the previous link raises lineHeight and
        // becomes the next link. Absolute, floated or hidden siblings are passed over, and the
        // first other sibling ends the walk.
        for (UIWidgetPtr sibling = widget.getNextWidget(); sibling; sibling = sibling->getNextWidget()) {
            if (centresOn(layout, sibling, chainId)) {
                lineHeight = std::max(lineHeight, sibling->getHeight());
                chainId = sibling->getId();
            } else if (!isAbsolute(*sibling) && sibling->getFloat() == 0 && !sibling->isHidden()) {
                break;
            }
        }
        lineCentreOffset = ui::saturateToInt(std::max<int64_t>(0, (int64_t{lineHeight} - widget.getHeight()) / 2));
    }

    // Automatic horizontal margins centre only an in-flow, non-floated box of a centring display
    // inside a parent that holds one.
    autoCentre = (widget.isMarginLeftAuto() || widget.isMarginRightAuto()) && !isAbsolute(widget) &&
                 widget.getFloat() == 0 && centresBlock(widget.getDisplay()) && holdsCentredBlock(parent.getDisplay());
    // Only an absolute widget keeps a containing block; base returns the parent whenever it is
    // null.
    if (isAbsolute(widget))
        containingBlock = widget.getContainingBlock();
}

UIWidgetPtr HtmlAnchorRules::base(const UIWidget& widget, const UIWidgetPtr& parent, Fw::AnchorEdge anchoredEdge) const
{
    if (!containingBlock)
        return parent;
    const char* side = nullptr;
    switch (anchoredEdge) {
    case Fw::AnchorTop: side = "top"; break;
    case Fw::AnchorBottom: side = "bottom"; break;
    case Fw::AnchorLeft: side = "left"; break;
    case Fw::AnchorRight: side = "right"; break;
    // Only the four side edges map to an offset name; centre edges always use the parent.
    default: return parent;
    }
    // The containing block is used only when that side's offset is set; an auto offset stays on
    // the parent.
    return isSet(widget.getPositionOffset(side)) ? containingBlock : parent;
}

bool HtmlAnchorRules::placeByAutoMargins(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& hooked,
                                         const UIWidget& base, int& x1, int& x2) const
{
    const Fw::AnchorEdge edge = anchor.getAnchoredEdge();
    // Applies only while centring, when the anchor hooks the base itself, and for a horizontal
    // edge.
    if (!autoCentre || &hooked != &base ||
        (edge != Fw::AnchorLeft && edge != Fw::AnchorRight && edge != Fw::AnchorHorizontalCenter))
        return false;
    const Rect area = base.getPaddingRect();
    const bool leftAuto = widget.isMarginLeftAuto();
    const bool rightAuto = widget.isMarginRightAuto();
    const int64_t marginLeft = leftAuto ? 0 : widget.getMarginLeft();
    const int64_t marginRight = rightAuto ? 0 : widget.getMarginRight();
    const int64_t span = int64_t{x2} - x1;
    int64_t shift = 0;
    // Free space is the padding box width less the span and the fixed margins, never negative. Two
    // automatic margins split it; an automatic left margin alone takes all of it. Example: area
    // 500, span 200, right margin 20 with only left automatic gives shift 280.
    if (leftAuto) {
        const int64_t free =
            std::max<int64_t>(0, (int64_t{area.right()} - area.left()) - span - marginLeft - marginRight);
        shift = rightAuto ? free / 2 : free;
    }
    int64_t relative = 0;
    if (isRelative(widget)) {
        const CssLength left = widget.getPositionOffset("left");
        const CssLength right = widget.getPositionOffset("right");
        // A relative widget moves by its left offset when set, else by its right offset negated.
        relative = isSet(left) ? left.number : isSet(right) ? -int64_t{right.number} : 0;
    }
    // x1 sums the padding edge, the fixed left margin, the centring shift and the relative move,
    // less the base's virtual offset; x2 keeps the span from x1, saturated.
    x1 = ui::saturateToInt(int64_t{area.left()} + marginLeft + shift + relative - base.getVirtualOffset().x);
    x2 = ui::saturateFarEdge(x1, x1 + span);
    return true;
}

int HtmlAnchorRules::edgeMargin(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& hooked,
                                bool hooksBase) const
{
    // hooksBase false means the anchor hooks a sibling, where margin collapsing and the line rules
    // apply.
    const bool sibling = !hooksBase;
    const bool absolute = isAbsolute(widget);
    const bool positioned = isPositioned(widget);
    const bool edgesDiffer = anchor.getHookedEdge() != anchor.getAnchoredEdge();
    // An absolutely positioned widget's offsets are already its margins (its size update put them there).
    const auto ownOffset = [&](const char* side) {
        return absolute ? int64_t{0} : offsetNumber(widget.getPositionOffset(side));
    };

    switch (anchor.getAnchoredEdge()) {
    case Fw::AnchorTop: {
        int64_t m = widget.getMarginTop();
        // Against a sibling, an inline widget uses the line's top margin and a float keeps only
        // the difference from the hooked top margin. Below a block the adjoining margins collapse:
        // 10 and 20 give 20, and 10 and -5 give 5.
        if (sibling) {
            if (isInline(widget))
                m = lineTopMargin;
            else if (widget.getFloat() != 0)
                m = widget.getMarginTop() - hooked.getMarginTop();
            else if (hooked.getDisplay() == DisplayType::Block)
                m = collapse(widget.getMarginTop(), hooked.getMarginBottom());
            // A relatively moved sibling's top offset is taken back out.
            if (isRelative(hooked))
                m -= offsetNumber(hooked.getPositionOffset("top"));
        } else if (isInline(widget)) {
            m = lineTopMargin;
        }
        // Inline widgets are shifted by the difference of the computed line heights plus the
        // line's centring offset.
        if (isInline(widget))
            m += int64_t{widget.getLineHeight().computed} - hooked.getLineHeight().computed + lineCentreOffset;
        if (positioned) {
            // With a set top offset, the hooked widget's top padding is taken off before the
            // widget's own offset is added.
            if (isSet(widget.getPositionOffset("top")))
                m -= hooked.getPaddingTop();
            m += ownOffset("top");
        }
        // A top hooked to a bottom starts on the row below it.
        if (edgesDiffer)
            m += 1;
        return ui::saturateToInt(m);
    }
    case Fw::AnchorBottom: {
        int64_t m = widget.getMarginBottom();
        if (sibling) {
            // Against a sibling, a float keeps the difference of the bottom margins, a plain
            // inline gets 0, and next to a block the margins collapse.
            if (widget.getFloat() != 0)
                m = widget.getMarginBottom() - hooked.getMarginBottom();
            else if (widget.getDisplay() == DisplayType::Inline)
                m = 0;
            else if (hooked.getDisplay() == DisplayType::Block)
                m = collapse(widget.getMarginBottom(), hooked.getMarginTop());
            if (isRelative(hooked))
                m += offsetNumber(hooked.getPositionOffset("bottom"));
        }
        if (absolute && isSet(widget.getPositionOffset("bottom")))
            m -= hooked.getPaddingBottom();
        // The bottom offset counts only while top is unset, because a set top takes precedence.
        if (!isSet(widget.getPositionOffset("top")) && positioned)
            m += ownOffset("bottom");
        return ui::saturateToInt(m);
    }
    case Fw::AnchorLeft: {
        int64_t m = widget.getMarginLeft();
        // Next to an inline sibling, the two horizontal margins add rather than collapse: 8 and 4
        // give 12.
        if (sibling && isInline(hooked))
            m += hooked.getMarginRight();
        if (positioned) {
            if (isSet(widget.getPositionOffset("left")))
                m -= hooked.getPaddingLeft();
            m += ownOffset("left");
        }
        // A left edge hooked to a right edge starts one column beyond it, as the top rule does for
        // rows.
        if (edgesDiffer)
            m += 1;
        return ui::saturateToInt(m);
    }
    case Fw::AnchorRight: {
        int64_t m = widget.getMarginRight();
        if (absolute && isSet(widget.getPositionOffset("right")))
            m -= hooked.getPaddingRight();
        // The right offset counts only while left is unset.
        if (!isSet(widget.getPositionOffset("left")) && positioned)
            m += ownOffset("right");
        return ui::saturateToInt(m);
    }
    // Centre edges keep no margin here.
    default:
        return 0;
    }
}
