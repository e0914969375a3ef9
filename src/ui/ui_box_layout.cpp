#include "ui/ui_box_layout.h"

#include "ui/ui_widget.h"

namespace {

// Widgets carry no text alignment of their own yet; every one has the default, centred both ways.
constexpr uint32_t ChildTextAlign = Fw::AlignCenter;

} // namespace

void UIBoxLayout::applyStyle(const VTMLNodePtr& styleNode)
{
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
    if (!owner)
        return false;

    const Rect padding = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int paddingWidth = padding.width();
    int cursor = m_alignBottom ? padding.bottom() : padding.top();
    int total = 0;
    bool changed = false;

    const std::vector<UIWidgetPtr> children = m_alignBottom ? owner->getReverseChildren() : owner->getChildren();
    for (const UIWidgetPtr& child : children) {
        if (!child->isExplicitlyVisible())
            continue;
        const int height = child->getHeight();
        const int lead = m_alignBottom ? -(child->getMarginBottom() + height) : child->getMarginTop();

        int x;
        int width;
        const int marginsX = child->getMarginLeft() + child->getMarginRight();
        if (child->isFixedSize()) {
            width = child->getWidth();
            if (ChildTextAlign & Fw::AlignLeft)
                x = padding.left() + child->getMarginLeft();
            else
                x = std::max(padding.left(), padding.left() + (paddingWidth - width - marginsX) / 2);
        } else {
            width = paddingWidth - marginsX;
            x = padding.left() + marginsX / 2;
        }

        const int y = cursor + lead - offset.y;
        if (child->setRect(Rect(x - offset.x, y, width, height)))
            changed = true;

        const int trail = m_alignBottom ? -child->getMarginTop() : child->getHeight() + child->getMarginBottom();
        const int step = lead + trail + (m_alignBottom ? -m_spacing : m_spacing);
        cursor += step;
        total += step;
    }

    if (m_fitChildren) {
        // From the far edge the steps run against the axis; the extent is their size either way.
        const int extent = m_alignBottom ? -total : total;
        postFitResize(extent + owner->getPaddingTop() + owner->getPaddingBottom() - m_spacing, true);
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

    const Rect padding = owner->getPaddingRect();
    const Point offset = owner->getVirtualOffset();
    const int paddingHeight = padding.height();
    int cursor = m_alignRight ? padding.right() : padding.left();
    int total = 0;
    bool changed = false;

    const std::vector<UIWidgetPtr> children = m_alignRight ? owner->getReverseChildren() : owner->getChildren();
    for (const UIWidgetPtr& child : children) {
        if (!child->isExplicitlyVisible())
            continue;
        const int width = child->getWidth();
        const int lead = m_alignRight ? -(child->getMarginRight() + width) : child->getMarginLeft();

        int y;
        int height;
        const int marginsY = child->getMarginTop() + child->getMarginBottom();
        if (child->isFixedSize()) {
            height = child->getHeight();
            if (ChildTextAlign & Fw::AlignTop)
                y = padding.top() + child->getMarginTop();
            else if (ChildTextAlign & Fw::AlignBottom)
                y = std::max(padding.top(), padding.bottom() - child->getMarginBottom() - height);
            else
                y = std::max(padding.top(), padding.top() + (paddingHeight - height - marginsY) / 2);
        } else {
            height = paddingHeight - marginsY;
            y = padding.top() + marginsY / 2;
        }

        const int x = cursor + lead - offset.x;
        if (child->setRect(Rect(x, y - offset.y, width, height)))
            changed = true;

        const int trail = m_alignRight ? -child->getMarginLeft() : child->getWidth() + child->getMarginRight();
        const int step = lead + trail + (m_alignRight ? -m_spacing : m_spacing);
        cursor += step;
        total += step;
    }

    if (m_fitChildren) {
        const int extent = m_alignRight ? -total : total;
        postFitResize(extent + owner->getPaddingLeft() + owner->getPaddingRight() - m_spacing, false);
    }
    return changed;
}
