/*
 * Reads particle definitions from parsed VTML nodes into ParticleType and ParticleEffectType.
 * ParticleType::load applies the node's children in document order, so a later key overrides an
 * earlier one. A plain key such as "velocity" sets both bounds of a range, while a "min-" or
 * "max-" key sets one bound. Angle keys pass through particleRadians. Colour and stop lists go
 * through the two local list readers, which report cast failures as VTMLException naming the node.
 * After all keys are read, the colour list is given defaults and checked, and a texture, if one
 * was given, gets smoothing and a mip chain.
 */
#include "graphics/particle_type.h"

#include <cmath>

#include "core/event_dispatcher.h"
#include "core/point.h"
#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "graphics/animated_texture.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

float particleRadians(float degrees)
{
    // Computed once, on the first call. Example: 90 degrees gives 90 * 3.14159 / 180 = 1.5708.
    static const float pi = std::acos(-1.0f);
    return degrees * pi / 180.0f;
}

namespace {

// Splits the node's value on single spaces and parses each piece as a Color, in order. The first
// piece that fails stops the read, and the error names the node and that piece.
std::vector<Color> readColorList(const VTMLNode& node)
{
    std::vector<Color> colors;
    for (const std::string& item : stdext::split(node.value(), " ")) {
        try {
            colors.push_back(Color::fromString(item));
        } catch (const std::exception&) {
            // The colour reader's own errors name neither the file nor the value.
            throw VTMLException(node, fmt::format("failed to cast node value '{}' to type 'Color'", item));
        }
    }
    return colors;
}

// Same shape as readColorList, for numbers. Each piece is parsed as a double and narrowed to
// float: "0 0.5 1" gives {0, 0.5, 1}.
std::vector<float> readNumberList(const VTMLNode& node)
{
    std::vector<float> numbers;
    for (const std::string& item : stdext::split(node.value(), " ")) {
        double value = 0;
        if (!stdext::castStringToDouble(item, value))
            throw VTMLException(node, fmt::format("failed to cast node value '{}' to type 'float'", item));
        numbers.push_back(static_cast<float>(value));
    }
    return numbers;
}

} // namespace

