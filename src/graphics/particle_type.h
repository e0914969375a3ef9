// ParticleType and ParticleEffectType: what a particle file declares. A particle type says how one particle
// looks, grows, moves and how long it lives; an effect type keeps its "Effect" node, whose "System" children
// are read again each time an effect is made from it.
//
// Both are held by shared pointer: the particle manager registers them by name, emitters keep the particle
// type they were made with, running effects keep their effect type. Loaded and read on the logic thread (the
// main thread while start-up scripts run); never changed after load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/size.h"
#include "core/vtml_node.h"
#include "lua/lua_object.h"

class Texture;
class AnimatedTexture;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

// Particle files give angles in degrees; the runtime works in radians.
float particleRadians(float degrees);

// Uniform draws happen between the two bounds, in either order.
struct ParticleRange
{
    float min;
    float max;
};

class ParticleType
{
public:
    // The angle defaults are 360 radians rather than 2 pi: a direction drawn from [0, 360) still covers
    // the whole circle.
    static constexpr float DefaultAngle = 360.0f;

    // Applies the keys of a "Particle" node in order, then completes the colour list and checks it. Throws
    // the value readers' cast errors and stdext::exception for a colour list that does not match its stops.
    void load(const VTMLNodePtr& node);

    const std::string& getName() const { return m_name; }

    std::string m_name;
    std::vector<Color> m_colors;
    std::vector<float> m_colorStops;
    TexturePtr m_texture;
    AnimatedTexturePtr m_animatedTexture;
    int32_t m_compositionMode{0};
    Size m_startSize{32, 32};
    Size m_finalSize{32, 32};
    ParticleRange m_sizeMultiplier{1.0f, 1.0f};
    ParticleRange m_positionRadius{0.0f, 3.0f};
    ParticleRange m_positionAngle{0.0f, DefaultAngle};
    ParticleRange m_velocity{32.0f, 64.0f};
    ParticleRange m_velocityAngle{0.0f, DefaultAngle};
    ParticleRange m_acceleration{32.0f, 64.0f};
    ParticleRange m_accelerationAngle{0.0f, DefaultAngle};
    ParticleRange m_duration{0.0f, 10.0f};
    float m_ignorePhysicsAfter{-1.0f}; // seconds; negative: never

private:
    // Smooth, with a mip chain.
    void prepareTexture();
};

using ParticleTypePtr = std::shared_ptr<ParticleType>;

class ParticleEffectType : public LuaObject
{
public:
    // Keeps a deep copy of the node and reads its name and description; the systems are read later.
    void load(const VTMLNodePtr& node);

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    // The copied "Effect" node; null for an empty type.
    const VTMLNodePtr& getNode() const { return m_node; }

private:
    std::string m_name;
    std::string m_description;
    VTMLNodePtr m_node;
};

using ParticleEffectTypePtr = std::shared_ptr<ParticleEffectType>;
