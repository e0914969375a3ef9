// UIMinimap: the minimap of the game world around a camera position at a power-of-two scale, drawn from
// the satellite map, the static minimap chunks or the recorded minimap. Children can be pinned to map
// positions through its UIMapAnchorLayout, which it makes after its first draw; camera and zoom changes
// relayout at once, so pinned markers move in the same frame.
//
// Threads: the logic thread; drawSelf while the foreground-UI pool is prepared, the logic thread waiting.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "client/widgets/ui_map_anchor_layout.h"
#include "client/world/position.h"
#include "ui/ui_widget.h"

class UIMinimap : public UIWidget
{
public:
    static std::shared_ptr<UIMinimap> create() { return std::make_shared<UIMinimap>(); }

    void drawSelf(DrawPoolType drawPane) override;

    void setCameraPosition(const Position& position);
    const Position& getCameraPosition() const { return m_cameraPosition; }
    // One floor up or down within 0..max floor; false at the limit.
    bool floorUp();
    bool floorDown();
    // True when the zoom is (now) the asked one; false outside the limits.
    bool setZoom(int zoom);
    int getZoom() const { return m_zoom; }
    bool zoomIn() { return setZoom(m_zoom + 1); }
    bool zoomOut() { return setZoom(m_zoom - 1); }
    // A zoom scales a tile by 2 to its power; the limits stop where a tile would be wider than any length a
    // script may set (MaxCssPixels), or narrower than its inverse.
    static constexpr int8_t ZoomLimit = 20;
    // Spelled as scripts know it: sets the minimum zoom.
    void setMixZoom(int8_t zoom) { m_minZoom = std::clamp<int8_t>(zoom, -ZoomLimit, ZoomLimit); }
    int8_t getMinZoom() const { return m_minZoom; }
    void setMaxZoom(int8_t zoom) { m_maxZoom = std::clamp<int8_t>(zoom, -ZoomLimit, ZoomLimit); }
    int8_t getMaxZoom() const { return m_maxZoom; }
    float getScale() const { return m_scale; }
    void setSatelliteMode(bool enable);
    bool isSatelliteMode() const { return m_satelliteMode; }
    void setUseStaticMinimap(bool enable);
    bool isUseStaticMinimap() const { return m_useStaticMinimap; }
    // Clamped to 0..1.
    void setFloorSeparatorOpacity(float opacity);
    float getFloorSeparatorOpacity() const { return m_floorSeparatorOpacity; }

    // Conversions within the padding rect.
    Point getTilePoint(const Position& position) const;
    Position getTilePosition(const Point& point) const;
    Rect getTileRect(const Position& position) const;

    // Pinning children; nothing while the layout is not the minimap's own (before the first draw, or
    // replaced by a script).
    void anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition,
                        Fw::AnchorEdge hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);

private:
    UIMapAnchorLayoutPtr getMapAnchorLayout() const;

    Position m_cameraPosition;
    float m_scale{1.0f};
    int8_t m_zoom{0};
    int8_t m_minZoom{-5};
    int8_t m_maxZoom{5};
    bool m_satelliteMode{false};
    bool m_useStaticMinimap{false};
    // Set once the first draw has asked the logic thread for the layout.
    std::atomic<bool> m_layoutRequested{false};
    float m_floorSeparatorOpacity{1.0f};
};

using UIMinimapPtr = std::shared_ptr<UIMinimap>;
