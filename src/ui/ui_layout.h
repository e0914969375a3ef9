// UILayout: the base of the widget layouts. A layout places the children of its parent widget; the widget
// owns it (shared, as scripts may hold it too). Updates run at once, or once later in g_dispatcher's
// deferred phase when asked from inside a running update; a counter suppresses both, and a hold gathers
// them into one.
//
// Threads: the logic thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/vtml_node.h"
#include "lua/lua_object.h"
#include "ui/ui_declarations.h"


class UILayout : public LuaObject
{
public:
    explicit UILayout(UIWidgetPtr parentWidget) : m_parentWidget(std::move(parentWidget)) {}

    void update();
    void updateLater();
    void disableUpdates() { ++m_updateDisabled; }
    void enableUpdates()
    {
        if (m_updateDisabled > 0)
            --m_updateDisabled;
    }
    bool isUpdateDisabled() const { return m_updateDisabled != 0; }
    // While held, an update is only noted; the last release runs one when any was asked for. A child's
    // style application holds its parent's layout, so that its keys cost one relayout, not one each.
    void holdUpdates() { ++m_updateHeld; }
    void releaseUpdates();
    bool isUpdating() const { return m_updating; }
    // True while internalUpdate places the children (the part of an update before onLayoutUpdate).
    bool isPlacingChildren() const { return m_placingChildren; }
    // While one is alive, the updates of anchor layouts are only noted; when the last one goes, each noted
    // layout updates once, in the order first asked. Rebuilding the anchors of n children then places them
    // once, instead of once per anchor with every sibling placed again each time.
    class DeferredAnchorUpdates
    {
    public:
        DeferredAnchorUpdates();
        ~DeferredAnchorUpdates();
        DeferredAnchorUpdates(const DeferredAnchorUpdates&) = delete;
        DeferredAnchorUpdates& operator=(const DeferredAnchorUpdates&) = delete;
    };
    bool isUpdateDeferred() const { return m_updateDeferred; }
    // Runs now the update a DeferredAnchorUpdates holds back, for a reader of the children's places.
    void updateNowIfDeferred();
    void setParent(UIWidgetPtr parentWidget) { m_parentWidget = std::move(parentWidget); }
    UIWidgetPtr getParentWidget() const { return m_parentWidget; }

    virtual void applyStyle(const std::shared_ptr<VTMLNode>& /*styleNode*/) {}
    virtual void addWidget(const UIWidgetPtr& /*widget*/) {}
    virtual void removeWidget(const UIWidgetPtr& /*widget*/) {}
    virtual bool isUIAnchorLayout() const { return false; }
    virtual bool isUIBoxLayout() const { return false; }
    virtual bool isUIHorizontalLayout() const { return false; }
    virtual bool isUIVerticalLayout() const { return false; }
    virtual bool isUIGridLayout() const { return false; }

protected:
    // Places the children; true when some child's rectangle changed.
    virtual bool internalUpdate() { return false; }
    // The update itself, once update() has found it may run.
    void runUpdate();
    // Resizes the owner later, outside the running update, to `wanted` along the axis, when its size
    // differs now. A resize posted again before this one ran leaves this one without effect: the later one
    // applies the later size, and the sizes in between would only relayout the owner for nothing.
    void postFitResize(int wanted, bool vertical);

private:
    UIWidgetPtr m_parentWidget;
    uint8_t m_updateDisabled{0};
    uint8_t m_updateHeld{0};
    bool m_updateWanted{false};
    bool m_updating{false};
    bool m_placingChildren{false};
    bool m_updateScheduled{false};
    bool m_updateDeferred{false};
    uint32_t m_fitResizeSerial{0};
};
