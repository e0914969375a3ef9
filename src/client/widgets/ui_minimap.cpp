/*
 * Implements the minimap widget. Setters for camera, zoom, modes and separator opacity ignore
 * unchanged values and mark the widget for repaint. Camera and zoom changes also update the layout
 * at once and call the matching script field with the new and old values. Tile conversions pass
 * the padding rect, the camera and the current scale to Minimap's static helpers. Pinning calls
 * act only when the layout is a UIMapAnchorLayout. drawSelf asks the logic thread once to create
 * that layout, then draws one of three map sources for the camera floor.
 */
#include "client/widgets/ui_minimap.h"

#include <algorithm>
#include <cmath>

#include "client/map/minimap.h"
#include "client/map/satellite_map.h"
#include "client/world/game_config.h"
#include "client/world/world_lua_values.h"
#include "core/event_dispatcher.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "ui/interface_repaint.h"

namespace {

void updateLayoutOf(const UIWidget& widget)
{
    // A widget without a layout has nothing to relayout.
    if (const UILayoutPtr layout = widget.getLayout())
        layout->update();
}

} // namespace

void UIMinimap::setCameraPosition(const Position& position)
{
    if (position == m_cameraPosition)
        return;
    // The old position is kept for the script handler. The layout is updated before the handler
    // runs, so pinned children are already moved when the script sees the change.
    const Position previous = m_cameraPosition;
    m_cameraPosition = position;
    markForRepaint();
    updateLayoutOf(*this);
    onCameraPositionChange(position, previous);
}

bool UIMinimap::floorUp()
{
    // Floor 0 is the top; going up decrements z, so z 7 becomes 6.
    if (m_cameraPosition.z == 0)
        return false;
    Position up = m_cameraPosition;
    --up.z;
    setCameraPosition(up);
    return true;
}

bool UIMinimap::floorDown()
{
    // The deepest floor comes from the game config, so floorDown stops there.
    if (m_cameraPosition.z >= g_gameConfig.getMapMaxZ())
        return false;
    Position down = m_cameraPosition;
    ++down.z;
    setCameraPosition(down);
    return true;
}

