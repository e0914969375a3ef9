// UIMap: the widget that shows the game world. It owns a map view, registers it with the map, fits a map
// rect of the view's aspect inside its padding rect, turns a zoom (tile rows) into the view's visible
// dimension, and cuts a transparent hole with a black frame into the user interface so that the map pools
// drawn beneath show through. The client keeps the one with the id "gameMapPanel" as the game map and
// drives its view each frame.
//
// Threads: as every widget, the logic thread; draw runs on the threads preparing the map's draw pools
// while the logic thread waits.
#pragma once

#include <memory>
#include <string>

#include "client/view/map_view.h"
#include "client/world/map_panel.h"
#include "ui/ui_widget.h"

class UIMap : public UIWidget, public MapPanel
{
public:
    static constexpr uint16_t DefaultMaxZoomIn = 3;
    static constexpr uint16_t DefaultMaxZoomOut = 513;

    UIMap();
    ~UIMap() override;
    static std::shared_ptr<UIMap> create() { return std::make_shared<UIMap>(); }

    using UIWidget::draw;
    void drawSelf(DrawPoolType drawPane) override;

    // Map panel: what the client asks of the game map.
    bool isDestroyed() const override { return UIWidget::isDestroyed(); }
    // Fills the map's share of one pool: the map and creature-information pools, or the texts over the map.
    void draw(DrawPoolType type) override;
    void updateMapRect() override { m_mapView->updateRect(m_mapPixelRect); }
    void preLoad() override { m_mapView->preLoad(); }
    bool isDrawingLights() const override { return m_mapView->isDrawingLights(); }
    void doMapScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY) override;
    // Reapplies the visible dimension with the edge switch.
    void setDrawViewportEdge(bool enabled) override;
    bool isDrawingViewportEdge() const override { return m_mapView->isSkippingRenderTest(); }

    const MapViewPtr& getMapView() const { return m_mapView; }
    const Rect& getMapRect() const { return m_mapRect; }
    const Rect& getMapPixelRect() const { return m_mapPixelRect; }

    void fitMapRect();
    void updateVisibleDimension();

    // Camera.
    void followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
    void setCameraPosition(const Position& position) { m_mapView->setCameraPosition(position); }
    Position getCameraPosition() const { return m_mapView->getCameraPosition(); }
    CreaturePtr getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
    void movePixels(int x, int y) { m_mapView->movePixels(x, y); }

    // Dimension and zoom.
    // Also takes the dimension's aspect; the zoom stays.
    void setVisibleDimension(const Size& dimension);
    Size getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
    // Clamped to the zoom limits; always answers false and tells nobody.
    bool setZoom(int zoom);
    int getZoom() const { return m_zoom; }
    // Steps of 2 tile rows, or 1 at the limit; false when at the limit. "onZoomChange" (zoom, old zoom).
    bool zoomIn();
    bool zoomOut();
    void setMaxZoomIn(uint16_t zoom) { m_maxZoomIn = zoom; }
    uint16_t getMaxZoomIn() const { return m_maxZoomIn; }
    void setMaxZoomOut(uint16_t zoom) { m_maxZoomOut = zoom; }
    uint16_t getMaxZoomOut() const { return m_maxZoomOut; }
    void setKeepAspectRatio(bool keep);
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }
    void setLimitVisibleRange(bool limit);
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    void setLimitVisibleDimension(bool limit);
    bool isLimitedVisibleDimension() const { return m_mapView->isLimitedVisibleDimension(); }

    // Floors and drawing switches.
    void setFloorViewMode(Vtr::FloorViewMode mode) { m_mapView->setFloorViewMode(mode); }
    Vtr::FloorViewMode getFloorViewMode() const { return m_mapView->getFloorViewMode(); }
    void lockVisibleFloor(uint8_t floor) { m_mapView->lockVisibleFloor(floor); }
    void unlockVisibleFloor() { m_mapView->unlockVisibleFloor(); }
    void setFloorFading(uint16_t millis) { m_mapView->setFloorFading(millis); }
    void setDrawNames(bool on) { m_mapView->setDrawNames(on); }
    bool isDrawingNames() const { return m_mapView->isDrawingNames(); }
    void setDrawHealthBars(bool on) { m_mapView->setDrawHealthBars(on); }
    bool isDrawingHealthBars() const { return m_mapView->isDrawingHealthBars(); }
    void setDrawManaBar(bool on) { m_mapView->setDrawManaBar(on); }
    bool isDrawingManaBar() const { return m_mapView->isDrawingManaBar(); }
    void setDrawHarmony(bool on) { m_mapView->setDrawHarmony(on); }
    void setDrawLights(bool on) { m_mapView->setDrawLights(on); }
    void setMinimumAmbientLight(float light);
    float getMinimumAmbientLight() const { return m_mapView->getMinimumAmbientLight(); }
    void setShadowFloorIntensity(float intensity);
    void setDrawHighlightTarget(bool on) { m_mapView->setDrawHighlightTarget(on); }
    void setCursorAnimations(bool on) { m_mapView->setCursorAnimations(on); }
    void setCrosshairTexture(const std::string& path) { m_mapView->setCrosshairTexture(path); }
    void setAntiAliasingMode(Vtr::AntialiasingMode mode) { m_mapView->setAntiAliasingMode(mode); }
    void setShader(const std::string& name, float fadeIn, float fadeOut) { m_mapView->setShader(name, fadeIn, fadeOut); }
    PainterShaderProgramPtr getShader() const { return m_mapView->getShader(); }
    PainterShaderProgramPtr getNextShader() const { return m_mapView->getNextShader(); }
    bool isSwitchingShader() const { return m_mapView->isSwitchingShader(); }
    void clearTiles() { m_mapView->clearForegroundTiles(); }

    // Pointer queries (ui_map_pointer.cpp): window points to map positions and tiles and back.
    Position getPosition(const Point& point) const { return m_mapView->getPosition(point); }
    TilePtr getTile(const Point& point) const { return m_mapView->getTile(m_mapView->getPosition(point)); }
    // The top-left of the position's square in window coordinates; (0, 0) out of range.
    Point getTilePoint(const Position& position) const;
    // The square in window coordinates; the empty rect out of range.
    Rect getTileRect(const Position& position) const;
    bool isInRange(const Position& position) const { return m_mapView->isInRange(position, false); }
    std::vector<CreaturePtr> getSpectators(bool multiFloor) const { return m_mapView->getSpectators(multiFloor); }
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor) const
    {
        return m_mapView->getSightSpectators(multiFloor);
    }
    // The default cursor, unless the view leaves the cursor alone or something else pushed one.
    void resetCursor();

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onHoverChange(bool hovered) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;

private:
    // Takes a zoom the step functions chose and tells scripts the change.
    void stepZoomTo(int zoom);

    MapViewPtr m_mapView;
    Rect m_mapRect;
    Rect m_mapPixelRect;
    float m_aspectRatio;
    bool m_keepAspectRatio{true};
    bool m_limitVisibleRange{false};
    uint16_t m_maxZoomIn{DefaultMaxZoomIn};
    uint16_t m_maxZoomOut{DefaultMaxZoomOut};
    uint16_t m_zoom;
};

using UIMapPtr = std::shared_ptr<UIMap>;
