// Particle: one living particle of a running effect. It ages in fixed steps, changes colour along its
// stops, grows from its start size to its final size, moves by its velocity and acceleration (y counted
// upwards), and draws itself as a filled or textured rectangle into the current draw pool.
//
// Held by shared pointer by the particle system that made it. Updated and drawn on the logic thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"

class Texture;
class AnimatedTexture;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

class Particle
{
public:
    // Everything a particle starts with, drawn by its emitter from the particle type.
    struct Setup
    {
        PointF position;
        Size startSize;
        Size finalSize;
        PointF velocity;
        PointF acceleration;
        float duration{0};
        float ignorePhysicsAfter{-1};
        std::vector<Color> colors;
        std::vector<float> colorStops;
        int32_t compositionMode{0};
        TexturePtr texture;
        AnimatedTexturePtr animatedTexture;
    };

    // How far a particle's centre and its sizes reach either way, in pixels: the bound of the sizes that styles
    // and scripts set. Far off any screen, and small enough that its rectangle's edges and what drawing adds to
    // them stay inside int, whatever velocity or size a particle file gives.
    static constexpr int32_t MaxExtent = 1 << 20;

    // The sizes are held to MaxExtent either way.
    explicit Particle(Setup setup);

    // One step of dt seconds; marks the particle finished once its duration has passed (negative: never).
    void update(double dt);
    // Into the calling thread's current draw pool, in the pool's current transform.
    void render() const;

    bool hasFinished() const { return m_finished; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }
    const Rect& getRect() const { return m_rect; }
    const Color& getColor() const { return m_color; }
    const Size& getSize() const { return m_size; }
    double getElapsedTime() const { return m_elapsedTime; }

private:
    void updateColor();
    void updateSize();
    void updatePosition(float dt);

    std::vector<Color> m_colors;
    std::vector<float> m_colorStops;
    TexturePtr m_texture;
    AnimatedTexturePtr m_animatedTexture;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Rect m_rect;
    Color m_color{Color::white};
    Size m_size{-1, -1};
    Size m_startSize;
    Size m_growthPerSecond; // towards the final size, whole pixels a second
    float m_duration;
    float m_ignorePhysicsAfter;
    double m_elapsedTime{0}; // a sum of steps: a float would lose them once a particle lived for hours
    int32_t m_compositionMode;
    bool m_finished{false};
};

using ParticlePtr = std::shared_ptr<Particle>;
