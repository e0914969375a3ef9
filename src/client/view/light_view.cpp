#include "client/view/light_view.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/draw_pool_manager.h"

namespace {

uint64_t mix(uint64_t seed, uint64_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace

void LightView::addLightSource(const Point& pos, const Light& light, float brightness)
{
    if (!m_dark || light.intensity == 0)
        return;
    if (!m_sources.empty()) {
        LightSource& last = m_sources.back();
        if (last.pos == pos && last.color == light.color) {
            last.intensity = std::max(last.intensity, light.intensity);
            return;
        }
    }

    float opacity = 1.0f;
    DrawPool* pool = g_drawPool.get(DrawPoolType::LIGHT);
    if (pool)
        opacity = pool->getCurrentState().opacity;
    uint64_t hash = mix(mix(mix(0, static_cast<uint32_t>(pos.x)), static_cast<uint32_t>(pos.y)),
                        uint64_t{light.intensity} << 8 | light.color);
    if (opacity < 1.0f)
        hash = mix(hash, std::bit_cast<uint32_t>(opacity));
    if (pool && !pool->updateHash(hash))
        return;
    m_sources.push_back({light.intensity, light.color, pos, std::min(opacity, brightness)});
}
