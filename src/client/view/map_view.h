// What one map widget needs to turn the game world into a picture: the camera (a fixed position or a
// followed creature), the visible dimension in tiles and the frame-buffer geometry derived from it, the
// floors to draw with a fade timer each, the per-floor lists of visible tiles, the draw switches, the map
// shader with its cross-fade and the crosshair.
//
// Owned by its UIMap (shared: scripts may hold it) and registered with the map, which tells it of tile,
// light, centre and walking changes; the notifications only raise update flags that the next frame's
// updateRect and preLoad act on. Setters, notifications, updateRect and preLoad run on the logic thread;
// the draw passes read the view from the pool preparation threads while the logic thread waits for them;
// frame-buffer, antialiasing and shader changes run as render-thread tasks that hold the view weakly.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "client/map/tile.h"
#include "client/view/light_view.h"
#include "client/view/map_view_draw_info.h"
#include "client/world/map_view_hooks.h"
#include "client/world/position.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "core/timer.h"
#include "graphics/frame_buffer.h"
#include "graphics/painter_shader_program.h"
#include "graphics/texture.h"
#include "lua/lua_object.h"

class DrawPool;

namespace Vtr {

enum FloorViewMode : uint8_t
{
    // Floors above the camera are limited by what covers it.
    FloorViewNormal = 0,
    // As normal, with floors fading in and out.
    FloorViewFade = 1,
    // Only the camera floor and below.
    FloorViewLocked = 2,
    // No covering limits.
    FloorViewAlways = 3,
    // As normal, but the upper floors stay, drawn with transparency near the camera.
    FloorViewAlwaysWithTransparency = 4,
};

enum AntialiasingMode : uint8_t
{
    AntialiasingDisabled = 0,
    AntialiasingEnabled = 1,
    AntialiasingSmoothRetro = 2,
};

} // namespace Vtr

// The bits of draw flags a map view passes with each tile.
enum MapViewDrawFlag : uint32_t
{
    MapDrawAlways = 1,
    MapDrawHealthBars = 4,
    MapDrawNames = 8,
    MapDrawManaBar = 16,
    MapDrawHarmony = 32,
};

// One floor's lists, in drawing order; the fade timer is used only in the view's own lists.
struct FloorTiles
{
    std::vector<TilePtr> lightBlocking;
    std::vector<TilePtr> visible;
    Timer fadeTimer;
    // A collection writes over the lists from their start and cuts them at its end: a slot that holds the
    // same tile as before keeps its reference, so collecting the same tiles again takes and drops none.
    size_t lightBlockingCount{0};
    size_t visibleCount{0};

    void beginCollection() { lightBlockingCount = visibleCount = 0; }
    void addVisible(const TilePtr& tile) { place(visible, visibleCount, tile); }
    void addLightBlocking(const TilePtr& tile) { place(lightBlocking, lightBlockingCount, tile); }
    void endCollection()
    {
        visible.resize(visibleCount);
        lightBlocking.resize(lightBlockingCount);
    }

private:
    static void place(std::vector<TilePtr>& list, size_t& count, const TilePtr& tile)
    {
        if (count == list.size())
            list.push_back(tile);
        else if (list[count] != tile)
            list[count] = tile;
        ++count;
    }
};

class MapView : public LuaObject, public MapViewHooks
{
public:
    // Views whose larger side passes this collect their tiles on the thread pool.
    static constexpr int LargeViewTiles = 115;
    // A visible side above this halves the map pool's scale until it fits.
    static constexpr int FullScaleTiles = 100;
    static constexpr uint8_t NoLockedFloor = 255;
    // Fade levels from here on draw the floor opaque.
    static constexpr float OpaqueFadeLevel = 0.99f;
    // Opacities of upper floors in the transparency mode: near the camera, elsewhere.
    static constexpr float NearCameraOpacity = 0.16f;
    static constexpr float UpperFloorOpacity = 0.7f;

    // A view of 15 x 11 tiles when the map's aware range allows it.
    MapView();
    ~MapView() override;

    // Geometry and camera (logic thread).
    // Refused with a logged error for an even, negative or too small side; silently when it passes the
    // map's aware range while the dimension is limited.
    void setVisibleDimension(const Size& dimension);
    // Scale, tile size, rects and buffers for a dimension; refused with "reached max zoom out" when the
    // frame buffer would pass the largest texture size.
    void updateGeometry(const Size& dimension);
    // The map's rect on screen in pixels, every frame before preLoad.
    void updateRect(const Rect& rect);
    // The part of the frame buffer a screen rect of that size shows.
    Rect calcSourceRect(const Size& size) const;
    // Collects the visible tiles when due.
    void preLoad();

