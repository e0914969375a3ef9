/*
 * Keeps the global registries of particle and effect types read from particle files, and the
 * running effects created from them. importParticle stores each "Effect" and "Particle" node as a
 * type under its name. createEffect loads an effect from a stored type and adds it to the list
 * that poll advances and that nextStepMicros scans.
 */
#include "graphics/particle_manager.h"

#include <algorithm>
#include <limits>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"

ParticleManager g_particles;

bool ParticleManager::importParticle(std::string file)
{
    file = ResourceManager::guessFilePath(file, "vtps");
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(file, VTMLVariables());
        for (const VTMLNodePtr& node : document->children()) {
            if (node->tag() == "Effect") {
                auto effectType = std::make_shared<ParticleEffectType>();
                effectType->load(node);
                // The same name replaces the stored type, even one from an earlier file; other
                // tags are skipped.
                m_effectsTypes[effectType->getName()] = effectType;
            } else if (node->tag() == "Particle") {
                auto particleType = std::make_shared<ParticleType>();
                particleType->load(node);
                m_particleTypes[particleType->getName()] = particleType;
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Could not load particles file {}: {}", file, e.what());
        return false;
    }
}

ParticleEffectPtr ParticleManager::createEffect(const std::string& name)
{
    auto effect = std::make_shared<ParticleEffect>();
    try {
        const auto it = m_effectsTypes.find(name);
        // An unknown name passes null, so ParticleEffect::load throws and the failure is logged
        // the same way as a bad system.
        effect->load(it != m_effectsTypes.end() ? it->second : nullptr);
    } catch (const std::exception& e) {
        g_logger.error("Failed to create effect '{}': {}", name, e.what());
        return nullptr;
    }
    m_effects.push_back(effect);
    return effect;
}

ParticleTypePtr ParticleManager::getParticleType(const std::string& name) const
{
    const auto it = m_particleTypes.find(name);
    return it != m_particleTypes.end() ? it->second : nullptr;
}

void ParticleManager::poll()
{
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // Finished effects are only dropped here, so one that finishes during its update stays
        // listed until the next poll.
        if ((*it)->hasFinished()) {
            it = m_effects.erase(it);
        } else {
            (*it)->update();
            ++it;
        }
    }
}

int64_t ParticleManager::nextStepMicros() const
{
    int64_t next = std::numeric_limits<int64_t>::max();
    // An effect without systems reports the largest value, so it leaves the minimum unchanged.
    for (const ParticleEffectPtr& effect : m_effects)
        next = std::min(next, effect->nextStepMicros());
    // No reading of the clock ever reaches the largest value: that means none.
    return next == std::numeric_limits<int64_t>::max() ? -1 : next;
}

bool ParticleManager::removeEffect(const ParticleEffectPtr& effect)
{
    const size_t before = m_effects.size();
    // Removes every copy of the pointer; the size change tells whether any was listed.
    m_effects.remove(effect);
    return m_effects.size() != before;
}

void ParticleManager::terminate()
{
    m_effects.clear();
    m_effectsTypes.clear();
    m_particleTypes.clear();
}
