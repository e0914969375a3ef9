// Input dispatch of the UI manager: keys along the focus chain, presses, releases and clicks, moves with hover
// and drag start, wheel turns, and the hovered text-event region.
#include <algorithm>
#include <cmath>

#include "app/platform/platform_window.h"
#include "core/event_dispatcher.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// A pressed draggable widget is offered the drag once the pointer is this far from where it was pressed.
constexpr float DragStartDistance = 4.0f;

float distanceBetween(const Point& a, const Point& b)
{
    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

} // namespace

void UIManager::inputEvent(const InputEvent& event)
{
    switch (event.type) {
        case Fw::KeyTextInputEvent:
            if (m_keyboardReceiver)
                m_keyboardReceiver->propagateOnKeyText(event.keyText);
            break;
        case Fw::KeyDownInputEvent:
            if (m_keyboardReceiver)
                m_keyboardReceiver->propagateOnKeyDown(event.keyCode, static_cast<int>(event.keyboardModifiers));
            break;
        case Fw::KeyPressInputEvent:
            if (m_keyboardReceiver)
                m_keyboardReceiver->propagateOnKeyPress(event.keyCode, static_cast<int>(event.keyboardModifiers),
                                                        event.autoRepeatTicks);
            break;
        case Fw::KeyUpInputEvent:
            if (m_keyboardReceiver)
                m_keyboardReceiver->propagateOnKeyUp(event.keyCode, static_cast<int>(event.keyboardModifiers));
            break;
        case Fw::MousePressInputEvent: onMousePressEvent(event); break;
        case Fw::MouseReleaseInputEvent: onMouseReleaseEvent(event); break;
        case Fw::MouseMoveInputEvent: onMouseMoveEvent(event); break;
        case Fw::MouseWheelInputEvent: {
            if (!m_rootWidget)
                break;
            // From the root: a widget that grabbed the mouse does not keep the wheel from the others.
            std::deque<UIWidgetPtr> widgets;
            m_rootWidget->propagateOnMouseEvent(event.mousePos, widgets, false);
            for (const UIWidgetPtr& widget : widgets) {
                if (widget->onMouseWheel(event.mousePos, event.wheelDirection))
                    break;
            }
            break;
        }
        default: break;
    }
}

void UIManager::onMousePressEvent(const InputEvent& event)
{
    if (!m_mouseReceiver)
        return;
    const Point& pos = event.mousePos;
    std::deque<UIWidgetPtr> widgets;
    m_mouseReceiver->propagateOnMouseEvent(pos, widgets, false);

    if (event.mouseButton == Fw::MouseLeftButton && !m_mouseReceiver->isHidden()) {
        UIWidgetPtr pressed = m_mouseReceiver->recursiveGetChildByPos(pos, false);
        const bool onHtml = pressed && pressed->isOnHtml();
        if (pressed && pressed->isDisabled())
            pressed = nullptr;
        // On an HTML page the containers under the pointer are pressed with it.
        if (onHtml)
            updatePressedWidget(pressed ? widgets : std::deque<UIWidgetPtr>{}, pos, true);
        else
            updatePressedWidget(pressed, pos, true);
    }

    for (const UIWidgetPtr& widget : widgets) {
        widget->focusParentChain(Fw::MouseFocusReason);
        if (widget->onMousePress(pos, event.mouseButton))
            break;
    }
}

void UIManager::onMouseReleaseEvent(const InputEvent& event)
{
    const Point& pos = event.mousePos;
    const bool leftButton = event.mouseButton == Fw::MouseLeftButton;
    bool accepted = false;
    if (m_draggingWidget && leftButton)
        accepted = updateDraggingWidget(nullptr, pos);

    if (!accepted && m_mouseReceiver) {
        std::deque<UIWidgetPtr> widgets;
        m_mouseReceiver->propagateOnMouseEvent(pos, widgets, false);
        // The pressed widget hears its release first, wherever the pointer went.
        if (m_pressedWidget) {
            std::erase(widgets, m_pressedWidget);
            widgets.push_front(m_pressedWidget);
        }
        for (const UIWidgetPtr& widget : widgets) {
            if (widget->onMouseRelease(pos, event.mouseButton))
                break;
        }
    }

    if (m_pressedWidget && leftButton) {
        // A press on a page may also have pressed containers that are not on it: the list lets all of them go.
        if (m_pressedWidget->isOnHtml() || !m_pressedWidgets.empty())
            updatePressedWidget(std::deque<UIWidgetPtr>{}, pos, !accepted);
        else
            updatePressedWidget(nullptr, pos, !accepted);
    }
}

void UIManager::onMouseMoveEvent(const InputEvent& event)
{
    const Point& pos = event.mousePos;
    const Point& moved = event.mouseMoved;
    const UIWidgetPtr pressed = m_pressedWidget;
    if (pressed && pressed->isDraggable() && pressed != m_draggingWidget &&
        distanceBetween(pressed->getLastClickPosition(), pos) >= DragStartDistance)
        updateDraggingWidget(pressed, pos - moved);

    updateHoveredWidget(true);
    if (m_hoveredWidget)
        updateHoveredText(true);

    if (m_draggingWidget && m_draggingWidget->onDragMove(pos, moved))
        return;
    if (m_pressedWidget && m_pressedWidget->onMouseMove(pos, moved))
        return;
    if (!m_mouseReceiver)
        return;
    std::deque<UIWidgetPtr> widgets;
    m_mouseReceiver->propagateOnMouseMove(pos, moved, widgets);
    for (const UIWidgetPtr& widget : widgets) {
        if (widget->onMouseMove(pos, moved))
            break;
    }
}

void UIManager::updateHoveredText(bool now)
{
    auto update = [this] {
        // Cleared first: a request dropped while this one was queued must not stay blocked.
        m_hoverTextUpdateScheduled = false;
        if (!m_rootWidget || !m_hoveredWidget || !m_hoveredWidget->hasEventListener(EVENT_TEXT_HOVER))
            return;
        const UIWidgetPtr hovered = m_hoveredWidget;
        std::string text = hovered->getTextByPos(g_window.getMousePosition());
        if (text == m_hoveredText)
            return;
        const std::string old = std::exchange(m_hoveredText, text);
        if (!old.empty())
            hovered->onTextHoverChange(old, false);
        if (!text.empty())
            hovered->onTextHoverChange(text, true);
    };
    if (now) {
        if (m_rootWidget && m_hoveredWidget)
            update();
        return;
    }
    if (m_hoverTextUpdateScheduled || !m_hoveredWidget)
        return;
    m_hoverTextUpdateScheduled = true;
    g_dispatcher.deferEvent(update);
}
