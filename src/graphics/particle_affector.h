// ParticleAffector and its two kinds: they change the velocities of every particle of their system while
// active. Each draws its delay and duration once, when the effect is made; a negative duration is for ever.
// GravityAffector pulls along a fixed direction; AttractionAffector pulls towards (or, repelling, pushes
// away from) a point and can brake the particles.
//
// Held by shared pointer by their particle system; loaded and updated on the logic thread.
#pragma once

#include <memory>

#include "core/point.h"
#include "core/vtml_node.h"

class Particle;

class ParticleAffector
{
public:
    virtual ~ParticleAffector() = default;

    // Reads the delay and duration keys and draws both; kinds then read their own keys. Throws on bad values.
    virtual void load(const VTMLNodePtr& node);
    // Changes the particle's velocity for one step of dt seconds, while active.
    virtual void updateParticle(Particle& particle, float dt) const = 0;

    // One step of dt seconds: starts after the delay, finishes after delay + duration.
    void update(double dt);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }

protected:
    bool m_finished{false};
    bool m_active{false};
    float m_delay{0};
    float m_duration{-1};
    double m_elapsedTime{0}; // a sum of steps: a float would lose them once an affector ran for hours
};

class GravityAffector : public ParticleAffector
{
public:
    void load(const VTMLNodePtr& node) override;
    void updateParticle(Particle& particle, float dt) const override;

private:
    float m_angle{0};   // radians
    float m_gravity{0}; // pixels per second squared
    PointF m_pull;      // the change of velocity per second, from the two above
};

class AttractionAffector : public ParticleAffector
{
public:
    void load(const VTMLNodePtr& node) override;
    void updateParticle(Particle& particle, float dt) const override;

private:
    Point m_position;
    float m_acceleration{0};
    float m_reduction{0}; // percent of the velocity per second
    bool m_repelish{false};
};

using ParticleAffectorPtr = std::shared_ptr<ParticleAffector>;