bool UIMinimap::setZoom(int zoom)
{
    // An unchanged zoom reports success even if the limits have since moved past it. Example: zoom
    // 5, max lowered to 3, setZoom(5) returns true.
    if (zoom == m_zoom)
        return true;
    if (zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    const int previous = m_zoom;
    m_zoom = static_cast<int8_t>(zoom);
    // The scale is 2 to the zoom: zoom 3 gives 8.0 and zoom -2 gives 0.25. The int8 store is in
    // range because the limits are clamped to plus or minus ZoomLimit.
    m_scale = std::ldexp(1.0f, zoom);
    markForRepaint();
    updateLayoutOf(*this);
    onZoomChange(zoom, previous);
    return true;
}

void UIMinimap::setSatelliteMode(bool enable)
{
    if (enable == m_satelliteMode)
        return;
    m_satelliteMode = enable;
    markForRepaint();
}

void UIMinimap::setUseStaticMinimap(bool enable)
{
    if (enable == m_useStaticMinimap)
        return;
    m_useStaticMinimap = enable;
    markForRepaint();
}

void UIMinimap::setFloorSeparatorOpacity(float opacity)
{
    // Out-of-range values are clamped before the comparison, so 1.5 stores 1.0.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_floorSeparatorOpacity)
        return;
    m_floorSeparatorOpacity = opacity;
    markForRepaint();
}

Point UIMinimap::getTilePoint(const Position& position) const
{
    return Minimap::getTilePoint(position, getPaddingRect(), m_cameraPosition, m_scale);
}

Position UIMinimap::getTilePosition(const Point& point) const
{
    return Minimap::getTilePosition(point, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& position) const
{
    return Minimap::getTileRect(position, getPaddingRect(), m_cameraPosition, m_scale);
}

UIMapAnchorLayoutPtr UIMinimap::getMapAnchorLayout() const
{
    // Null when there is no layout or a script replaced it with another kind.
    return std::dynamic_pointer_cast<UIMapAnchorLayout>(getLayout());
}

void UIMinimap::anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if (const UIMapAnchorLayoutPtr layout = getMapAnchorLayout())
        layout->addPositionAnchor(anchoredWidget, anchoredEdge, hookedPosition, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (const UIMapAnchorLayoutPtr layout = getMapAnchorLayout()) {
        // Each side is hooked to the same side of the square, so the widget covers the tile's
        // rect.
        for (const Fw::AnchorEdge edge : {Fw::AnchorLeft, Fw::AnchorRight, Fw::AnchorTop, Fw::AnchorBottom})
            layout->addPositionAnchor(anchoredWidget, edge, hookedPosition, edge);
    }
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (const UIMapAnchorLayoutPtr layout = getMapAnchorLayout()) {
        // Both centre axes are hooked to the square's centre. The widget's own size is left
        // unchanged.
        for (const Fw::AnchorEdge edge : {Fw::AnchorHorizontalCenter, Fw::AnchorVerticalCenter})
            layout->addPositionAnchor(anchoredWidget, edge, hookedPosition, edge);
    }
}

void UIMinimap::onZoomChange(int zoom, int oldZoom) { callLuaField("onZoomChange", zoom, oldZoom); }

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    callLuaField("onCameraPositionChange", position, oldPosition);
}

void UIMinimap::drawSelf(DrawPoolType drawPane)
{
    // The base drawing runs for every pane. Only the map part is limited to the foreground pool.
    UIWidget::drawSelf(drawPane);
    if (drawPane != DrawPoolType::FOREGROUND || !g_drawPool.getCurrentPool())
        return;
    // The layout is made on the logic thread: a layout update moves children and tells scripts.
    if (!getLayout() && !m_layoutRequested.exchange(true)) {
        // The exchange makes the request happen at most once, and the flag is never cleared. The
        // event checks again because a layout may have been set meanwhile or the widget destroyed.
        // The captured pointer keeps the widget alive until the event runs.
        g_dispatcher.addEvent([self = std::static_pointer_cast<UIMinimap>(shared_from_this())] {
            if (!self->getLayout() && !self->isDestroyed())
                self->setLayout(std::make_shared<UIMapAnchorLayout>(self));
        });
    }

    // The map it shows fills in as the world arrives, without a repaint.
    g_drawPool.getCurrentPool()->markTimedFrame();
    const Rect rect = getPaddingRect();
    const int floor = m_cameraPosition.z;
    // The satellite map is used only when it has chunks for this floor's view. The static minimap
    // chunks come next, and the recorded minimap is the fallback. All three are tinted by the
    // widget colour.
    if (m_satelliteMode && g_satelliteMap.hasChunksForView(floor))
        g_satelliteMap.draw(rect, m_cameraPosition, m_scale, getColor(), m_floorSeparatorOpacity);
    else if (m_useStaticMinimap && g_satelliteMap.hasMinimapChunksForFloor(floor))
        g_satelliteMap.drawMinimapChunks(rect, m_cameraPosition, m_scale, getColor());
    else
        g_minimap.draw(rect, m_cameraPosition, m_scale, getColor());
}

void UIMinimap::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    // The base style is applied first, then the zoom tags in the order they appear. A zoom before
    // max-zoom is checked against the old limits: with the default max of 5, zoom 7 followed by
    // max-zoom 8 leaves zoom unchanged.
    UIWidget::onStyleApply(styleName, styleNode);
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "zoom")
            (void)setZoom(node->valueAs<int>());
        else if (tag == "max-zoom")
            setMaxZoom(static_cast<int8_t>(node->valueAs<int>()));
        else if (tag == "min-zoom")
            setMixZoom(static_cast<int8_t>(node->valueAs<int>()));
    }
}
