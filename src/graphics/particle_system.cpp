#include "graphics/particle_system.h"

#include <algorithm>
#include <cmath>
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

// The first clock micros at which a system last run at `lastUpdate` seconds takes a step. The rule's answer
// never turns back as the reading grows (the micros-to-seconds conversion never decreases), so halving a span
// between a reading that takes no step and one that does finds it. The span starts around where exact
// arithmetic would put the step, widened until it holds the answer: the float seconds' rounding moves it by a
// few of their steps at most, so a handful of rounds do. The largest int64_t when no reading takes a step.
int64_t firstStepMicros(float lastUpdate)
{
    constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
    const auto due = [lastUpdate](int64_t micros) {
        return ParticleSystem::isStepDue(Clock::secondsOf(micros), lastUpdate);
    };
    // Clock readings are never negative.
    if (due(0))
        return 0;
    if (!due(Largest))
        return Largest;
    const double exact = std::ceil((static_cast<double>(lastUpdate) + ParticleSystem::StepSeconds) * 1e6);
    int64_t before = exact > 0 && exact < 9.0e18 ? static_cast<int64_t>(exact) : 0;
    int64_t at = before;
    const auto doubled = [](int64_t span) { return span < Largest / 2 ? span * 2 : Largest; };
    for (int64_t span = 1; due(before); span = doubled(span))
        before = before > span ? before - span : 0;
    for (int64_t span = 1; !due(at); span = doubled(span))
        at = at < Largest - span ? at + span : Largest;
    while (at - before > 1) {
        const int64_t middle = before + (at - before) / 2;
        (due(middle) ? at : before) = middle;
    }
    return at;
}

} // namespace

ParticleSystem::ParticleSystem()
{
    setLastUpdateTime(g_clock.seconds());
}

void ParticleSystem::setLastUpdateTime(float seconds)
{
    m_lastUpdateTime = seconds;
    m_nextStepMicros = firstStepMicros(seconds);
}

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
    if (!m_warnedFull) {
        m_warnedFull = true;
        g_logger.warning("particle system at {} reached {} live particles; its emitters make no more until some expire",
                         m_source.empty() ? std::string("(no file)") : m_source, MaxParticles);
    }
    return false;
}

void ParticleSystem::update()
{
    const float now = g_clock.seconds();
    if (!isStepDue(now, m_lastUpdateTime))
        return;
    const float elapsed = now - m_lastUpdateTime;
    // Affectors alone keep nothing alive.
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    setLastUpdateTime(now - std::fmod(elapsed, StepSeconds));
    // Every missed step is made up, however long the stall was.
    const auto steps = static_cast<int64_t>(std::floor(elapsed / StepSeconds));
    for (int64_t i = 0; i < steps; ++i)
        step(StepSeconds);

    // Moving particles must reach the screen even when nothing else in the interface changed; their
    // drawer counts as changing with time (see render), so only its part of the interface is redrawn.
    if (DrawPool* ui = g_drawPool.get(DrawPoolType::FOREGROUND))
        ui->repaintParts();
}

void ParticleSystem::step(float dt)
{
    updateOrRemove(m_emitters, [&](ParticleEmitter& emitter) { emitter.update(dt, *this); });
    updateOrRemove(m_affectors, [&](ParticleAffector& affector) { affector.update(dt); });
    updateOrRemove(m_particles, [&](Particle& particle) {
        for (const ParticleAffectorPtr& affector : m_affectors)
            affector->updateParticle(particle, dt);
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
