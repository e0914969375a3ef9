// The CSS rules the anchor layout applies to a widget built from HTML: values measured once per placement
// over the inline line the widget starts (top margin of the line, centring shift, vertical-centre offset),
// automatic horizontal centring of block boxes, the containing block of an absolutely positioned widget,
// and the margin each anchored edge uses (collapsing, offsets, one pixel below a hooked bottom).
// A plain value that UIAnchorLayout::updateWidget makes for one placement; logic thread only.
#pragma once

#include "core/const.h"
#include "ui/ui_declarations.h"

class HtmlAnchorRules
{
public:
    // Measures the line values for `widget`, a child of `parent` placed by `layout` with the anchors `group`.
    HtmlAnchorRules(const UIWidget& widget, const UIWidget& parent, const UIAnchorLayout& layout,
                    const UIAnchorGroup& group);

    // The widget that stands for "parent" on an anchor of this edge: the containing block for an absolutely
    // positioned widget's set offsets, else the parent.
    UIWidgetPtr base(const UIWidget& widget, const UIWidgetPtr& parent, Fw::AnchorEdge anchoredEdge) const;
    // Centring by automatic margins: moves the horizontal edges x1..x2 inside the base's padding rectangle,
    // keeping the width, and returns true when this anchor is one it replaces.
    bool placeByAutoMargins(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& hooked,
                            const UIWidget& base, int& x1, int& x2) const;
    // The margin that an anchored top, bottom, left or right edge keeps from its hooked point.
    int edgeMargin(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& hooked, bool hooksBase) const;
    // The displacement of a horizontal-centre anchor, `plain` when the line rules leave it.
    int horizontalCentreDisplacement(int plain) const { return lineCentreShift > 0 ? -(lineCentreShift / 2) : plain; }

    int lineTopMargin = 0;
    int lineCentreShift = 0;
    int lineCentreOffset = 0;
    bool autoCentre = false;
    UIWidgetPtr containingBlock;
};
