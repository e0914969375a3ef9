// The widgets attached to a thing or tile: they live under the game map widget, the map moves them over
// their owner each frame, and the owner's destruction or a detach destroys them.
#include <algorithm>

#include "client/map/attachable_object.h"
#include "client/map/map.h"
#include "client/world/client.h"
#include "core/logger.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// The listener a widget runs when it is destroyed, which ends its attachment.
constexpr const char* DestroyListenerName = "attached-widget-destroy";

UIWidgetPtr gameMapWidget()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    return root ? root->recursiveGetChildById(Client::MapPanelId) : nullptr;
}

} // namespace

void AttachableObject::attachWidget(const UIWidgetPtr& widget)
{
    if (!widget || std::find(m_attachedWidgets.begin(), m_attachedWidgets.end(), widget) != m_attachedWidgets.end())
        return;
    if (g_map.isWidgetAttached(widget)) {
        g_logger.error("Failed to attach widget {}, this widget is already attached to map.", widget->getId());
        return;
    }
    const auto self = selfAsAttachable();
    widget->setDraggable(false);
    if (const UIWidgetPtr map = gameMapWidget(); map && widget->getParent() != map)
        widget->setParent(map);
    m_attachedWidgets.push_back(widget);
    g_map.addAttachedWidget(widget, self);
    // The owner outlives the listener: every end of the attachment removes it first. Listening before
    // "onAttached" runs ends the attachment of a widget that the call-out destroys.
    widget->addEventListener(DestroyListenerName, [this, widget] { detachWidget(widget); });
    widget->callLuaField("onAttached", std::static_pointer_cast<LuaObject>(self));
}

bool AttachableObject::detachWidget(const UIWidgetPtr& widget)
{
    const auto removed = std::erase(m_attachedWidgets, widget);
    if (removed == 0)
        return false;
    widget->removeEventListenerByName(DestroyListenerName);
    widget->callLuaField("onDetached", selfAsLuaObject());
    g_map.removeAttachedWidget(widget);
    return true;
}

bool AttachableObject::detachWidgetById(const std::string& id)
{
    const auto it = std::find_if(m_attachedWidgets.begin(), m_attachedWidgets.end(),
                                 [&id](const UIWidgetPtr& widget) { return widget->getId() == id; });
    if (it == m_attachedWidgets.end())
        return false;
    const UIWidgetPtr widget = *it;
    m_attachedWidgets.erase(it);
    // Told before it is destroyed: destruction drops its script fields, "onDetached" with them.
    widget->removeEventListenerByName(DestroyListenerName);
    widget->callLuaField("onDetached", selfAsLuaObject());
    g_map.removeAttachedWidget(widget);
    return true;
}

UIWidgetPtr AttachableObject::getAttachedWidgetById(const std::string& id) const
{
    const auto it = std::find_if(m_attachedWidgets.begin(), m_attachedWidgets.end(),
                                 [&id](const UIWidgetPtr& widget) { return widget->getId() == id; });
    return it == m_attachedWidgets.end() ? nullptr : *it;
}

void AttachableObject::clearAttachedWidgets(bool callEvent)
{
    const std::vector<UIWidgetPtr> widgets = std::exchange(m_attachedWidgets, {});
    for (const UIWidgetPtr& widget : widgets) {
        widget->removeEventListenerByName(DestroyListenerName);
        if (callEvent)
            widget->callLuaField("onDetached", selfAsLuaObject());
        g_map.removeAttachedWidget(widget);
    }
}
