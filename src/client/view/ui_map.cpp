/*
 * Owns one map view, registers it with the map for the widget's lifetime, and connects the view to
 * the widget's geometry, zoom and draw passes. The zoom is a count of tile rows;
 * updateVisibleDimension turns it and an aspect into an odd visible dimension, and fitMapRect fits
 * a map rect of that aspect inside the padding and scales it by display density into the pixel
 * rect the view draws into. The two call each other only in one direction for a given keep-aspect
 * setting, so neither recurses. Drawing cuts a framed transparent hole into the interface, and
 * draw fills the map-related pools from the view.
 */
#include "client/view/ui_map.h"

#include <GLES3/gl3.h>

#include "app/platform/platform_window.h"
#include "client/map/map.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "lua/lua_interface.h"
#include "ui/css_length.h"
#include "ui/layout_arithmetic.h"

namespace {

// The sea's colour shows where the surface has no tile.
const Color SeaColor(39, 76, 165, 255);

// 10 becomes 11; 11 stays 11.
int makeOdd(int value) { return value % 2 == 0 ? value + 1 : value; }

} // namespace

// The zoom starts at the view's visible height and the aspect at its width over height: a 15x11
// view gives zoom 11 and aspect about 1.36.
UIMap::UIMap()
{
    setProperty(PropDraggable, true);
    m_mapView = std::make_shared<MapView>();
    const Size& dimension = m_mapView->getVisibleDimension();
    m_zoom = static_cast<uint16_t>(dimension.height());
    m_aspectRatio = static_cast<float>(dimension.width()) / static_cast<float>(dimension.height());
    g_map.addMapView(m_mapView);
}

UIMap::~UIMap() { g_map.removeMapView(m_mapView); }

void UIMap::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    if (drawPane != DrawPoolType::FOREGROUND)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // The frame lies one pixel outside the map rect on each side; it is computed in 64 bits and
    // saturated so that a map rect at the edge of int's range does not wrap.
    const Rect frame = ui::saturatedRectFromCorners(int64_t{m_mapRect.left()} - 1, int64_t{m_mapRect.top()} - 1,
                                                    int64_t{m_mapRect.right()} + 1, int64_t{m_mapRect.bottom()} + 1);
    g_drawPool.addBoundingRect(frame, Color::black, 1);
    // Transparent pixels replace the interface's over the map, so the map pools beneath show. Known actions:
    // the interface is still redrawn in parts around the map.
    constexpr uint64_t BlendOffHash = 0xb1e0d0ffull;
    constexpr uint64_t BlendOnHash = 0xb1e0d001ull;
    // With blending on, a fully transparent fill would leave the interface's pixels as they were;
    // the two actions bracket exactly the one fill, so their order matters.
    pool->addKnownAction([] { glDisable(GL_BLEND); }, BlendOffHash, m_mapRect);
    g_drawPool.addFilledRect(m_mapRect, Color::alpha);
    pool->addKnownAction([] { glEnable(GL_BLEND); }, BlendOnHash, m_mapRect);
}

void UIMap::draw(DrawPoolType type)
{
    // Each lambda holds its own copy of this shared pointer, so the view stays alive while the
    // pools are prepared off the logic thread.
    const MapViewPtr view = m_mapView;
    switch (type) {
        case DrawPoolType::MAP: {
            const MapViewDrawInfo& info = view->getDrawInfo();
            // Only the sea floor clears to the sea colour; every other floor clears to black.
            const bool onSeaFloor = info.cameraPosition.z == g_gameConfig.getMapSeaFloor();
            g_drawPool.preDraw(
                DrawPoolType::MAP, [view] { view->draw(); }, [view] { view->registerEvents(); }, info.rect,
                view->getSourceRect(), onSeaFloor ? SeaColor : Color::black);
            // What the map pass drew of the creatures' information is published with it.
            g_drawPool.preDraw(DrawPoolType::CREATURE_INFORMATION, nullptr, nullptr, Rect(), Rect(), Color::alpha);
            break;
        }
        case DrawPoolType::FOREGROUND_MAP:
            // The pixel rect is copied at the time of the call, so a later fitMapRect does not
            // change what this pass uses.
            g_drawPool.preDraw(DrawPoolType::FOREGROUND_MAP, [view, rect = m_mapPixelRect] { view->drawForeground(rect); });
            break;
        case DrawPoolType::LIGHT:
            // The light buffer is cleared, filled by the view, and only then composed over the
            // view's rect.
            g_drawPool.preDraw(DrawPoolType::LIGHT, [view] {
                LightView& light = view->getLightView();
                light.clear();
                view->drawLights();
                light.draw(view->getDrawInfo().rect, view->getSourceRect());
            });
            break;
        default:
            break;
    }
}

