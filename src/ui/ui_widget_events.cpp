// The widget events that call scripts, the text-event listener bits, named listeners and sounds.
#include <algorithm>

#include "core/clock.h"
#include "graphics/draw_pool.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_anchor_layout.h"
#include "sound/sound_manager.h"
#include "ui/ui_widget.h"
#include "ui/interface_repaint.h"

namespace {

// A second left press within this many milliseconds of the first is a double click.
constexpr int64_t DoubleClickMillis = 200;

} // namespace

void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Text is re-wrapped when the size changed, or when the width used for the last wrap no longer
    // matches the new width even though the old and new rects agree.
    if (isTextWrap() && (oldRect.width() != newRect.width() || oldRect.height() != newRect.height() ||
                         m_lastWrapWidth != newRect.width()))
        updateText();
    // Children the anchor layout does not place are kept inside this widget.
    const bool anchorLayout = m_layout && m_layout->isUIAnchorLayout();
    // Iterates a local copy of the list, so changes to the children during the loop do not affect
    // it.
    const auto children = getChildren();
    for (const UIWidgetPtr& child : children) {
        if (child->isHidden())
            continue;
        // The static_pointer_cast is reached only after isUIAnchorLayout() has confirmed the
        // layout's type.
        if (anchorLayout && std::static_pointer_cast<UIAnchorLayout>(m_layout)->hasAnchors(child))
            continue;
        child->bindRectToParent();
    }
    // The event key is built once and reused for every call; Lua receives the new rect before the
    // old one.
    static const LuaEventKey geometryChangeEvent("onGeometryChange");
    callLuaField(geometryChangeEvent, newRect, oldRect);
    markForRepaint();
}

void UIWidget::onLayoutUpdate()
{
    static const LuaEventKey layoutUpdateEvent("onLayoutUpdate");
    callLuaField(layoutUpdateEvent);
}

void UIWidget::onFocusChange(bool focused, Fw::FocusReason reason)
{
    callLuaField("onFocusChange", focused, static_cast<int>(reason));
}

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                  Fw::FocusReason reason)
{
    callLuaField("onChildFocusChange", focusedChild, unfocusedChild, static_cast<int>(reason));
}

void UIWidget::onHoverChange(bool hovered) { callLuaField("onHoverChange", hovered); }

void UIWidget::onVisibilityChange(bool visible)
{
    // A widget that is not anchored is placed inside its parent again each time it is shown or
    // hidden.
    if (!isAnchored())
        bindRectToParent();
    callLuaField("onVisibilityChange", visible);
}

// Every query handler returns callLuaQuery's result, which the caller uses to decide whether the
// event counts as handled.
bool UIWidget::onDragEnter(const Point& mousePos) { return callLuaQuery("onDragEnter", mousePos); }

