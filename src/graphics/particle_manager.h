// ParticleManager (`g_particles`): the registry of the particle and effect types imported from particle
// files (".vtps"), the factory of running effects, and the list of running effects it advances once per
// logic pass until they finish or are removed.
//
// One static instance. Every call belongs to the logic thread (the main thread while start-up scripts run,
// and for terminate during shutdown); there is no lock.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "graphics/particle_system.h"
#include "graphics/particle_type.h"

class ParticleManager
{
public:
    using EffectTypeMap = std::unordered_map<std::string, ParticleEffectTypePtr>;

    // Reads one particle file (".vtps" added when missing; a relative name is the calling script's) into
    // the registries, replacing types of the same names. False, logged, at the first bad node; the types
    // stored before it stay.
    bool importParticle(std::string file);
    // A running effect of the named type, or null (logged) when the type is unknown or its systems are bad.
    ParticleEffectPtr createEffect(const std::string& name);
    // Null for an unknown name.
    ParticleTypePtr getParticleType(const std::string& name) const;
    const EffectTypeMap& getEffectsTypes() const { return m_effectsTypes; }
    const std::list<ParticleEffectPtr>& getEffects() const { return m_effects; }

    // Drops finished effects and updates the others; once per logic pass.
    void poll();
    // The first g_clock micros at which a running effect takes a step; -1 without any. Their particles move by
    // the clock alone: no timer wakes the logic loop for them.
    int64_t nextStepMicros() const;
    // True when the effect was running.
    bool removeEffect(const ParticleEffectPtr& effect);
    // Empties the running list and both registries.
    void terminate();

private:
    std::list<ParticleEffectPtr> m_effects;
    EffectTypeMap m_effectsTypes;
    std::unordered_map<std::string, ParticleTypePtr> m_particleTypes;
};

extern ParticleManager g_particles;
