/*
 * Reads affector timing and kind-specific keys from a VTML node, and changes particle velocities
 * while the affector is active. The base load draws a delay and a duration once, each between its
 * bounds. Each kind's load runs the base load before reading its own keys. update runs the
 * affector's clock, and updateParticle does nothing until that clock has passed the delay.
 */
#include "graphics/particle_affector.h"

#include <cmath>

#include "core/random.h"
#include "graphics/particle.h"
#include "graphics/particle_type.h"

void ParticleAffector::load(const VTMLNodePtr& node)
{
    float minDelay = 0;
    float maxDelay = 0;
    // With no duration key both bounds stay -1, so the duration is drawn from a negative range,
    // which update treats as never finishing.
    float minDuration = -1;
    float maxDuration = -1;
    for (const VTMLNodePtr& child : node->children()) {
        const std::string tag = child->tag();
        // Keys apply in document order: "min-delay" followed by "delay" leaves both bounds at the
        // delay's value.
        if (tag == "delay")
            minDelay = maxDelay = child->valueAs<float>();
        else if (tag == "min-delay")
            minDelay = child->valueAs<float>();
        else if (tag == "max-delay")
            maxDelay = child->valueAs<float>();
        else if (tag == "duration")
            minDuration = maxDuration = child->valueAs<float>();
        else if (tag == "min-duration")
            minDuration = child->valueAs<float>();
        else if (tag == "max-duration")
            maxDuration = child->valueAs<float>();
    }
    m_delay = stdext::random_rangef(minDelay, maxDelay);
    m_duration = stdext::random_rangef(minDuration, maxDuration);
}

void ParticleAffector::update(double dt)
{
    if (m_duration >= 0 && m_elapsedTime >= static_cast<double>(m_duration) + m_delay) {
        m_finished = true;
        return;
    }
    // Compared strictly and before this step's dt is added: with delay 0 the first update leaves
    // the affector inactive and the second activates it.
    if (!m_active && m_elapsedTime > m_delay)
        m_active = true;
    m_elapsedTime += dt;
}

void GravityAffector::load(const VTMLNodePtr& node)
{
    ParticleAffector::load(node);
    m_angle = particleRadians(270);
    m_gravity = 9.8f;
    for (const VTMLNodePtr& child : node->children()) {
        if (child->tag() == "angle")
            m_angle = particleRadians(child->valueAs<float>());
        else if (child->tag() == "gravity")
            m_gravity = child->valueAs<float>();
    }
    // Computed once here, so each step only scales it by dt.
    m_pull = PointF(std::cos(m_angle) * m_gravity, std::sin(m_angle) * m_gravity);
}

void GravityAffector::updateParticle(Particle& particle, float dt) const
{
    if (!m_active)
        return;
    particle.setVelocity(particle.getVelocity() + m_pull * dt);
}

void AttractionAffector::load(const VTMLNodePtr& node)
{
    ParticleAffector::load(node);
    m_acceleration = 32;
    m_reduction = 0;
    m_repelish = false;
    for (const VTMLNodePtr& child : node->children()) {
        const std::string tag = child->tag();
        if (tag == "position")
            m_position = child->valueAs<Point>();
        else if (tag == "acceleration")
            m_acceleration = child->valueAs<float>();
        else if (tag == "velocity-reduction-percent")
            m_reduction = child->valueAs<float>();
        else if (tag == "repelish")
            m_repelish = child->valueAs<bool>();
    }
}

void AttractionAffector::updateParticle(Particle& particle, float dt) const
{
    if (!m_active)
        return;
    const PointF& position = particle.getPosition();
    // Velocities count y upwards: the y difference is taken the other way round.
    const float dx = static_cast<float>(m_position.x) - position.x;
    const float dy = position.y - static_cast<float>(m_position.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A particle exactly on the point has no direction; returning avoids dividing by zero.
    if (length == 0)
        return;
    const float sign = m_repelish ? -1.0f : 1.0f;
    // With dx 3 and dy 4 the unit direction is (0.6, 0.8); acceleration 32 and dt 0.0166 add
    // (0.31872, 0.42496), negated when repelling.
    const PointF velocity = particle.getVelocity() + PointF(dx / length, dy / length) * (m_acceleration * dt * sign);
    // A reduction of 50 with dt 0.0166 keeps 99.17 percent of the velocity this step.
    particle.setVelocity(velocity - velocity * (m_reduction / 100.0f * dt));
}
