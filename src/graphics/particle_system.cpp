/*
 * Runs particle systems, and the effects made of them, on fixed clock steps. A system's update
 * counts the whole steps since its last run and performs each one. Each step updates the emitters
 * first, which may add particles through hasRoom and addParticle, then the affectors' clocks, then
 * every particle, which each affector pushes before it moves. Each list drops its finished entries
 * as it is walked. An effect updates and draws its systems in order and is finished once none is
 * left.
 */
#include "graphics/particle_system.h"

#include <algorithm>
#include <limits>

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"

namespace {

// Drops the finished entries of the list and runs `update` on the others, in one pass.
template<typename T, typename F>
void updateOrRemove(std::list<T>& list, F&& update)
{
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->hasFinished()) {
            it = list.erase(it);
        } else {
            update(**it);
            ++it;
        }
    }
}

} // namespace

// The first step is due one StepMicros after construction.
ParticleSystem::ParticleSystem() : m_lastUpdateMicros(g_clock.micros()) {}

void ParticleSystem::load(const VTMLNodePtr& node)
{
    m_source = node->source();
    for (const VTMLNodePtr& child : node->children()) {
        const std::string tag = child->tag();
        if (tag == "Emitter") {
            auto emitter = std::make_shared<ParticleEmitter>();
            emitter->load(child);
            m_emitters.push_back(std::move(emitter));
        } else if (tag.find("Affector") != std::string::npos) {
            ParticleAffectorPtr affector;
            if (tag == "GravityAffector")
                affector = std::make_shared<GravityAffector>();
            else if (tag == "AttractionAffector")
                affector = std::make_shared<AttractionAffector>();
            if (!affector)
                continue;
            affector->load(child);
            m_affectors.push_back(std::move(affector));
        }
    }
}

bool ParticleSystem::hasRoom()
{
    if (m_particles.size() < MaxParticles)
        return true;
    // Warns once per system, even if it empties and fills again.
    if (!m_warnedFull) {
        m_warnedFull = true;
        g_logger.warning("particle system at {} reached {} live particles; its emitters make no more until some expire",
                         m_source.empty() ? std::string("(no file)") : m_source, MaxParticles);
    }
    return false;
}

void ParticleSystem::update()
{
    const int64_t now = g_clock.micros();
    if (!isStepDue(now, m_lastUpdateMicros))
        return;
    // Affectors alone keep nothing alive.
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    const int64_t elapsed = now - m_lastUpdateMicros;
    // Keeps the remainder: last 1,000,000 and now 1,040,000 give two steps, a remainder of 6,800
    // and a new last of 1,033,200, so the next step is due at 1,049,800.
    m_lastUpdateMicros = now - elapsed % StepMicros;
    // Every missed step is made up, however long the stall was.
    for (int64_t steps = elapsed / StepMicros; steps > 0; --steps)
        step(StepSeconds);

    // Moving particles must reach the screen even when nothing else in the interface changed; their
    // drawer counts as changing with time (see render), so only its part of the interface is redrawn.
    if (DrawPool* ui = g_drawPool.get(DrawPoolType::FOREGROUND))
        ui->repaintParts();
}

void ParticleSystem::step(double dt)
{
    const auto motionDt = static_cast<float>(dt);
    // Particles an emitter adds are moved in the same step, and an affector activated in this step
    // already acts on them.
    updateOrRemove(m_emitters, [&](ParticleEmitter& emitter) { emitter.update(dt, *this); });
    updateOrRemove(m_affectors, [&](ParticleAffector& affector) { affector.update(dt); });
    updateOrRemove(m_particles, [&](Particle& particle) {
        for (const ParticleAffectorPtr& affector : m_affectors)
            affector->updateParticle(particle, motionDt);
        // A particle marked finished here is dropped when the list is walked in the next step.
        particle.update(dt);
    });
}

void ParticleSystem::render() const
{
    // The particles move without their drawer changing.
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->noteTimeDrivenDraw();
    for (const ParticlePtr& particle : m_particles)
        particle->render();
}

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if (!effectType)
        throw stdext::exception("effect type not found");
    // A type without a node gives an effect with no systems, which reports finished at once and is
    // dropped at the next poll.
    if (const VTMLNodePtr& node = effectType->getNode()) {
        for (const VTMLNodePtr& child : node->children()) {
            if (child->tag() != "System")
                continue;
            auto system = std::make_shared<ParticleSystem>();
            system->load(child);
            m_systems.push_back(std::move(system));
        }
    }
    m_effectType = effectType;
}

void ParticleEffect::update()
{
    updateOrRemove(m_systems, [](ParticleSystem& system) { system.update(); });
}

int64_t ParticleEffect::nextStepMicros() const
{
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const ParticleSystemPtr& system : m_systems)
        next = std::min(next, system->nextStepMicros());
    return next;
}

void ParticleEffect::render() const
{
    for (const ParticleSystemPtr& system : m_systems)
        system->render();
}
