// ParticleEmitter: fires bursts of particles of one particle type into its system, a number of bursts per
// second, after a delay and for a duration (0 or below: for ever). Positions are pixels relative to the
// effect's origin.
//
// Held by shared pointer by its particle system; loaded when the effect is made and updated in the
// system's fixed steps, all on the logic thread.
#pragma once

#include <cstdint>
#include <memory>

#include "core/point.h"
#include "core/vtml_node.h"
#include "graphics/particle_type.h"

class ParticleSystem;

class ParticleEmitter
{
public:
    // Reads the "Emitter" keys; throws when the node names no registered particle type or a value is bad.
    void load(const VTMLNodePtr& node);
    // One step of dt seconds: may fire the bursts that are due into `system`.
    void update(double dt, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    int32_t getCurrentBurst() const { return m_currentBurst; }

private:
    void fireBurst(ParticleSystem& system) const;

    Point m_position;
    float m_duration{-1};
    float m_delay{0};
    double m_elapsedTime{0}; // a sum of steps: a float would lose them once an emitter ran for hours
    float m_burstRate{1};
    int32_t m_currentBurst{0};
    int32_t m_burstCount{32};
    bool m_finished{false};
    bool m_active{false};
    ParticleTypePtr m_particleType;
};

using ParticleEmitterPtr = std::shared_ptr<ParticleEmitter>;