void ParticleType::load(const VTMLNodePtr& node)
{
    // Because children are applied in order, "min-velocity 10" followed by "velocity 20" sets both
    // bounds to 20. The reverse order gives min 10 and max 20.
    for (const VTMLNodePtr& child : node->children()) {
        const std::string tag = child->tag();
        // Tags that match none of these branches are ignored without error.
        if (tag == "name")
            m_name = child->valueAs<std::string>();
        else if (tag == "position-radius")
            m_positionRadius.min = m_positionRadius.max = child->valueAs<float>();
        else if (tag == "min-position-radius")
            m_positionRadius.min = child->valueAs<float>();
        else if (tag == "max-position-radius")
            m_positionRadius.max = child->valueAs<float>();
        else if (tag == "position-angle")
            m_positionAngle.min = m_positionAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "min-position-angle")
            m_positionAngle.min = particleRadians(child->valueAs<float>());
        else if (tag == "max-position-angle")
            m_positionAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "velocity")
            m_velocity.min = m_velocity.max = child->valueAs<float>();
        else if (tag == "min-velocity")
            m_velocity.min = child->valueAs<float>();
        else if (tag == "max-velocity")
            m_velocity.max = child->valueAs<float>();
        else if (tag == "velocity-angle")
            m_velocityAngle.min = m_velocityAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "min-velocity-angle")
            m_velocityAngle.min = particleRadians(child->valueAs<float>());
        else if (tag == "max-velocity-angle")
            m_velocityAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "acceleration")
            m_acceleration.min = m_acceleration.max = child->valueAs<float>();
        else if (tag == "min-acceleration")
            m_acceleration.min = child->valueAs<float>();
        else if (tag == "max-acceleration")
            m_acceleration.max = child->valueAs<float>();
        else if (tag == "acceleration-angle")
            m_accelerationAngle.min = m_accelerationAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "min-acceleration-angle")
            m_accelerationAngle.min = particleRadians(child->valueAs<float>());
        else if (tag == "max-acceleration-angle")
            m_accelerationAngle.max = particleRadians(child->valueAs<float>());
        else if (tag == "duration")
            m_duration.min = m_duration.max = child->valueAs<float>();
        else if (tag == "min-duration")
            m_duration.min = child->valueAs<float>();
        else if (tag == "max-duration")
            m_duration.max = child->valueAs<float>();
        else if (tag == "ignore-physics-after")
            m_ignorePhysicsAfter = child->valueAs<float>();
        else if (tag == "size")
            m_startSize = m_finalSize = child->valueAs<Size>();
        else if (tag == "start-size")
            m_startSize = child->valueAs<Size>();
        else if (tag == "final-size")
            m_finalSize = child->valueAs<Size>();
        else if (tag == "random-size-multiplier") {
            // The value is read as a point so its two numbers become the lower and upper
            // multiplier bounds, x then y.
            const auto bounds = child->valueAs<PointF>();
            m_sizeMultiplier = {bounds.x, bounds.y};
        } else if (tag == "colors")
            m_colors = readColorList(*child);
        else if (tag == "colors-stops")
            m_colorStops = readNumberList(*child);
        else if (tag == "texture")
            m_texture = g_textures.getTexture(child->valueAs<std::string>(), false);
        else if (tag == "composition-mode") {
            // A mode other than these three leaves m_compositionMode as it was: 0, unless an
            // earlier key set it.
            const std::string mode = child->valueAs<std::string>();
            if (mode == "normal")
                m_compositionMode = 0;
            else if (mode == "multiply")
                m_compositionMode = 1;
            else if (mode == "addition")
                m_compositionMode = 2;
        }
    }

    // With no "colors" key, one half-transparent white is used. With no stops, a single stop at 0
    // is used. This default pair passes the size check below.
    if (m_colors.empty())
        m_colors.emplace_back(255, 255, 255, 128);
    if (m_colorStops.empty())
        m_colorStops.push_back(0.0f);
    // Each colour needs exactly one stop. For example, three colours with stops "0 0.5" throw
    // here, before the texture is prepared.
    if (m_colors.size() != m_colorStops.size())
        throw stdext::exception("particle colors must be equal to colorstops-1");
    // The texture is prepared only after every key is read, so only the last "texture" key's
    // texture is prepared.
    if (m_texture)
        prepareTexture();
}

void ParticleType::prepareTexture()
{
    // Keeps a second, typed pointer to the same object, so the animation can be reached without
    // another cast.
    if (m_texture->isAnimatedTexture())
        m_animatedTexture = std::static_pointer_cast<AnimatedTexture>(m_texture);

    // Imports run on the logic thread, where GL must not be called. A texture not made yet only takes the
    // flags: its first replay on the render thread creates it and builds the mip chain. One already made
    // gets the GL work posted there.
    const TexturePtr texture = m_texture;
    if (texture->getId() == 0) {
        texture->setSmooth(true);
        texture->buildHardwareMipmaps();
    } else {
        // The task holds its own shared pointer, so the texture stays alive until the task runs
        // even if this type is destroyed first.
        g_renderDispatcher.addEvent([texture] {
            texture->setSmooth(true);
            texture->buildHardwareMipmaps();
        });
    }
}

void ParticleEffectType::load(const VTMLNodePtr& node)
{
    // Only the name and description are read now. The copied node is what later effect creation
    // reads, and a repeated "name" key leaves the last value.
    m_node = node->clone();
    for (const VTMLNodePtr& child : node->children()) {
        if (child->tag() == "name")
            m_name = child->valueAs<std::string>();
        else if (child->tag() == "description")
            m_description = child->valueAs<std::string>();
    }
}
