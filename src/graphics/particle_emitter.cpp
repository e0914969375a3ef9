/*
 * Reads an emitter's keys and fires bursts of particles of its particle type into a particle
 * system. update advances the emitter's clock, then finishes, waits or fires every burst that came
 * due since the last step. fireBurst picks one origin per burst and fills each particle's Setup
 * from fresh draws within the type's ranges. Firing stops wherever the system has no room.
 */
#include "graphics/particle_emitter.h"

#include <algorithm>
#include <cmath>

#include "core/clamped_cast.h"
#include "core/random.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "graphics/particle_system.h"

namespace {

float randomIn(const ParticleRange& range) { return stdext::random_rangef(range.min, range.max); }

PointF polar(float angle, float length) { return {std::cos(angle) * length, std::sin(angle) * length}; }

} // namespace

void ParticleEmitter::load(const VTMLNodePtr& node)
{
    for (const VTMLNodePtr& child : node->children()) {
        const std::string tag = child->tag();
        if (tag == "position")
            m_position = child->valueAs<Point>();
        else if (tag == "duration")
            m_duration = child->valueAs<float>();
        else if (tag == "delay")
            m_delay = child->valueAs<float>();
        else if (tag == "burst-rate")
            m_burstRate = child->valueAs<float>();
        else if (tag == "burst-count")
            m_burstCount = child->valueAs<int>();
        else if (tag == "particle-type")
            m_particleType = g_particles.getParticleType(child->valueAs<std::string>());
    }
    // A later "particle-type" key with an unknown name replaces an earlier valid type with null,
    // so that case throws too.
    if (!m_particleType)
        throw stdext::exception("emitter didn't provide a valid particle type");
}

void ParticleEmitter::update(double dt, ParticleSystem& system)
{
    // Added before the checks, unlike the affectors: with delay 0 the first update is already
    // active.
    m_elapsedTime += dt;
    // Only a positive duration ends the emitter; 0 runs for ever.
    if (m_duration > 0 && m_elapsedTime >= static_cast<double>(m_duration) + m_delay) {
        m_finished = true;
        return;
    }
    if (!m_active) {
        if (m_elapsedTime <= m_delay)
            return;
        m_active = true;
    }
    // Clamped before the conversion: a huge rate, or one running for hours, must not overflow the count.
    constexpr double BurstLimit = 1 << 30;
    // Counts the bursts due so far, the first as soon as the emitter is active: delay 0.5, rate 4
    // and elapsed 1.0 give floor(2) + 1 = 3, so bursts 0 to 2 are due.
    const double due = std::floor((m_elapsedTime - m_delay) * m_burstRate) + 1;
    // A NaN product keeps the current count, so nothing fires this step.
    const int32_t nextBurst = std::isnan(due) ? m_currentBurst : static_cast<int32_t>(std::clamp(due, -BurstLimit, BurstLimit));
    // Bursts that come due while the system is full are dropped, not kept for later.
    for (int32_t burst = m_currentBurst; burst < nextBurst && system.hasRoom(); ++burst)
        fireBurst(system);
    m_currentBurst = nextBurst;
}

void ParticleEmitter::fireBurst(ParticleSystem& system) const
{
    const ParticleType& type = *m_particleType;
    const float radius = randomIn(type.m_positionRadius);
    const float angle = randomIn(type.m_positionAngle);
    // The offset is truncated to int and added in 64 bits, so a position near the int bound cannot
    // overflow before the float conversion.
    const PointF origin(static_cast<float>(int64_t{stdext::clampedCast<int>(std::cos(angle) * radius)} + m_position.x),
                        static_cast<float>(int64_t{stdext::clampedCast<int>(std::sin(angle) * radius)} + m_position.y));

    for (int32_t i = 0; i < m_burstCount && system.hasRoom(); ++i) {
        Particle::Setup setup;
        setup.position = origin;
        setup.duration = randomIn(type.m_duration);
        const float speed = randomIn(type.m_velocity);
        setup.velocity = polar(randomIn(type.m_velocityAngle), speed);
        const float magnitude = randomIn(type.m_acceleration);
        setup.acceleration = polar(randomIn(type.m_accelerationAngle), magnitude);
        // One multiplier per particle scales both sizes, so start and final keep their ratio;
        // Particle's constructor then bounds them.
        const float multiplier = randomIn(type.m_sizeMultiplier);
        const auto scaled = [multiplier](const Size& size) {
            return Size(stdext::clampedCast<int>(static_cast<float>(size.width()) * multiplier),
                        stdext::clampedCast<int>(static_cast<float>(size.height()) * multiplier));
        };
        setup.startSize = scaled(type.m_startSize);
        setup.finalSize = scaled(type.m_finalSize);
        setup.ignorePhysicsAfter = type.m_ignorePhysicsAfter;
        // Each particle needs its own vectors: its updateColor erases entries as its life passes
        // the stops.
        setup.colors = type.m_colors;
        setup.colorStops = type.m_colorStops;
        setup.compositionMode = type.m_compositionMode;
        setup.texture = type.m_texture;
        setup.animatedTexture = type.m_animatedTexture;
        system.addParticle(std::make_shared<Particle>(std::move(setup)));
    }
}
