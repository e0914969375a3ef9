// The map view's light: the ambient light and darkness it hands its light view, the light map's size, and
// the light pass that walks the collected floors adding the light sources and the tiles that stop them.
#include <algorithm>
#include <cstdlib>

#include "client/map/map.h"
#include "client/map/missile.h"
#include "client/view/map_view.h"
#include "client/world/game_config.h"

namespace {

// Below the sea floor no daylight reaches: darkness in the colour of white light.
constexpr Light UndergroundLight{0, 215};

} // namespace

void MapView::updateLight()
{
    const Position camera = getCameraPosition();
    Light light = g_map.getLight();
    if (camera.isValid() && camera.z > g_gameConfig.getMapSeaFloor())
        light = UndergroundLight;
    const auto minimum = static_cast<uint8_t>(static_cast<int>(m_minimumAmbientLight * 255.0f));
    const uint8_t intensity = std::max(minimum, light.intensity);
    const bool dark = intensity < LightView::FullLightIntensity;
    m_lightView->setDark(dark);
    m_lightView->setGlobalColor(Color::fromCube216(light.color, static_cast<float>(intensity) / 255.0f));
    m_lightView->setEnabled(m_drawLights && dark);
}

void MapView::resizeLightView()
{
    const AwareRange& aware = g_map.getAwareRange();
    Size size(aware.left * 2 + 1, aware.top * 2 + 1);
    if (size.width() < m_drawDimension.width() || size.height() < m_drawDimension.height())
        size = m_drawDimension;
    m_lightView->resize(size, m_tileSize);
}

void MapView::drawLights()
{
    const Position camera = m_drawInfo.cameraPosition;
    if (!camera.isValid() || m_tileSize == 0)
        return;
    LightView* light = m_lightView.get();
    const bool fading = m_floorViewMode == Vtr::FloorViewFade && m_floorFading != 0;
    const int range = g_gameConfig.getTileTransparentFloorViewRange();
    const int highest = std::min<int>(m_highestFloorWithTiles, static_cast<int>(m_floors.size()) - 1);
    for (int z = highest; z >= m_lowestFloorWithTiles; --z) {
        float level = 1.0f;
        if (fading) {
            level = floorFadeLevel(static_cast<uint8_t>(z));
            if (level == 0.0f)
                break;
        }

        Position projectedCamera = camera;
        const bool transparent = m_floorViewMode == Vtr::FloorViewAlwaysWithTransparency &&
            z < m_cachedFirstVisibleFloor && projectedCamera.coveredUp(static_cast<int8_t>(camera.z - z));

        // A roof fading out no longer keeps the light of the floors beneath from what it covered.
        if (m_fadeDirection != 2 || level >= 1.0f) {
            for (const TilePtr& tile : m_floors[z].lightBlocking) {
                const Position& at = tile->getPosition();
                if (transparent && at.z == projectedCamera.z && std::abs(at.x - projectedCamera.x) <= range &&
                    std::abs(at.y - projectedCamera.y) <= range)
                    continue;
                light->resetShade(tilePoint(at));
            }
        }
        for (const TilePtr& tile : m_floors[z].visible)
            tile->drawLight(tilePoint(tile->getPosition()), m_drawInfo, light);
        for (const MissilePtr& missile : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
            missile->draw(tilePoint(missile->getPosition()), false, light);
    }
}