    Position getCameraPosition() const;
    // None freezes the camera where the creature (or the map's centre) was.
    void followCreature(const std::shared_ptr<Creature>& creature) override;
    void setCameraPosition(const Position& position);
    void movePixels(int x, int y);
    void lockVisibleFloor(uint8_t floor);
    void unlockVisibleFloor();
    void setFloorViewMode(Vtr::FloorViewMode mode);
    void setAntiAliasingMode(Vtr::AntialiasingMode mode);
    // Empty clears the crosshair.
    void setCrosshairTexture(const std::string& path);

    // Notifications of the map (logic thread).
    void onTileUpdate(const Position& position, const std::shared_ptr<Thing>& thing, TileUpdate operation) override;
    void addForegroundTile(const std::shared_ptr<Tile>& tile) override;
    void removeForegroundTile(const std::shared_ptr<Tile>& tile) override;
    void clearForegroundTiles() { m_foregroundTiles.clear(); }
    void onGlobalLightChange(const Light& light) override;
    void requestRefresh() override;
    void markRefresh() override;
    void onKeyboardModifiers(int modifiers) override;

    // Floors.
    uint8_t calcFirstVisibleFloor(bool checkLimits) const;
    uint8_t calcLastVisibleFloor(uint8_t firstFloor) const;
    // 1 unless floors fade; then how far floor z has faded in.
    float floorFadeLevel(uint8_t z) const;

