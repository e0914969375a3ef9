// The widget side of input dispatch: key propagation along the focus chain, the collection of the widgets
// under the pointer, and the focus move of a press.
#include <string>
#include <vector>

#include "ui/ui_widget.h"

namespace {

bool takesInput(const UIWidget& widget)
{
    return widget.testFlag(UIWidget::PropEnabled) && widget.testFlag(UIWidget::PropVisible);
}

// The focused children that may take a key, gathered before any handler can change the tree.
std::vector<UIWidgetPtr> focusedChildren(const std::vector<UIWidgetPtr>& children)
{
    std::vector<UIWidgetPtr> focused;
    for (const UIWidgetPtr& child : children) {
        if (takesInput(*child) && child->isFocused())
            focused.push_back(child);
    }
    return focused;
}

} // namespace

bool UIWidget::propagateOnKeyText(std::string_view keyText)
{
    for (const UIWidgetPtr& child : focusedChildren(getChildren())) {
        if (child->propagateOnKeyText(keyText))
            return true;
    }
    return onKeyText(std::string(keyText));
}

bool UIWidget::propagateOnKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    for (const UIWidgetPtr& child : focusedChildren(getChildren())) {
        if (child->propagateOnKeyDown(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyDown(keyCode, keyboardModifiers);
}

bool UIWidget::propagateOnKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    for (const UIWidgetPtr& child : focusedChildren(getChildren())) {
        if (child->propagateOnKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
            return true;
    }
    // A held key repeats for this widget only once it has been down for the widget's delay.
    if (autoRepeatTicks != 0 && autoRepeatTicks < m_autoRepeatDelay)
        return false;
    return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::propagateOnKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    for (const UIWidgetPtr& child : focusedChildren(getChildren())) {
        if (child->propagateOnKeyUp(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyUp(keyCode, keyboardModifiers);
}

bool UIWidget::propagateOnMouseEvent(const Point& mousePos, std::deque<UIWidgetPtr>& widgets, bool mustContain)
{
    if (isClipping() && !containsPaddingPoint(mousePos))
        return false;
    bool handled = false;
    for (const UIWidgetPtr& child : getReverseChildren()) {
        if (!takesInput(*child))
            continue;
        if (child->propagateOnMouseEvent(mousePos, widgets, true)) {
            handled = true;
            break;
        }
    }
    if (mustContain && !containsPoint(mousePos))
        return handled;
    widgets.push_back(asUIWidget());
    // A phantom widget lets the search go on into the siblings beneath it.
    if (isDraggable() || (!isPhantom() && !isOnHtml()))
        return true;
    return handled;
}

bool UIWidget::propagateOnMouseMove(const Point& mousePos, const Point& mouseMoved, std::deque<UIWidgetPtr>& widgets)
{
    if (containsPaddingPoint(mousePos)) {
        for (const UIWidgetPtr& child : getChildren()) {
            if (takesInput(*child) && child->containsPoint(mousePos))
                child->propagateOnMouseMove(mousePos, mouseMoved, widgets);
        }
    }
    widgets.push_back(asUIWidget());
    return true;
}

void UIWidget::focusParentChain(Fw::FocusReason reason)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    if (isFocusable())
        parent->focusChild(asUIWidget(), reason);
    parent->focusParentChain(reason);
}
