// The light sources of one map view's frame: the game world adds them (thing types, creatures, missiles)
// while the light pass walks the visible tiles. Owned by its map view.
//
// Filled on the thread that prepares the light draw pool.
#pragma once

#include <vector>

#include "client/things/thing_type_values.h"
#include "core/point.h"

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

class LightView
{
public:
    // Sources are taken only while the view is dark.
    void setDark(bool dark) { m_dark = dark; }
    bool isDark() const { return m_dark; }

    // Merges a source at the same point and colour as the last one; drops one whose hash equals the light
    // pool's last folded value.
    void addLightSource(const Point& pos, const Light& light, float brightness = 1.0f);
    void clearSources() { m_sources.clear(); }
    const std::vector<LightSource>& getSources() const { return m_sources; }

private:
    std::vector<LightSource> m_sources;
    bool m_dark{false};
};