    // Pointer queries (map_view_pointer.cpp), logic thread.
    // The tile position under a window point; invalid outside the map rect or left of or above the map.
    Position getPosition(const Point& windowPoint) const;
    // The tile a click at the position means: from the first visible floor down, the first clickable one.
    TilePtr getTile(Position position) const;
    // Within the view's aware range of the camera; ignoreZ projects another floor onto the camera's.
    bool isInRange(Position position, bool ignoreZ = false) const;
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false) const;
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false) const;
    // Selects the tile under the pointer while the highlight target is drawn (Shift: the clickable tile).
    void updateHighlightTile(const Position& position);
    void clearHighlightTile();
    // The highlight, then the cursor for what lies at the position, unless something else pushed one.
    void updateCursor(const Position& position);
    // The pointer left what the map shows: the "default" cursor (or the system's), unless the view leaves
    // the cursor alone or something else pushed one.
    void resetCursor() const;

    // Light (map_view_light.cpp): the ambient light and darkness from the camera floor, the world light and
    // the minimum; the light pass into the light pool (pool preparation thread).
    void updateLight();
    void drawLights();

    // Visible-tile collection (map_view_tiles.cpp), logic thread.
    void updateVisibleTiles();

    // Drawing (map_view_draw.cpp): the map pass, the texts over the map, and the shader hooks the map pool
    // installs on the render thread. Pool preparation threads.
    void draw();
    void drawForeground(const Rect& rect);
    void registerEvents();
    // Switches the map shader on the render thread, fading the old one out first when asked.
    void setShader(const std::string& name, float fadeIn, float fadeOut) override;

    // Switches.
    void setDrawNames(bool on) { m_drawNames = on; }
    bool isDrawingNames() const { return m_drawNames; }
    void setDrawHealthBars(bool on) { m_drawHealthBars = on; }
    bool isDrawingHealthBars() const { return m_drawHealthBars; }
    void setDrawManaBar(bool on) { m_drawManaBar = on; }
    bool isDrawingManaBar() const { return m_drawManaBar; }
    void setDrawHarmony(bool on) { m_drawHarmony = on; }
    void setDrawLights(bool on);
    bool isDrawingLights() const { return m_drawLights && m_lightView->isDark(); }
    bool isDrawLightsOn() const { return m_drawLights; }
    void setLimitVisibleDimension(bool on) { m_limitVisibleDimension = on; }
    bool isLimitedVisibleDimension() const { return m_limitVisibleDimension; }
    void setDrawViewportEdge(bool on) { m_drawViewportEdge = on; }
    bool isDrawingViewportEdge() const { return m_drawViewportEdge; }
    bool isSkippingRenderTest() const { return m_skipRenderTest; }
    void setDrawHighlightTarget(bool on) { m_drawHighlightTarget = on; }
    void setCursorAnimations(bool on) { m_cursorAnimations = on; }
    bool hasCursorAnimations() const { return m_cursorAnimations; }
    bool isDrawingHighlightTarget() const { return m_drawHighlightTarget; }
    bool isShiftHeld() const { return m_shiftHeld; }
    void setFloorFading(uint16_t millis) { m_floorFading = millis; }
    uint16_t getFloorFading() const { return m_floorFading; }
    // A share of full light: held to 0..1, NaN giving 0.
    void setMinimumAmbientLight(float light)
    {
        m_minimumAmbientLight = std::isnan(light) ? 0.0f : std::clamp(light, 0.0f, 1.0f);
    }
    float getMinimumAmbientLight() const { return m_minimumAmbientLight; }
    void setShadowFloorIntensity(float intensity) { m_shadowFloorIntensity = intensity; }
    float getShadowFloorIntensity() const { return m_shadowFloorIntensity; }

    // State read by the widget, the scripts and the tests.
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    // Only for the widget's forced re-application of a dimension.
    void resetVisibleDimension() { m_visibleDimension = Size(0, 0); }
    const Size& getDrawDimension() const { return m_drawDimension; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }
    const Point& getMoveOffset() const { return m_moveOffset; }
    uint16_t getTileSize() const { return m_tileSize; }
    float getScaleFactor() const { return m_drawInfo.scaleFactor; }
    const Rect& getRectDimension() const { return m_rectDimension; }
    const MapViewDrawInfo& getDrawInfo() const { return m_drawInfo; }
    const Rect& getSourceRect() const { return m_sourceRect; }
    bool isLargeView() const { return m_largeView; }
    bool isSmallView() const { return m_smallView; }
    Vtr::FloorViewMode getFloorViewMode() const { return m_floorViewMode; }
    Vtr::AntialiasingMode getAntiAliasingMode() const { return m_antiAliasingMode; }
    const std::shared_ptr<Creature>& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    uint8_t getCachedFirstVisibleFloor() const { return m_cachedFirstVisibleFloor; }
    uint8_t getCachedLastVisibleFloor() const { return m_cachedLastVisibleFloor; }
    uint8_t getLockedFirstVisibleFloor() const { return m_lockedFirstVisibleFloor; }
    uint8_t getLowestFloorWithTiles() const { return m_lowestFloorWithTiles; }
    uint8_t getHighestFloorWithTiles() const { return m_highestFloorWithTiles; }
    int getFadeDirection() const { return m_fadeDirection; }
    bool isFadeFinished() const { return m_fadeFinished; }
    bool isUpdateVisibleTilesDue() const { return m_updateVisibleTiles; }
    bool isRefreshGeometryDue() const { return m_refreshGeometry; }
    const std::vector<FloorTiles>& getFloors() const { return m_floors; }
    FloorTiles& floorTiles(uint8_t z) { return m_floors[z]; }
    const std::vector<TilePtr>& getForegroundTiles() const { return m_foregroundTiles; }
    const Position& getMousePosition() const { return m_mousePosition; }
    void setMousePosition(const Position& position) { m_mousePosition = position; }
    // The map pool's frame buffer; null before the draw pools exist.
    FrameBufferPtr getFrameBuffer() const;
    const Position& getLastCameraPosition() const { return m_lastCameraPosition; }
    const MapViewDrawInfo::AwareRange& getViewport() const { return m_viewport; }
    const TilePtr& getHighlightedTile() const { return m_highlightedTile; }
    LightView& getLightView() { return *m_lightView; }
    const TexturePtr& getCrosshairTexture() const { return m_crosshairTexture; }
    // The shader slots change on the render thread only; scripts read them.
    const PainterShaderProgramPtr& getShader() const { return m_shader; }
    const PainterShaderProgramPtr& getNextShader() const { return m_nextShader; }
    bool isSwitchingShader() const { return !m_shaderSwitchDone; }

protected:
    // The largest texture side the driver takes; unknown (<= 0) sets no limit.
    virtual int maxTextureSize() const;
    // The mouse's registry and the window's cursor (map_view_pointer.cpp): -1 for an unknown name.
    virtual int cursorId(const std::string& name) const;
    virtual void showCursor(int id) const;
    virtual void showSystemCursor() const;
    // A cursor pushed by something else (a drag) is showing.
    virtual bool isCursorPushed() const;

