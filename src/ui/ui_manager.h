// UIManager (`g_ui`): owns the root of the widget tree, the mouse and keyboard receivers, and the pointer
// bookkeeping (hovered, pressed and dragged widgets) that widget states read, and the style registry with
// the global VTML variables that styles and vtui layouts are loaded with. init and terminate bracket its
// use; the graphical application calls them and feeds it the window size.
//
// Threads: the logic thread (the main thread during start-up and shutdown). No locks.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/platform/input_event.h"
#include "app/platform/platform.h"
#include "core/vtml_document.h"

#include "core/event_dispatcher.h"
#include "core/size.h"
#include "graphics/draw_pool_type.h"
#include "ui/interface_painter.h"
#include "ui/ui_declarations.h"

class UIManager
{
public:
    void init();
    void terminate();
    // Sets the root's size, keeping its left and top edges.
    void resize(const Size& size);
    // Fills the foreground-UI pool with the root's tree (other pools: nothing), on the thread preparing it
    // while the logic thread waits.
    void render(DrawPoolType drawPane) const;
    // Widgets that copy their settings into world objects the map also draws (items, creatures) do it in
    // syncWidgetsBeforeFrame, on the logic thread before any pool is prepared, so their drawing only reads.
    // The manager keeps them weakly; a widget asks once.
    void requestFrameSync(const UIWidgetPtr& widget);
    void syncWidgetsBeforeFrame();

    UIWidgetPtr getRootWidget() const { return m_rootWidget; }
    UIWidgetPtr getMouseReceiver() const { return m_mouseReceiver; }
    UIWidgetPtr getKeyboardReceiver() const { return m_keyboardReceiver; }
    UIWidgetPtr getDraggingWidget() const { return m_draggingWidget; }
    UIWidgetPtr getHoveredWidget() const { return m_hoveredWidget; }
    UIWidgetPtr getPressedWidget() const { return m_pressedWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }
    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }

    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }

    // Recomputes the widget under the pointer now, or once in a later deferred phase.
    void updateHoveredWidget(bool now = false);
    // Replaces the pressed widget; with fireClicks the old one is clicked when the position lies inside it.
    void updatePressedWidget(const UIWidgetPtr& newPressed, const Point& clickedPos, bool fireClicks);
    // The same for a press on an HTML page, where the widget under the pointer and its containers are pressed
    // together (the deepest first): with fireClicks each old one that holds the position is clicked,
    // outermost first.
    void updatePressedWidget(const std::deque<UIWidgetPtr>& newPressed, const Point& clickedPos, bool fireClicks);
    // Ends the current drag (asking for a drop when the position is not (0, 0)) and tries to start a new one.
    bool updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickedPos);
    // A widget was added, removed, shown or hidden: the hover follows when the pointer is inside it.
    void onWidgetPresenceChange(const UIWidgetPtr& widget);

    // Input (ui_manager_input): one window event handed to the widgets it concerns; logic thread, between
    // init and terminate.
    void inputEvent(const InputEvent& event);
    // Recomputes the text-event region under the pointer now, or once in a later deferred phase.
    void updateHoveredText(bool now = false);
    const std::string& getHoveredText() const { return m_hoveredText; }

    // Style registry and layout loading (ui_manager_styles). The loaders catch, log and return false or
    // null; the VTML forms throw.
    void clearStyles();
    bool importStyle(const std::string& fileName, bool checkDeviceStyles);
    VTMLNodePtr getStyle(std::string_view styleName);
    std::string getStyleName(const std::string& styleName);
    std::string getStyleClass(const std::string& styleName);
    UIWidgetPtr loadUI(const std::string& fileName, const UIWidgetPtr& parent);
    UIWidgetPtr loadUIFromString(const std::string& data, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& fileName);
    UIWidgetPtr createWidget(std::string_view styleName, const UIWidgetPtr& parent);
    // Throws; a tree that fails halfway is destroyed before the error goes on.
    UIWidgetPtr createWidgetFromVTML(const VTMLNodePtr& widgetNode, const UIWidgetPtr& parent);
    void importStyleFromVTML(const VTMLNodePtr& styleNode);
    void parseVariables(const VTMLNodePtr& node);
    VTMLNodePtr loadDeviceUI(const std::string& fileName, DeviceType deviceType);
    VTMLNodePtr loadOsUI(const std::string& fileName, OperatingSystem os);
    void importStylesFromDocument(const VTMLDocumentPtr& document);
    static VTMLNodePtr findMainWidgetNode(const VTMLDocumentPtr& document);
    void importVariables(const VTMLDocumentPtr& document);
    static std::string variantFileName(const std::string& fileName, const std::string& variant);
    static std::string variantStyleFileName(const std::string& fileName, const std::string& variant);

protected:
    friend class UIWidget;
    void onWidgetDestroy(const UIWidgetPtr& widget);

private:
    void checkDestroyedWidgets();
    // Makes these the hovered widgets of an HTML page, telling those that leave and those that join; returns
    // the former list.
    std::deque<UIWidgetPtr> updateHoveredWidgets(std::deque<UIWidgetPtr> underPointer);
    // Imports the document's styles and variables; returns its main widget node, throwing on a second one.
    VTMLNodePtr importLayoutDocument(const VTMLDocumentPtr& document);
    // Sets *made to the widget as soon as it exists, so a caller can undo a tree that fails further down.
    UIWidgetPtr createWidgetAt(const VTMLNodePtr& widgetNode, const UIWidgetPtr& parent, int depth,
                               UIWidgetPtr* made = nullptr);

    // Input
    void onMousePressEvent(const InputEvent& event);
    void onMouseReleaseEvent(const InputEvent& event);
    void onMouseMoveEvent(const InputEvent& event);

    UIWidgetPtr m_rootWidget;
    // Keeps the frame of the root tree it drew last, so the next may be drawn in parts.
    mutable InterfacePainter m_interfacePainter;
    std::vector<std::weak_ptr<UIWidget>> m_frameSyncWidgets;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    std::deque<UIWidgetPtr> m_hoveredWidgets;
    std::deque<UIWidgetPtr> m_pressedWidgets;
    bool m_hoverUpdateScheduled{false};
    // Input
    bool m_hoverTextUpdateScheduled{false};
    std::string m_hoveredText;
    bool m_drawDebugBoxes{false};
    std::deque<UIWidgetPtr> m_destroyedWidgets;
    // Every style under its name and its lower-case name.
    std::unordered_map<std::string, VTMLNodePtr> m_styles;
    VTMLVariables m_variables;
    ScheduledEventPtr m_destroyedWidgetsCheckEvent;
};

extern UIManager g_ui;
