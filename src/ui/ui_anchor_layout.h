// The anchor layout, the default layout of a widget with children: each child may tie its edges to the
// edges of its parent (its padding rectangle) or of a sibling. UIAnchor is one tied edge, UIAnchorGroup the
// anchors of one child. The layout is owned by its parent widget; anchors and groups by the layout.
//
// Threads: the logic thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/ui_layout.h"

class UIAnchor : public std::enable_shared_from_this<UIAnchor>
{
public:
    UIAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
        : m_anchoredEdge(anchoredEdge), m_hookedEdge(hookedEdge), m_hookedWidgetId(hookedWidgetId) {}
    virtual ~UIAnchor() = default;

    // The widget the anchor follows, seen from `widget` inside `parentWidget`; null when there is none.
    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget);
    // The coordinate of the hooked edge.
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget);

    Fw::AnchorEdge getAnchoredEdge() const { return m_anchoredEdge; }
    Fw::AnchorEdge getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }
    void setHook(std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
    {
        m_hookedWidgetId = hookedWidgetId;
        m_hookedEdge = hookedEdge;
    }

private:
    Fw::AnchorEdge m_anchoredEdge;
    Fw::AnchorEdge m_hookedEdge;
    std::string m_hookedWidgetId;
};

class UIAnchorGroup : public std::enable_shared_from_this<UIAnchorGroup>
{
public:
    // Each anchored edge at most once, in the order the edges were first anchored.
    std::vector<UIAnchorPtr> anchors;
    bool updated{true};
    // Set while the group's child is being placed: a hook back into it closes a cycle.
    bool resolving{false};
};

class UIAnchorLayout : public UILayout
{
public:
    explicit UIAnchorLayout(UIWidgetPtr parentWidget) : UILayout(std::move(parentWidget)) {}

    void addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId,
                   Fw::AnchorEdge hookedEdge);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchors(const UIWidgetPtr& anchoredWidget) const;
    UIAnchorGroupPtr getAnchorGroup(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId);

    void addWidget(const UIWidgetPtr& widget) override;
    void removeWidget(const UIWidgetPtr& widget) override;
    bool isUIAnchorLayout() const override { return true; }

protected:
    bool internalUpdate() override;
    // The child's group, made empty when it has none.
    UIAnchorGroupPtr ensureAnchorGroup(const UIWidgetPtr& anchoredWidget);
    // Places one child after the widgets it hooks; `first` is where the current chain of hooks started.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first);

private:
    // Keyed by the child's identity; the child is kept so the update can place it.
    std::unordered_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorGroups;
};

namespace Fw {
// "top", "bottom", "left", "right", "verticalCenter", "horizontalCenter" in any case, blanks ignored.
AnchorEdge translateAnchorEdge(std::string_view name);
} // namespace Fw