private:
    // One run of the collection: the floor lists it fills, the diagonals it walks, and the floors that
    // received tiles (kept per run, so pool workers never share them).
    struct CollectionTask
    {
        std::vector<FloorTiles>* floors;
        int firstDiagonal;
        int endDiagonal;
        uint8_t firstFloor;
        bool coveredTest;
        int lowestFloor;
        int highestFloor;
    };

    std::weak_ptr<MapView> weakSelf();
    // Render thread: the map pool's frame buffer takes the rect dimension's size.
    void postBufferResize();
    // The viewport of the followed creature's walking direction.
    void selectFollowedViewport();
    // The draw flags every tile starts from.
    uint32_t baseDrawFlags() const;
    // Map pass helpers (map_view_draw.cpp).
    struct BatchEntry
    {
        Tile* tile;
        uint32_t flags;
    };
    void flushBatch(std::vector<BatchEntry>& batch, bool transparent, const Position& projectedCamera);
    void drawTile(Tile& tile, uint32_t flags, bool transparent, const Position& projectedCamera);
    Point tilePoint(const Position& position) const;
    void shaderStep();
    // Render thread: the map pool's hooks around its image run the shader step while a map shader is set
    // or being switched; without one the image is put plainly, and can be put again in parts.
    void updateDrawHooks();
    // The first cursor of the rules for what lies on the tile that is known, or -1.
    int cursorFor(const TilePtr& tile) const;
    // "default", or the system's cursor.
    void setDefaultCursor() const;
    // The light map's size for the aware range and draw dimension, at the tile size.
    void resizeLightView();

    // Collection (map_view_tiles.cpp).
    uint8_t firstFloorWithoutLimits() const;
    void restartFadeTimers(uint8_t previousFirst, uint8_t firstCollected);
    void collectVisibleTiles(CollectionTask& task);
    void collectOnThreadPool(uint8_t firstFloor, bool coveredTest);
    void noteFloorWithTiles(int lowest, int highest);

    uint8_t m_lockedFirstVisibleFloor{NoLockedFloor};
    uint8_t m_cachedFirstVisibleFloor{0};
    uint8_t m_cachedLastVisibleFloor{0};
    uint8_t m_lowestFloorWithTiles{0};
    uint8_t m_highestFloorWithTiles{0};
    uint16_t m_tileSize{0};
    uint16_t m_floorFading{500};
    float m_minimumAmbientLight{0};
    float m_fadeInTime{0};
    float m_fadeOutTime{0};
    float m_shadowFloorIntensity{0};
    Rect m_rectDimension{0, 0, 0, 0};
    Size m_drawDimension{-1, -1};
    Size m_visibleDimension{-1, -1};
    Point m_virtualCenterOffset;
    Point m_moveOffset;
    Position m_customCameraPosition;
    Position m_lastCameraPosition;
    Position m_mousePosition;
    Position m_shaderStartPosition;
    std::array<MapViewDrawInfo::AwareRange, 9> m_viewports{};
    MapViewDrawInfo::AwareRange m_viewport{};
    bool m_limitVisibleDimension{true};
    bool m_updateVisibleTiles{true};
    bool m_refreshGeometry{true};
    bool m_resetCoveredCache{true};
    bool m_shaderSwitchDone{true};
    bool m_drawHealthBars{true};
    bool m_drawManaBar{true};
    bool m_drawNames{true};
    bool m_follow{true};
    bool m_drawLights{true};
    bool m_drawHarmony{true};
    bool m_fadeFinished{false};
    bool m_skipRenderTest{false};
    bool m_drawViewportEdge{false};
    bool m_drawHighlightTarget{false};
    bool m_shiftHeld{false};
    bool m_largeView{false};
    bool m_smallView{false};
    bool m_cursorAnimations{true};
    bool m_bufferResizePending{false};
    int m_fadeDirection{0};
    Vtr::AntialiasingMode m_antiAliasingMode{Vtr::AntialiasingDisabled};
    std::vector<FloorTiles> m_floors;
    std::vector<std::vector<FloorTiles>> m_threadFloors;
    std::vector<TilePtr> m_foregroundTiles;
    PainterShaderProgramPtr m_shader;
    PainterShaderProgramPtr m_nextShader;
    LightViewPtr m_lightView;
    std::shared_ptr<Creature> m_followingCreature;
    MapViewDrawInfo m_drawInfo;
    Rect m_sourceRect;
    Vtr::FloorViewMode m_floorViewMode{Vtr::FloorViewNormal};
    Timer m_shaderTimer;
    TilePtr m_highlightedTile;
    TexturePtr m_crosshairTexture;
    DrawPool* m_pool{nullptr};
    std::vector<BatchEntry> m_batch;
};

using MapViewPtr = std::shared_ptr<MapView>;