void UIMap::doMapScreenshot(const std::string& fileName, uint16_t marginX, uint16_t marginY)
{
    // Without a frame buffer nothing is written.
    if (const FrameBufferPtr frameBuffer = m_mapView->getFrameBuffer())
        frameBuffer->doScreenshot(fileName, marginX, marginY);
}

void UIMap::setDrawViewportEdge(bool enabled)
{
    m_mapView->setDrawViewportEdge(enabled);
    // The dimension is reset first and then rebuilt from the zoom with the new edge setting.
    m_mapView->resetVisibleDimension();
    updateVisibleDimension();
}

void UIMap::fitMapRect()
{
    const Rect padding = getPaddingRect();
    // Two pixels are left for the one-pixel frame on each side.
    int width = padding.width() - 2;
    int height = padding.height() - 2;
    // Zoom 10 and aspect 1.5 give 15 visible columns; with padding 400x300 the height 298 would
    // need width 447, more than 398, so the height becomes 10*398/15 = 265 and the rect 398x265.
    if (m_keepAspectRatio) {
        const int zoom = m_zoom;
        const auto visibleWidth = stdext::clampedCast<int>(zoom * m_aspectRatio);
        if (zoom != 0 && visibleWidth != 0) {
            // In 64 bits: a zoom of tens of thousands of tiles times a widget of a million pixels.
            const int fittedWidth = clampCssPixels(int64_t{height} * visibleWidth / zoom);
            if (width < fittedWidth)
                height = clampCssPixels(int64_t{zoom} * width / visibleWidth);
            else
                width = fittedWidth;
        }
    }
    // The widget may lie anywhere in int's range.
    const int left = ui::saturateToInt(padding.center().x - int64_t{width - 1} / 2);
    const int top = ui::saturateToInt(padding.center().y - int64_t{height - 1} / 2);
    // The interface draws the map's frame and the hole the map shows through.
    if (const Rect mapRect(left, top, width, height); mapRect != m_mapRect) {
        m_mapRect = mapRect;
        markForRepaint();
    }
    // The pixel rect is the map rect scaled by density, so density 2 doubles each of its values.
    const float density = g_window.getDisplayDensity();
    m_mapPixelRect = Rect(stdext::clampedCast<int>(left * density), stdext::clampedCast<int>(top * density),
                          stdext::clampedCast<int>(width * density), stdext::clampedCast<int>(height * density));
    // With the aspect kept, updateVisibleDimension already calls back here; calling it from both
    // sides would never end.
    if (!m_keepAspectRatio)
        updateVisibleDimension();
}

void UIMap::updateVisibleDimension()
{
    float aspect = m_aspectRatio;
    // With neither switch on, the widget's own shape sets the aspect, so the view fills the whole
    // rect.
    if (!m_limitVisibleRange && !m_keepAspectRatio && m_mapRect.isValid())
        aspect = static_cast<float>(m_mapRect.width()) / static_cast<float>(m_mapRect.height());
    // If the scaled width comes out as 16, it becomes 17 while the height stays odd as well.
    const int width = makeOdd(stdext::clampedCast<int>(m_zoom * aspect));
    const int height = makeOdd(m_zoom);
    m_mapView->setVisibleDimension(Size(width, height));
    if (m_keepAspectRatio)
        fitMapRect();
}

