// The derived states of a widget, focus among children, child locks, input grabs, and the enabled,
// visible, focusable, checked and on switches that feed the states.
#include <algorithm>
#include <string>

#include "app/platform/platform.h"
#include "core/logger.h"
#include "core/string_utils.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// DisabledState and HiddenState use this: they hold when this widget or any ancestor has the flag
// clear. A null widget gives false.
bool computeWalkUp(const UIWidget* widget, uint64_t flag)
{
    // True at the first widget, going up, whose own flag is clear.
    for (; widget; widget = widget->getParent().get()) {
        if (!widget->testFlag(flag))
            return true;
    }
    return false;
}

} // namespace

// Recomputes one state bit from the widget tree and the UI manager. value matters only for hover
// and pressed on widgets where isOnHtml is true.
void UIWidget::updateState(Fw::WidgetState state, bool value)
{
    if (isDestroyed() || state == Fw::InvalidState)
        return;

    bool newStatus = false;
    switch (state) {
    case Fw::ActiveState: {
        newStatus = true;
        // Active needs every widget from this one up to be enabled and the focused child of its
        // parent. With A holding B holding C, and C focused in B but B not focused in A, C is not
        // active. The root only needs to be enabled.
        for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
            if (!widget->testFlag(PropEnabled) ||
                (widget->m_parent && widget->m_parent->m_focusedChild.get() != widget)) {
                newStatus = false;
                break;
            }
        }
        break;
    }
    case Fw::FocusState:
        newStatus = m_parent && m_parent->m_focusedChild.get() == this;
        break;
    case Fw::HoverState:
        newStatus = isOnHtml() ? value : g_ui.getHoveredWidget().get() == this && !(m_states & Fw::DisabledState);
        break;
    case Fw::PressedState:
        newStatus = isOnHtml() ? value : g_ui.getPressedWidget().get() == this;
        break;
    case Fw::DisabledState:
        newStatus = computeWalkUp(this, PropEnabled);
        break;
    case Fw::FirstState:
        newStatus = m_parent && indexInParent() == 1;
        break;
    case Fw::MiddleState:
        // A widget without a parent counts as middle. A single child is both first and last, and
        // never middle.
        newStatus = !m_parent || (indexInParent() != 1 && indexInParent() != m_parent->getChildCount());
        break;
    case Fw::LastState:
        newStatus = m_parent && indexInParent() == m_parent->getChildCount();
        break;
    case Fw::AlternateState:
        // Odd 1-based positions alternate: the 1st, 3rd and 5th children.
        newStatus = m_parent && indexInParent() % 2 == 1;
        break;
    case Fw::DraggingState:
        newStatus = g_ui.getDraggingWidget().get() == this;
        break;
    case Fw::HiddenState:
        newStatus = computeWalkUp(this, PropVisible);
        break;
    case Fw::MobileState:
        newStatus = g_platform.isMobile();
        break;
    default:
        // Checked and on are set only by their setters.
        return;
    }

    const auto bit = static_cast<uint32_t>(state);
    const bool oldStatus = (m_states & bit) != 0;
    // Active, Disabled and Hidden depend on ancestors, so a change here recomputes every child,
    // which recurses down. When this widget's status does not change, the subtree is left as it
    // is.
    const bool inherited = state == Fw::ActiveState || state == Fw::DisabledState || state == Fw::HiddenState;
    if (inherited && newStatus != oldStatus) {
        // The subtree follows before this widget's own bit changes.
        const auto children = getChildren();
        for (const UIWidgetPtr& child : children)
            child->updateState(state);
    }

    // The bit is written even when unchanged. Only a real change restyles and triggers the
    // follow-ups below.
    if (newStatus)
        m_states |= bit;
    else
        m_states &= ~bit;
    if (newStatus == oldStatus)
        return;

    updateStyle();
    // A hovered widget that becomes enabled makes the UI manager recompute hover. A hidden change
    // reports visibility as the opposite of hidden.
    if (state == Fw::DisabledState && !newStatus && hasState(Fw::HoverState))
        g_ui.updateHoveredWidget(false);
    else if (state == Fw::HiddenState)
        onVisibilityChange(!newStatus);
}

void UIWidget::updateStates()
{
    if (isDestroyed())
        return;
    // Each single-bit state below LastWidgetState is recomputed in turn. Checked and on fall
    // through the default branch untouched.
    for (int32_t state = 1; state != Fw::LastWidgetState; state <<= 1)
        updateState(static_cast<Fw::WidgetState>(state));
}

