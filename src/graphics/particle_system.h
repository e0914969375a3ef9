// ParticleSystem and ParticleEffect: the running side of an effect type. An effect is the list of systems
// read from its type's "System" nodes; a system owns its emitters, affectors and particles and advances
// them in fixed steps of StepMicros of the clock, making up every whole step that passed since its last update
// and carrying the remainder over.
//
// Both are held by shared pointer: the particle manager keeps every running effect, and whoever shows an
// effect keeps its own reference. Loaded, updated and drawn on the logic thread; updates and drawing never
// overlap (the logic loop prepares its frame after the manager's poll).
#pragma once

#include <list>
#include <memory>
#include <string>

#include "core/vtml_node.h"
#include "graphics/particle.h"
#include "graphics/particle_affector.h"
#include "graphics/particle_emitter.h"
#include "graphics/particle_type.h"

class ParticleSystem : public std::enable_shared_from_this<ParticleSystem>
{
public:
    // The fixed step in the clock's micros, about 60 a second. Counted in whole micros, so that the steps and
    // their prediction stay exact at any uptime.
    static constexpr int64_t StepMicros = 16'600;
    // The same step in seconds: what emitters, affectors and particles advance by.
    static constexpr double StepSeconds = static_cast<double>(StepMicros) / 1e6;
    // Live particles one system may hold. Every particle is stepped about 60 times a second and drawn each
    // frame; far beyond this an effect is no longer visible as particles, and a file asking for bursts of
    // 100,000 many times a second would otherwise take gigabytes and never finish a step.
    static constexpr size_t MaxParticles = 10000;

    // Its clock starts now.
    ParticleSystem();

    // Reads the emitters and the affectors of a "System" node in document order; throws on bad values.
    void load(const VTMLNodePtr& node);
    // Runs the steps due by the clock (none within one step of the last run).
    void update();
    // Dropped when the system is full.
    void addParticle(const ParticlePtr& particle)
    {
        if (hasRoom())
            m_particles.push_back(particle);
    }
    // False once the system holds MaxParticles; the first time, a warning names the system's file and line.
    bool hasRoom();
    // Older particles below newer ones.
    void render() const;

    // The step rule update() follows, on g_clock's micros: a step is due once a whole step passed since the
    // last run.
    static bool isStepDue(int64_t now, int64_t lastUpdate) { return now - lastUpdate >= StepMicros; }
    // The first g_clock micros at which update() takes a step, so a loop that sleeps until then finds it due.
    int64_t nextStepMicros() const { return m_lastUpdateMicros + StepMicros; }
    // True once the system ran out of emitters and particles.
    bool hasFinished() const { return m_finished; }
    const std::list<ParticlePtr>& getParticles() const { return m_particles; }
    const std::list<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::list<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    void step(double dt);

    bool m_finished{false};
    bool m_warnedFull{false};
    int64_t m_lastUpdateMicros{0};
    std::string m_source; // "file:line" of the "System" node
    std::list<ParticlePtr> m_particles;
    std::list<ParticleEmitterPtr> m_emitters;
    std::list<ParticleAffectorPtr> m_affectors;
};

using ParticleSystemPtr = std::shared_ptr<ParticleSystem>;

class ParticleEffect
{
public:
    // Builds one system per "System" child of the type's node; throws "effect type not found" for no type,
    // and whatever a system's load throws.
    void load(const ParticleEffectTypePtr& effectType);
    // Drops finished systems and updates the others.
    void update();
    // Every system in order, into the current draw pool at its current transform (the effect's origin).
    void render() const;

    bool hasFinished() const { return m_systems.empty(); }
    // The earliest of its systems' next steps (nextStepMicros); the largest int64_t without systems.
    int64_t nextStepMicros() const;
    const ParticleEffectTypePtr& getEffectType() const { return m_effectType; }
    const std::list<ParticleSystemPtr>& getSystems() const { return m_systems; }

private:
    std::list<ParticleSystemPtr> m_systems;
    ParticleEffectTypePtr m_effectType;
};

using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;
