// The light map of one map view: one RGBA pixel per tile around the camera, computed on the CPU from the
// ambient colour and the frame's light sources, uploaded into a smoothed texture and multiplied over the
// drawn map in the light draw pool. Owned by its map view (shared: the render-thread tasks hold it weakly).
//
// Threads: resize and the ambient setters on the logic thread; clear, addLightSource, resetShade,
// updatePixels and draw on the thread preparing the light pool while the logic thread waits; the render
// part on the render thread. The two pixel buffers, the pixels-updated flag and the map size meet under
// the light pool's spin lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/things/thing_type_values.h"
#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "graphics/coords_buffer.h"
#include "graphics/texture.h"
#include "lua/lua_object.h"

class DrawPool;

struct LightSource
{
    // In tiles.
    uint8_t intensity{0};
    // An index into the 216-colour cube.
    uint8_t color{0};
    // Pixels in the map's frame buffer.
    Point pos;
    float brightness{1.0f};
};

class LightView : public LuaObject
{
public:
    static constexpr uint16_t DefaultTileSize = 32;
    // Ambient intensities from here on light everything: no source is needed.
    static constexpr uint8_t FullLightIntensity = 250;

    // Use create: the texture task posted to the render thread holds the view weakly.
    explicit LightView(const Size& mapSize = Size(-1, -1));
    static std::shared_ptr<LightView> create(const Size& mapSize = Size(-1, -1));

    // The map in tiles and the pixels per tile of the map's frame buffer; sets the light pool's scale to
    // tile size / sprite size. Nothing when both are unchanged.
    void resize(const Size& mapSize, uint16_t tileSize);
    const Size& getMapSize() const { return m_mapSize; }
    uint16_t getTileSize() const { return m_tileSize; }

    // Sources are taken only while the view is dark.
    void setDark(bool dark) { m_dark = dark; }
    bool isDark() const { return m_dark; }
    void setGlobalColor(const Color& color) { m_globalColor = color; }
    const Color& getGlobalColor() const { return m_globalColor; }
    // The light pool's switch; no pool, no light.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Starts a frame's light pass: no source, every cell lit by all of them.
    void clear();
    // Merges a source at the same point and colour as the last one; drops one whose hash equals the light
    // pool's last folded value.
    void addLightSource(const Point& pos, const Light& light, float brightness = 1.0f);
    // The cell at the point is not lit by the sources added so far (they lie on floors beneath it).
    void resetShade(const Point& pos);
    const std::vector<LightSource>& getSources() const { return m_sources; }

    // Ends the light pass: recomputes the pixels when the frame's lights changed and adds the action that
    // uploads and draws them over dest.
    void draw(const Rect& dest, const Rect& source);
    // The ambient colour and the sources into the back buffer.
    void updatePixels();
    // The pixels the next upload takes, row by row, RGBA (tests and benchmarks).
    const std::vector<uint8_t>& getFrontPixels() const { return m_pixels[m_front]; }
    const std::vector<uint8_t>& getBackPixels() const { return m_pixels[1 - m_front]; }
    // How many times the pixels were recomputed (tests).
    uint64_t getPixelUpdates() const { return m_pixelUpdates; }
    bool hasPixelsToUpload() const { return m_pixelsUpdated; }
    const TexturePtr& getTexture() const { return m_texture; }

private:
    DrawPool* pool() const;
    // Render thread: upload what changed and draw the map over dest.
    void drawOnRenderThread(const Rect& dest, const Rect& source);
    void updateCoords(const Rect& dest, const Rect& source);

    bool m_dark{false};
    Size m_mapSize;
    uint16_t m_tileSize{DefaultTileSize};
    Color m_globalColor{Color::white};
    Rect m_lastDestRect;
    Rect m_lastSourceRect;
    CoordsBuffer m_coords;
    TexturePtr m_texture;
    // Per cell: the first source that may light it.
    std::vector<size_t> m_cellStart;
    std::vector<LightSource> m_sources;
    // Guarded by the light pool's lock where the render thread meets them.
    std::array<std::vector<uint8_t>, 2> m_pixels;
    int m_front{0};
    bool m_pixelsUpdated{false};
    // Set by resize: the zeroed buffers must be recomputed whatever the hash says.
    bool m_pixelsStale{true};
    uint64_t m_previousFrameHash{0};
    uint64_t m_pixelUpdates{0};
};

using LightViewPtr = std::shared_ptr<LightView>;