// The name is lower-cased and trimmed with the stdext helpers, then matched exactly against the
// table, so " Hover " gives HoverState. Any other name gives InvalidState.
Fw::WidgetState UIWidget::translateState(std::string_view name)
{
    std::string text(name);
    stdext::tolower(text);
    stdext::trim(text);
    static constexpr std::pair<std::string_view, Fw::WidgetState> Names[] = {
        {"active", Fw::ActiveState},       {"focus", Fw::FocusState},         {"hover", Fw::HoverState},
        {"pressed", Fw::PressedState},     {"disabled", Fw::DisabledState},   {"checked", Fw::CheckedState},
        {"on", Fw::OnState},               {"first", Fw::FirstState},         {"middle", Fw::MiddleState},
        {"last", Fw::LastState},           {"alternate", Fw::AlternateState}, {"dragging", Fw::DraggingState},
        {"hidden", Fw::HiddenState},       {"mobile", Fw::MobileState},
    };
    for (const auto& [stateName, state] : Names) {
        if (text == stateName)
            return state;
    }
    return Fw::InvalidState;
}

bool UIWidget::isHovered(bool includeChildren) const
{
    // With includeChildren, it is also true when a direct child's id equals the hovered widget's
    // id.
    return hasState(Fw::HoverState) || (includeChildren && getHoveredChild() != nullptr);
}

void UIWidget::focus()
{
    // Focus is always granted through the parent's focusChild. A non-focusable, destroyed or
    // parentless widget is ignored.
    if (!testFlag(PropFocusable) || isDestroyed() || !m_parent)
        return;
    m_parent->focusChild(asUIWidget(), Fw::ActiveFocusReason);
}

// A null child clears focus, and a child not held by this widget is refused with an error.
// m_focusedChild is swapped first so that both widgets' state updates see the new focus. The new
// child gets its reason, states and callback before the old one loses them, then this widget is
// told.
void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    if (isDestroyed() || child == m_focusedChild)
        return;
    if (child && !hasChild(child)) {
        g_logger.error("Attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr oldFocused = std::exchange(m_focusedChild, child);
    if (child) {
        child->m_lastFocusReason = reason;
        child->updateState(Fw::FocusState);
        child->updateState(Fw::ActiveState);
        child->onFocusChange(true, reason);
    }
    if (oldFocused) {
        oldFocused->m_lastFocusReason = reason;
        oldFocused->updateState(Fw::FocusState);
        oldFocused->updateState(Fw::ActiveState);
        oldFocused->onFocusChange(false, reason);
    }
    onChildFocusChange(child, oldFocused, reason);
}

bool UIWidget::isFocusEligible() const
{
    return testFlag(PropEnabled) && testFlag(PropFocusable) && !isHidden();
}

// With rotate, candidates start just after the focused child and wrap around, leaving it out. With
// children A B C D and B focused, the order is C D A; without rotate it is C D. The first enabled,
// focusable, non-hidden candidate takes focus, and if none qualifies focus stays.
void UIWidget::focusNextChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    std::vector<UIWidgetPtr> candidates;
    if (rotate) {
        candidates.assign(m_children.begin(), m_children.end());
        const auto focused = std::find(candidates.begin(), candidates.end(), m_focusedChild);
        if (m_focusedChild && focused != candidates.end()) {
            std::rotate(candidates.begin(), focused, candidates.end());
            candidates.erase(candidates.begin());
        }
    } else {
        auto start = m_children.begin();
        if (m_focusedChild) {
            start = std::find(m_children.begin(), m_children.end(), m_focusedChild);
            if (start != m_children.end())
                ++start;
        }
        candidates.assign(start, m_children.end());
    }
    for (const UIWidgetPtr& candidate : candidates) {
        if (candidate->isFocusEligible()) {
            if (candidate != m_focusedChild)
                focusChild(candidate, reason);
            return;
        }
    }
}

// The mirror of focusNextChild over the reversed list. With A B C D and C focused, rotate tries B
// A D and no rotate tries B A.
void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    std::vector<UIWidgetPtr> candidates;
    if (rotate) {
        candidates.assign(m_children.rbegin(), m_children.rend());
        const auto focused = std::find(candidates.begin(), candidates.end(), m_focusedChild);
        if (m_focusedChild && focused != candidates.end()) {
            std::rotate(candidates.begin(), focused, candidates.end());
            candidates.erase(candidates.begin());
        }
    } else {
        auto start = m_children.rbegin();
        if (m_focusedChild) {
            start = std::find(m_children.rbegin(), m_children.rend(), m_focusedChild);
            if (start != m_children.rend())
                ++start;
        }
        candidates.assign(start, m_children.rend());
    }
    for (const UIWidgetPtr& candidate : candidates) {
        if (candidate->isFocusEligible()) {
            if (candidate != m_focusedChild)
                focusChild(candidate, reason);
            return;
        }
    }
}

void UIWidget::lock()
{
    if (m_parent)
        m_parent->lockChild(asUIWidget());
}

void UIWidget::unlock()
{
    if (m_parent)
        m_parent->unlockChild(asUIWidget());
}

