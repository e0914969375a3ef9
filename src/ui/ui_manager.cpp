#include "ui/ui_manager.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/platform/platform_window.h"
#include "core/logger.h"
#include "core/module_manager.h"
#include "core/stats.h"
#include "lua/lua_interface.h"
#include "ui/interface_repaint.h"
#include "ui/ui_widget.h"

UIManager g_ui;

namespace {

bool contains(const std::deque<UIWidgetPtr>& widgets, const UIWidgetPtr& widget)
{
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

// Destroyed widgets are checked for lingering references this long after the first of a batch.
constexpr int32_t DestroyedWidgetsCheckDelay = 1000;

// Drops `widget` from the list, searched from both ends: the widgets of a page destroyed one by one, in
// document order or against it, sit at one end of a long list of hovered siblings, so each costs O(1).
void forget(std::deque<UIWidgetPtr>& widgets, const UIWidgetPtr& widget)
{
    size_t low = 0;
    size_t high = widgets.size();
    while (low < high) {
        if (widgets[low] == widget) {
            widgets.erase(widgets.begin() + static_cast<std::ptrdiff_t>(low));
            return;
        }
        --high;
        if (high > low && widgets[high] == widget) {
            widgets.erase(widgets.begin() + static_cast<std::ptrdiff_t>(high));
            return;
        }
        ++low;
    }
}

} // namespace

void UIManager::init()
{
    m_rootWidget = UIWidget::create();
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
}

void UIManager::terminate()
{
    if (m_rootWidget)
        m_rootWidget->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    m_rootWidget = nullptr;
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    m_destroyedWidgets.clear();
    m_destroyedWidgetsCheckEvent = nullptr;
    clearStyles();
    m_hoveredWidgets.clear();
    m_pressedWidgets.clear();
    m_hoveredText.clear();
}

void UIManager::resize(const Size& size)
{
    if (!m_rootWidget)
        return;
    m_rootWidget->setRect(Rect(m_rootWidget->getPosition(), size));
}

void UIManager::updateHoveredWidget(bool now)
{
    if (m_hoverUpdateScheduled && !now)
        return;
    auto update = [this] {
        m_hoverUpdateScheduled = false;
        if (!m_rootWidget)
            return;
        const Point mousePos = g_window.getMousePosition();
        UIWidgetPtr hovered = m_rootWidget->recursiveGetChildByPos(mousePos, false);
        // On an HTML page every widget under the pointer is hovered, the deepest and its containers alike. Off
        // a page the list empties, so no container stays hovered after the pointer has left it.
        std::deque<UIWidgetPtr> underPointer;
        if (hovered && hovered->isOnHtml() && m_mouseReceiver)
            m_mouseReceiver->propagateOnMouseEvent(mousePos, underPointer, false);
        const std::deque<UIWidgetPtr> wasUnderPointer = updateHoveredWidgets(std::move(underPointer));
        // A widget of the page whose hover the list decided is not told again below.
        const auto listed = [&](const UIWidgetPtr& widget) {
            return widget->isOnHtml() && (contains(wasUnderPointer, widget) || contains(m_hoveredWidgets, widget));
        };

        if (hovered && hovered->isDisabled())
            hovered = nullptr;
        if (hovered == m_hoveredWidget)
            return;
        const UIWidgetPtr old = std::exchange(m_hoveredWidget, hovered);
        if (old) {
            if (!listed(old)) {
                old->updateState(Fw::HoverState, false);
                old->onHoverChange(false);
            }
            if (old->hasEventListener(EVENT_TEXT_HOVER) && !m_hoveredText.empty()) {
                old->onTextHoverChange(m_hoveredText, false);
                m_hoveredText.clear();
            }
        }
        if (hovered && !listed(hovered)) {
            hovered->updateState(Fw::HoverState, true);
            hovered->onHoverChange(true);
        }
    };
    if (now) {
        update();
        return;
    }
    m_hoverUpdateScheduled = true;
    g_dispatcher.deferEvent(update);
}

std::deque<UIWidgetPtr> UIManager::updateHoveredWidgets(std::deque<UIWidgetPtr> underPointer)
{
    std::deque<UIWidgetPtr> old = std::exchange(m_hoveredWidgets, underPointer);
    for (const UIWidgetPtr& widget : old)
        widget->setProperty(UIWidget::PropHoverListed, false);
    for (const UIWidgetPtr& widget : m_hoveredWidgets)
        widget->setProperty(UIWidget::PropHoverListed, true);
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        if (contains(underPointer, *it))
            continue;
        (*it)->updateState(Fw::HoverState, false);
        (*it)->onHoverChange(false);
    }
    for (const UIWidgetPtr& widget : underPointer) {
        if (widget->isDisabled() || contains(old, widget))
            continue;
        widget->updateState(Fw::HoverState, true);
        widget->onHoverChange(true);
    }
    return old;
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newPressed, const Point& clickedPos, bool fireClicks)
{
    const UIWidgetPtr old = std::exchange(m_pressedWidget, newPressed);
    if (fireClicks && old && !old->isDisabled() && old->containsPoint(clickedPos))
        old->onClick(clickedPos);
    if (newPressed)
        newPressed->updateState(Fw::PressedState);
    if (old)
        old->updateState(Fw::PressedState);
}