bool UIWidget::onDragLeave(const UIWidgetPtr& droppedWidget, const Point& mousePos)
{
    return callLuaQuery("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaQuery("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(const UIWidgetPtr& draggedWidget, const Point& mousePos)
{
    return callLuaQuery("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(const std::string& keyText) { return callLuaQuery("onKeyText", keyText); }

bool UIWidget::onKeyDown(uint8_t keyCode, int keyboardModifiers)
{
    // The uint8_t key codes are cast to int before they are passed to Lua.
    return callLuaQuery("onKeyDown", static_cast<int>(keyCode), keyboardModifiers);
}

bool UIWidget::onKeyPress(uint8_t keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return callLuaQuery("onKeyPress", static_cast<int>(keyCode), keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onKeyUp(uint8_t keyCode, int keyboardModifiers)
{
    return callLuaQuery("onKeyUp", static_cast<int>(keyCode), keyboardModifiers);
}

// Only left presses take part in double-click detection. With presses at 0, 150 and 300 ms, the
// first starts the timer, the second (150 ms, not over 200) calls onDoubleClick, and the third
// finds the timer stopped and starts it again.
bool UIWidget::onMousePress(const Point& mousePos, uint8_t button)
{
    constexpr uint8_t LeftButton = 1;
    if (button == LeftButton) {
        // The test is strictly greater than, so a second press exactly 200 ms after the first
        // still counts as a double click.
        if (!m_clickTimer.running() || m_clickTimer.ticksElapsed() > DoubleClickMillis) {
            m_clickTimer.restart();
        } else {
            // A double click that the handler accepts returns at once, so Lua's onMousePress is
            // not called and the click position is not updated.
            if (onDoubleClick(mousePos))
                return true;
            // A third quick press starts a new sequence.
            m_clickTimer.stop();
        }
        m_lastClickPosition = mousePos;
    }
    return callLuaQuery("onMousePress", mousePos, static_cast<int>(button));
}

bool UIWidget::onMouseRelease(const Point& mousePos, uint8_t button)
{
    return callLuaQuery("onMouseRelease", mousePos, static_cast<int>(button));
}

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaQuery("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, uint8_t direction)
{
    return callLuaQuery("onMouseWheel", mousePos, static_cast<int>(direction));
}

// The click sound plays before any Lua handler runs. onTextClick fires only when the
// EVENT_TEXT_CLICK bit is set and text lies under the pointer, and its result does not change the
// return value.
bool UIWidget::onClick(const Point& mousePos)
{
    playSound(ClickSound);
    if (hasEventListener(EVENT_TEXT_CLICK)) {
        const std::string text = getTextByPos(mousePos);
        if (!text.empty())
            callLuaField("onTextClick", text, mousePos);
    }
    return callLuaQuery("onClick", mousePos);
}

bool UIWidget::onDoubleClick(const Point& mousePos) { return callLuaQuery("onDoubleClick", mousePos); }

void UIWidget::onTextHoverChange(const std::string& text, bool hovered)
{
    callLuaField("onTextHoverChange", text, hovered);
}

void UIWidget::onTextChange(const std::string& text, const std::string& oldText)
{
    callLuaField("onTextChange", text, oldText);
}

void UIWidget::onFontChange(const std::string& font) { callLuaField("onFontChange", font); }

void UIWidget::setEventListener(uint8_t events)
{
    // Returns early if any bit of the mask is already set, so a mask that mixes set and unset bits
    // adds nothing.
    if (m_eventListeners & events)
        return;
    m_eventListeners |= events;
    // Glyph rectangles are built only when exactly one text flag is passed and none exist yet; a
    // combined mask skips this step.
    if ((events == EVENT_TEXT_CLICK || events == EVENT_TEXT_HOVER) && m_textEventRects.empty()) {
        updateTextGlyphRects();
        // The regions' underlines come with their rectangles.
        markForRepaint();
    }
}

void UIWidget::removeEventListener(uint8_t events)
{
    // Likewise, all the given bits are cleared as soon as any one of them is set.
    if (!(m_eventListeners & events))
        return;
    m_eventListeners &= static_cast<uint8_t>(~events);
}

void UIWidget::addEventListener(const std::string& name, std::function<void()> callback)
{
    const auto it = std::find_if(m_namedListeners.begin(), m_namedListeners.end(),
                                 [&name](const auto& listener) { return listener.first == name; });
    // Duplicate names are ignored, so the first callback registered under a name is kept.
    if (it == m_namedListeners.end())
        m_namedListeners.emplace_back(name, std::move(callback));
}

// Does nothing on a destroyed widget; otherwise removes every entry with that name.
void UIWidget::removeEventListenerByName(const std::string& name)
{
    if (isDestroyed())
        return;
    std::erase_if(m_namedListeners, [&name](const auto& listener) { return listener.first == name; });
}

void UIWidget::addSound(int kind, int soundId)
{
    // Kinds of 0 or below are ignored here, and a sound id of 0 or below removes the kind's
    // mapping instead of storing it.
    if (kind <= 0)
        return;
    if (soundId > 0)
        m_sounds[kind] = soundId;
    else
        m_sounds.erase(kind);
}

void UIWidget::removeSound(int kind)
{
    // Unlike addSound, a kind of 0 or below clears every sound.
    if (kind <= 0)
        m_sounds.clear();
    else
        m_sounds.erase(kind);
}

void UIWidget::playSound(int kind) const
{
    if (kind <= 0)
        return;
    // getSound gives 0 for an unmapped kind, so only kinds mapped to a positive id play.
    if (const int soundId = getSound(kind); soundId > 0)
        g_sounds.playAudioFileById(soundId);
}

int UIWidget::getSound(int kind) const
{
    const auto it = m_sounds.find(kind);
    return it == m_sounds.end() ? 0 : it->second;
}