void UIWidget::setEnabledFlag(bool enabled)
{
    // A no-op when unchanged. Disabled is recomputed first and spreads to the subtree, then
    // Active, and the onEnabled Lua field is called last.
    if (testFlag(PropEnabled) == enabled)
        return;
    setProperty(PropEnabled, enabled);
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
    callLuaField("onEnabled", enabled);
}

// Locked children form a stack with the newest at the front; relocking a child unlocks it first so
// it moves back to the front. Every child except the locked one is disabled, the locked one is
// enabled, and it takes focus if it is focusable.
void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    if (isChildLocked(child))
        unlockChild(child);
    const auto children = getChildren();
    for (const UIWidgetPtr& widget : children)
        widget->setEnabledFlag(widget == child);
    m_lockedChildren.insert(m_lockedChildren.begin(), child);
    if (child->isFocusable())
        focusChild(child, Fw::ActiveFocusReason);
}

// After removal, the front lock left becomes the only enabled child. Locks B then A give [A, B];
// unlocking A enables only B. With no lock left, every child is enabled, whatever its flag was
// before locking.
void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto it = std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child);
    if (it == m_lockedChildren.end())
        return;
    m_lockedChildren.erase(it);

    const UIWidgetPtr top = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    const auto children = getChildren();
    for (const UIWidgetPtr& widget : children)
        widget->setEnabledFlag(!top || widget == top);
    if (top && top->isFocusable())
        focusChild(top, Fw::ActiveFocusReason);
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child) const
{
    return std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

void UIWidget::grabKeyboard()
{
    if (!isDestroyed())
        g_ui.setKeyboardReceiver(asUIWidget());
}

void UIWidget::grabMouse()
{
    if (!isDestroyed())
        g_ui.setMouseReceiver(asUIWidget());
}

void UIWidget::ungrabKeyboard()
{
    // Only the current holder can release the grab, which goes back to the root widget.
    if (g_ui.getKeyboardReceiver().get() == this)
        g_ui.setKeyboardReceiver(g_ui.getRootWidget());
}

void UIWidget::ungrabMouse()
{
    if (g_ui.getMouseReceiver().get() == this)
        g_ui.setMouseReceiver(g_ui.getRootWidget());
}

void UIWidget::setEnabled(bool enabled) { setEnabledFlag(enabled); }

// The flag is set before anything else. Hiding the focused widget hands focus back to the previous
// sibling, wrapping round. Then the parent relays out, Active and Hidden are recomputed, the UI
// manager is told, a sound plays on show, and flow ancestors refresh.
void UIWidget::setVisible(bool visible)
{
    if (testFlag(PropVisible) == visible)
        return;
    setProperty(PropVisible, visible);
    if (!visible && hasState(Fw::FocusState) && m_parent)
        m_parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    updateParentLayout();
    updateState(Fw::ActiveState);
    updateState(Fw::HiddenState);
    if (!isDestroyed())
        g_ui.onWidgetPresenceChange(asUIWidget());
    if (visible)
        playSound(DisplaySound);
    refreshFlowAncestors(true);
}

void UIWidget::showChildren()
{
    // const auto copies the child list, so show callbacks that add or remove children do not
    // disturb the loop.
    const auto children = getChildren();
    for (const UIWidgetPtr& child : children)
        child->show();
}

void UIWidget::hideChildren()
{
    const auto children = getChildren();
    for (const UIWidgetPtr& child : children)
        child->hide();
}

void UIWidget::setFocusable(bool focusable)
{
    if (testFlag(PropFocusable) == focusable)
        return;
    setProperty(PropFocusable, focusable);
    if (!m_parent)
        return;
    // A newly focusable widget takes focus only when its parent has no focused child and an
    // auto-focus policy other than AutoFocusNone. Losing focusability while focused passes focus
    // to the previous sibling.
    if (focusable) {
        if (!m_parent->m_focusedChild && m_parent->m_autoFocusPolicy != Fw::AutoFocusNone)
            focus();
    } else if (hasState(Fw::FocusState)) {
        m_parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    }
}

void UIWidget::setChecked(bool checked)
{
    // Checked is set here directly, because updateState leaves it alone. Restyling and the
    // onCheckChange Lua call happen only on a real change.
    const uint32_t oldStates = m_states;
    if (checked)
        m_states |= Fw::CheckedState;
    else
        m_states &= ~static_cast<uint32_t>(Fw::CheckedState);
    if (m_states != oldStates) {
        updateStyle();
        callLuaField("onCheckChange", checked);
    }
}

void UIWidget::setOn(bool on)
{
    // Like setChecked, but with no Lua callback.
    const uint32_t oldStates = m_states;
    if (on)
        m_states |= Fw::OnState;
    else
        m_states &= ~static_cast<uint32_t>(Fw::OnState);
    if (m_states != oldStates)
        updateStyle();
}
