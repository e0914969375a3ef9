#include "graphics/particle.h"

#include <algorithm>

#include "core/clamped_cast.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"

namespace {

Color mix(const Color& from, const Color& to, float factor)
{
    const auto channel = [factor](float a, float b) {
        return stdext::clampedCast<int>((a * (1.0f - factor) + b * factor) * 255.0f);
    };
    Color color;
    color.setRed(channel(from.rF(), to.rF()));
    color.setGreen(channel(from.gF(), to.gF()));
    color.setBlue(channel(from.bF(), to.bF()));
    color.setAlpha(channel(from.aF(), to.aF()));
    return color;
}

int32_t bounded(int32_t pixels) { return std::clamp(pixels, -Particle::MaxExtent, Particle::MaxExtent); }

Size bounded(const Size& size) { return Size(bounded(size.width()), bounded(size.height())); }

// `value` truncated toward zero within -limit..limit; NaN gives 0. Cheaper than a cast to int and a clamp
// after it, on a path run for every particle every step.
int32_t truncatedWithin(double value, int32_t limit)
{
    const auto bound = static_cast<double>(limit);
    if (!(value > -bound))
        return value != value ? 0 : -limit;
    if (!(value < bound))
        return limit;
    return static_cast<int32_t>(value);
}

// The per-second growth from one size to the other over the life, truncated: less than a pixel per second
// over the life grows nothing.
Size growthPerSecond(const Size& start, const Size& final, float duration)
{
    const auto perSecond = [duration](int from, int to) {
        return stdext::clampedCast<int>(static_cast<float>(to - from) / duration);
    };
    return Size(perSecond(start.width(), final.width()), perSecond(start.height(), final.height()));
}

} // namespace

Particle::Particle(Setup setup)
    : m_colors(std::move(setup.colors)), m_colorStops(std::move(setup.colorStops)), m_texture(std::move(setup.texture)),
      m_animatedTexture(std::move(setup.animatedTexture)), m_position(setup.position), m_velocity(setup.velocity),
      m_acceleration(setup.acceleration), m_startSize(bounded(setup.startSize)),
      m_growthPerSecond(growthPerSecond(m_startSize, bounded(setup.finalSize), setup.duration)),
      m_duration(setup.duration), m_ignorePhysicsAfter(setup.ignorePhysicsAfter),
      m_compositionMode(setup.compositionMode)
{
}

void Particle::update(double dt)
{
    if (m_duration >= 0 && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }
    if (m_animatedTexture)
        m_animatedTexture->update();
    updateColor();
    updateSize();
    if (m_ignorePhysicsAfter < 0 || m_elapsedTime < m_ignorePhysicsAfter)
        updatePosition(static_cast<float>(dt));
    // A particle flown off far beyond any screen stops at the bound, so its edges keep within int: plain sums
    // place it, cheaper than a rectangle's move, which saturates for any position.
    const int left = truncatedWithin(m_position.x, MaxExtent) - m_size.width() / 2;
    const int top = truncatedWithin(m_position.y, MaxExtent) - m_size.height() / 2;
    m_rect = Rect(Point(left, top), Point(left + m_size.width() - 1, top + m_size.height() - 1));
    m_elapsedTime += dt;
}

void Particle::updateColor()
{
    const float life = static_cast<float>(m_elapsedTime) / m_duration;
    if (m_colorStops.size() >= 2 && life < m_colorStops[1]) {
        const float span = m_colorStops[1] - m_colorStops[0];
        // Equal stops leave no span to interpolate over: the later colour holds.
        m_color = span == 0 ? m_colors[1] : mix(m_colors[0], m_colors[1], (life - m_colorStops[0]) / span);
    } else if (m_colors.size() > 1) {
        // Past the next stop: the following update interpolates towards the colour after it.
        m_colors.erase(m_colors.begin());
        m_colorStops.erase(m_colorStops.begin());
    } else if (m_colors.size() == 1) {
        m_color = m_colors.front();
    }
}

void Particle::updateSize()
{
    // A particle that never ends (negative duration) keeps growing; it stops at the bound.
    // Growth past twice the bound ends at the bound from any start as well, and the sum stays inside int.
    const auto grown = [this](int start, int perSecond) {
        return bounded(start + truncatedWithin(perSecond * m_elapsedTime, 2 * MaxExtent));
    };
    m_size = Size(grown(m_startSize.width(), m_growthPerSecond.width()),
                  grown(m_startSize.height(), m_growthPerSecond.height()));
}

void Particle::updatePosition(float dt)
{
    // Velocities count y upwards, the screen downwards.
    m_position = PointF(m_position.x + dt * m_velocity.x, m_position.y - dt * m_velocity.y);
    m_velocity += m_acceleration * dt;
}

void Particle::render() const
{
    if (!m_texture) {
        g_drawPool.addFilledRect(m_rect, m_color);
        return;
    }
    DrawPool* pool = g_drawPool.getCurrentPool();
    const TexturePtr texture = m_animatedTexture ? m_animatedTexture->getCurrentFrame() : m_texture;
    // Without a frame nothing is drawn, and the mode must not carry over to the caller's next draw.
    if (!pool || !texture)
        return;
    pool->setCompositionMode(static_cast<CompositionMode>(m_compositionMode), true);
    g_drawPool.addTexturedRect(m_rect, texture, Rect(0, 0, texture->getWidth(), texture->getHeight()), m_color);
}