void UIMap::setVisibleDimension(const Size& dimension)
{
    m_mapView->setVisibleDimension(dimension);
    // A dimension the view refused leaves the aspect as it was.
    if (m_mapView->getVisibleDimension() != dimension)
        return;
    m_aspectRatio = static_cast<float>(dimension.width()) / static_cast<float>(dimension.height());
    if (m_keepAspectRatio)
        fitMapRect();
}

// A zoom of 600 with the default limits becomes 513; the upper limit is checked first.
bool UIMap::setZoom(int zoom)
{
    if (zoom > m_maxZoomOut)
        zoom = m_maxZoomOut;
    else if (zoom < m_maxZoomIn)
        zoom = m_maxZoomIn;
    m_zoom = static_cast<uint16_t>(zoom);
    updateVisibleDimension();
    return false;
}

void UIMap::stepZoomTo(int zoom)
{
    const uint16_t previous = m_zoom;
    m_zoom = static_cast<uint16_t>(zoom);
    updateVisibleDimension();
    callLuaField("onZoomChange", m_zoom, previous);
}

bool UIMap::zoomIn()
{
    // Zoom 4 with a limit of 3 tries 2, falls back to 3 and takes it; at zoom 3 both 1 and 2 are
    // below the limit, so nothing changes.
    int candidate = m_zoom - 2;
    if (candidate < m_maxZoomIn)
        candidate = m_zoom - 1;
    if (candidate < m_maxZoomIn)
        return false;
    stepZoomTo(candidate);
    return true;
}

bool UIMap::zoomOut()
{
    // Zoom 512 with a limit of 513 tries 514, falls back to 513.
    int candidate = m_zoom + 2;
    if (candidate > m_maxZoomOut)
        candidate = m_zoom + 1;
    if (candidate > m_maxZoomOut)
        return false;
    stepZoomTo(candidate);
    return true;
}

void UIMap::setKeepAspectRatio(bool keep)
{
    m_keepAspectRatio = keep;
    if (keep) {
        const Size& dimension = m_mapView->getVisibleDimension();
        // The aspect is taken from what the view currently shows, so the fitted rect matches it.
        m_aspectRatio = static_cast<float>(dimension.width()) / static_cast<float>(dimension.height());
    }
    fitMapRect();
}

void UIMap::setLimitVisibleRange(bool limit)
{
    m_limitVisibleRange = limit;
    updateVisibleDimension();
}

void UIMap::setLimitVisibleDimension(bool limit)
{
    m_mapView->setLimitVisibleDimension(limit);
    updateVisibleDimension();
}

void UIMap::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Only the draw-lights key is read here; every other key is left to the base widget.
    for (const VTMLNodePtr& key : styleNode->children()) {
        if (key->tag() == "draw-lights")
            m_mapView->setDrawLights(key->valueAs<bool>());
    }
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    fitMapRect();
}

void UIMap::setMinimumAmbientLight(float light)
{
    // The setting takes effect through the view's light update right after it is set.
    m_mapView->setMinimumAmbientLight(light);
    m_mapView->updateLight();
}

void UIMap::setShadowFloorIntensity(float intensity)
{
    m_mapView->setShadowFloorIntensity(intensity);
    m_mapView->updateLight();
}

void UIMap::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!hovered)
        resetCursor();
}

bool UIMap::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    // Off the map the event is not passed on, and the cursor is reset only while the widget is
    // hovered.
    const Position tile = m_mapView->getPosition(mousePos);
    if (!tile.isValid()) {
        if (hasState(Fw::HoverState))
            resetCursor();
        return false;
    }
    // The cursor and stored position are updated only on a new square, so moving within one square
    // repeats no work.
    if (hasState(Fw::HoverState) && tile != m_mapView->getMousePosition()) {
        m_mapView->updateCursor(tile);
        m_mapView->setMousePosition(tile);
    }
    return UIWidget::onMouseMove(mousePos, mouseMoved);
}
