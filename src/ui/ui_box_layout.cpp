/*
 * Stacks the owner's explicitly visible children along one axis, each a margin, a spacing and its
 * own size after the one before, working in 64 bits and saturating back to int when rectangles are
 * set. Style keys and setters store settings and call update(); internalUpdate does the placing
 * and reports whether any child's rectangle changed. With the far-edge option, the children are
 * walked last to first from that edge, so their order along the axis stays the child order. With
 * fit-children, the owner is then resized along the axis to the total extent.
 */
#include "ui/ui_box_layout.h"

#include <algorithm>
#include <cstdint>

#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

void UIBoxLayout::applyStyle(const VTMLNodePtr& styleNode)
{
    // Later keys with the same tag overwrite earlier ones; unknown tags are skipped, and
    // subclasses read their own key after this call.
    for (const VTMLNodePtr& key : styleNode->children()) {
        const std::string tag = key->tag();
        if (tag == "spacing")
            setSpacing(key->valueAs<int>());
        else if (tag == "fit-children")
            setFitChildren(key->valueAs<bool>());
    }
}

void UIBoxLayout::setSpacing(int spacing)
{
    // For example 200 becomes -56 and 300 becomes 44.
    m_spacing = static_cast<int8_t>(static_cast<uint8_t>(spacing & 0xFF));
    update();
}

void UIBoxLayout::setFitChildren(bool fitChildren)
{
    m_fitChildren = fitChildren;
    update();
}

void UIVerticalLayout::applyStyle(const VTMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    if (const VTMLNodePtr key = styleNode->findChild("align-bottom"))
        setAlignBottom(key->valueAs<bool>());
}

void UIVerticalLayout::setAlignBottom(bool alignBottom)
{
    m_alignBottom = alignBottom;
    update();
}

bool UIVerticalLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    // Without an owner nothing is placed and no change is reported.
    if (!owner)
        return false;

    // In 64 bits: sizes near 2^31 would wrap the sums around; the results saturate instead.
    const Rect padding = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int64_t paddingWidth = padding.width();
    int64_t cursor = m_alignBottom ? padding.bottom() : padding.top();
    int64_t total = 0;
    bool changed = false;

    const std::vector<UIWidgetPtr> children = m_alignBottom ? owner->getReverseChildren() : owner->getChildren();
    for (const UIWidgetPtr& child : children) {
        // Hidden children take neither room nor spacing.
        if (!child->isExplicitlyVisible())
            continue;
        const int64_t height = child->getHeight();
        // From the bottom the lead moves the cursor up past the bottom margin and the height: with
        // the cursor at 100, height 20 and margin-bottom 2, the child's top lands at 78.
        const int64_t lead = m_alignBottom ? -(child->getMarginBottom() + height) : child->getMarginTop();

        int64_t x;
        int64_t width;
        const int64_t marginsX = int64_t{child->getMarginLeft()} + child->getMarginRight();
        if (child->isFixedSize()) {
            width = child->getWidth();
            // Only a left alignment bit keeps the child at its left margin; any other alignment
            // centres it, but never left of the padding edge.
            if (child->getTextAlign() & Fw::AlignLeft)
                x = int64_t{padding.left()} + child->getMarginLeft();
            else
                x = std::max<int64_t>(padding.left(), padding.left() + (paddingWidth - width - marginsX) / 2);
        } else {
            // A child without a fixed size is stretched to the padding width less both margins.
            width = paddingWidth - marginsX;
            x = padding.left() + marginsX / 2;
        }

        // The owner's virtual offset is subtracted so the children move with it.
        const int64_t y = cursor + lead - offset.y;
        if (child->setRect(ui::saturatedRect(x - offset.x, y, width, height)))
            changed = true;

        const int64_t trail = m_alignBottom ? -int64_t{child->getMarginTop()}
                                            : int64_t{child->getHeight()} + child->getMarginBottom();
        // The step is negative from the bottom: height 20, margins 2 and 2, spacing 5 give -29, so
        // the next child sits 29 higher.
        const int64_t step = lead + trail + (m_alignBottom ? -m_spacing : m_spacing);
        cursor += step;
        total += step;
    }

    if (m_fitChildren) {
        // From the far edge the steps run against the axis; the extent is their size either way.
        const int64_t extent = m_alignBottom ? -total : total;
        // Every step carried one spacing, so one is taken off: two children of 20 with spacing 5
        // give 50 - 5 = 45, plus the vertical paddings.
        postFitResize(ui::saturateToInt(extent + owner->getPaddingTop() + owner->getPaddingBottom() - m_spacing),
                      true);
    }
    return changed;
}

void UIHorizontalLayout::applyStyle(const VTMLNodePtr& styleNode)
{
    UIBoxLayout::applyStyle(styleNode);
    if (const VTMLNodePtr key = styleNode->findChild("align-right"))
        setAlignRight(key->valueAs<bool>());
}

void UIHorizontalLayout::setAlignRight(bool alignRight)
{
    m_alignRight = alignRight;
    update();
}

bool UIHorizontalLayout::internalUpdate()
{
    const UIWidgetPtr owner = getParentWidget();
    if (!owner)
        return false;

    // In 64 bits, as the vertical layout.
    const Rect padding = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int64_t paddingHeight = padding.height();
    int64_t cursor = m_alignRight ? padding.right() : padding.left();
    int64_t total = 0;
    bool changed = false;

    const std::vector<UIWidgetPtr> children = m_alignRight ? owner->getReverseChildren() : owner->getChildren();
    for (const UIWidgetPtr& child : children) {
        if (!child->isExplicitlyVisible())
            continue;
        const int64_t width = child->getWidth();
        const int64_t lead = m_alignRight ? -(child->getMarginRight() + width) : child->getMarginLeft();

        int64_t y;
        int64_t height;
        const int64_t marginsY = int64_t{child->getMarginTop()} + child->getMarginBottom();
        if (child->isFixedSize()) {
            height = child->getHeight();
            const uint32_t align = child->getTextAlign();
            // A fixed-size child follows its top or bottom alignment bit, with top tested first,
            // and is otherwise centred, never above the padding top.
            if (align & Fw::AlignTop)
                y = int64_t{padding.top()} + child->getMarginTop();
            else if (align & Fw::AlignBottom)
                y = std::max<int64_t>(padding.top(), int64_t{padding.bottom()} - child->getMarginBottom() - height);
            else
                y = std::max<int64_t>(padding.top(), padding.top() + (paddingHeight - height - marginsY) / 2);
        } else {
            height = paddingHeight - marginsY;
            y = padding.top() + marginsY / 2;
        }

        const int64_t x = cursor + lead - offset.x;
        if (child->setRect(ui::saturatedRect(x, y - offset.y, width, height)))
            changed = true;

        const int64_t trail = m_alignRight ? -int64_t{child->getMarginLeft()}
                                           : int64_t{child->getWidth()} + child->getMarginRight();
        const int64_t step = lead + trail + (m_alignRight ? -m_spacing : m_spacing);
        cursor += step;
        total += step;
    }

    if (m_fitChildren) {
        // Same total as the vertical layout, less the trailing spacing, plus the left and right
        // paddings.
        const int64_t extent = m_alignRight ? -total : total;
        postFitResize(ui::saturateToInt(extent + owner->getPaddingLeft() + owner->getPaddingRight() - m_spacing),
                      false);
    }
    return changed;
}