void UIManager::updatePressedWidget(const std::deque<UIWidgetPtr>& newPressed, const Point& clickedPos,
                                    bool fireClicks)
{
    const std::deque<UIWidgetPtr> old = std::exchange(m_pressedWidgets, newPressed);
    m_pressedWidget = newPressed.empty() ? nullptr : newPressed.front();
    for (const UIWidgetPtr& widget : newPressed) {
        if (!widget->isDisabled())
            widget->updateState(Fw::PressedState, true);
    }
    // The outermost first: a container hears its click before the widgets inside it.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        const UIWidgetPtr& widget = *it;
        if (fireClicks && !widget->isDisabled() && widget->containsPoint(clickedPos))
            widget->onClick(clickedPos);
        widget->updateState(Fw::PressedState, false);
    }
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickedPos)
{
    bool accepted = false;
    const UIWidgetPtr old = std::exchange(m_draggingWidget, nullptr);
    if (old) {
        UIWidgetPtr dropTarget;
        if (clickedPos != Point(0, 0) && m_rootWidget) {
            for (const UIWidgetPtr& widget : m_rootWidget->recursiveGetChildrenByPos(clickedPos)) {
                if (widget->onDrop(old, clickedPos)) {
                    dropTarget = widget;
                    break;
                }
            }
        }
        accepted = old->onDragLeave(dropTarget, clickedPos);
        old->updateState(Fw::DraggingState);
    }
    if (draggingWidget && draggingWidget->onDragEnter(clickedPos)) {
        m_draggingWidget = draggingWidget;
        draggingWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

void UIManager::onWidgetPresenceChange(const UIWidgetPtr& widget)
{
    // A widget added, removed, shown or hidden changes what the interface draws.
    repaintInterfacePool();
    if (widget && widget->containsPoint(g_window.getMousePosition())) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    // Timed by hand: the sample carries the widget (and its parent) as its extra text.
    const bool timed = !g_stats.isPaused();
    const auto start = std::chrono::steady_clock::now();
    const auto recordTime = [&] {
        if (!timed)
            return;
        auto record = std::make_unique<StatsRecord>();
        record->name = "UIManager::onWidgetDestroy";
        record->extra = widget->getId();
        if (const UIWidgetPtr parent = widget->getParent())
            record->extra += " (" + parent->getId() + ")";
        record->duration = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        g_stats.add(StatsMainLoop, std::move(record));
    };
    if (m_keyboardReceiver == widget)
        m_keyboardReceiver = m_rootWidget;
    if (m_mouseReceiver == widget)
        m_mouseReceiver = m_rootWidget;
    if (m_hoveredWidget == widget) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
    // The pressed widget is let go without a click: a destroyed widget is no target for one.
    const bool wasPressed = m_pressedWidget == widget;
    if (wasPressed) {
        m_pressedWidget = nullptr;
        widget->updateState(Fw::PressedState);
    }
    if (m_draggingWidget == widget)
        updateDraggingWidget(nullptr, Point(0, 0));
    // Whether it was on a page is gone with its node by now; widgets of the lists are forgotten all the same.
    forget(m_pressedWidgets, widget);
    // A page loaded under the pointer may leave all its siblings listed, and they are destroyed one by one.
    if (widget->testFlag(UIWidget::PropHoverListed)) {
        forget(m_hoveredWidgets, widget);
        widget->setProperty(UIWidget::PropHoverListed, false);
    }
    // The containers pressed with it are still held: the next of them leads, so the release lets them go.
    if (wasPressed && !m_pressedWidgets.empty())
        m_pressedWidget = m_pressedWidgets.front();

    if (g_modules.isAutoReloadEnabled() && widget != m_rootWidget && m_rootWidget) {
        m_destroyedWidgets.push_back(widget);
        if (!m_destroyedWidgetsCheckEvent || m_destroyedWidgetsCheckEvent->isExecuted())
            m_destroyedWidgetsCheckEvent = g_dispatcher.scheduleEvent([this] { checkDestroyedWidgets(); },
                                                                      DestroyedWidgetsCheckDelay);
    }
    recordTime();
}

void UIManager::checkDestroyedWidgets()
{
    g_lua.collectGarbage();
    auto widgets = std::make_shared<std::deque<UIWidgetPtr>>(std::move(m_destroyedWidgets));
    m_destroyedWidgets.clear();
    g_dispatcher.scheduleEvent(
        [widgets] {
            g_lua.collectGarbage();
            for (const UIWidgetPtr& widget : *widgets) {
                const long references = widget.use_count();
                if (references != 1)
                    g_logger.warning("Widget '{}' destroyed but still have {} reference(s) left", widget->getId(),
                                     references - 1);
            }
        },
        1);
}
