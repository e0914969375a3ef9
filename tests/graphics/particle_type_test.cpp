// Particle files: the keys of particle types and effect types, the import's errors and replacements, and
// how a textured type prepares its texture without GL work on the importing thread.
#include "graphics/particle_type.h"

#include <cmath>
#include <numbers>
#include <thread>

#include "graphics/image_builders.h"
#include "graphics/particle_manager.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

using testing::ElementsAre;
using testing::FloatEq;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Imports particle files through g_particles and checks the ParticleType and effect type fields
// they produce, the errors logged when a value does not parse, how a failing node or a second
// import affects what was registered, and whether a textured type touches GL on the importing
// thread. The fixture's importParticle writes the body under a Particle node named p into
// types.vtps, checks whether the import succeeded, and returns type p, or null if none is
// registered. TearDown terminates the manager and empties the texture cache, so no types or
// textures carry over into the next test. GlCallLog records the GL calls made while it exists, and
// pollRender runs the work queued for the render thread.
class ParticleTypeTest : public GraphicsTest
{
protected:
    void TearDown() override
    {
        g_particles.terminate();
        g_textures.clearCache();
        GraphicsTest::TearDown();
    }

    // Imports one file holding `text`; the type named "p" afterwards (null when there is none).
    ParticleTypePtr importParticle(const std::string& body, bool expectSuccess = true)
    {
        writeFile("types.vtps", "Particle\n  name: p\n" + body);
        EXPECT_EQ(g_particles.importParticle("/types.vtps"), expectSuccess);
        return g_particles.getParticleType("p");
    }
};

std::string particlePng(int width, int height)
{
    // Every channel of every pixel is 200; the size is multiplied as int before the cast.
    const std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
    const auto bytes = test_images::encodeRgbaPng(width, height, pixels);
    // Turned into a string so writeFile can store the encoded PNG bytes unchanged.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(ParticleTypeTest, ATypeWithoutKeysTakesTheDefaults)
{
    const ParticleTypePtr type = importParticle("");
    ASSERT_NE(type, nullptr);
    // With no keys the type has a single half-transparent white colour at stop 0.
    EXPECT_THAT(type->m_colors, ElementsAre(Color(255, 255, 255, 128)));
    EXPECT_THAT(type->m_colorStops, ElementsAre(0.0f));
    EXPECT_EQ(type->m_startSize, Size(32, 32));
    EXPECT_EQ(type->m_finalSize, Size(32, 32));
    EXPECT_FLOAT_EQ(type->m_positionAngle.max, 360.0f);
    EXPECT_FLOAT_EQ(type->m_velocity.min, 32.0f);
    EXPECT_FLOAT_EQ(type->m_duration.max, 10.0f);
    EXPECT_FLOAT_EQ(type->m_ignorePhysicsAfter, -1.0f);
    EXPECT_EQ(type->m_compositionMode, 0);
    EXPECT_EQ(type->m_texture, nullptr);
}

TEST_F(ParticleTypeTest, KeysApplyInDocumentOrder)
{
    const float quarter = std::numbers::pi_v<float> / 2;
    {
        SCOPED_TRACE("a combined angle sets both bounds in radians; a single bound leaves the other");
        // Angles are written in degrees and stored in radians: 90° becomes π/2.
        const ParticleTypePtr type = importParticle("  position-angle: 90\n  min-velocity-angle: 90\n");
        EXPECT_THAT(type->m_positionAngle.min, FloatEq(quarter));
        EXPECT_THAT(type->m_positionAngle.max, FloatEq(quarter));
        EXPECT_THAT(type->m_velocityAngle.min, FloatEq(quarter));
        // Only min was given, so max keeps its default.
        EXPECT_FLOAT_EQ(type->m_velocityAngle.max, 360.0f);
    }
    {
        SCOPED_TRACE("size, then final-size");
        // size sets both sizes; the later final-size then changes only the final one.
        const ParticleTypePtr type = importParticle("  size: 16 16\n  final-size: 48 48\n");
        EXPECT_EQ(type->m_startSize, Size(16, 16));
        EXPECT_EQ(type->m_finalSize, Size(48, 48));
    }
    {
        SCOPED_TRACE("final-size, then size");
        // Here size comes last and overwrites the final size set before it.
        const ParticleTypePtr type = importParticle("  final-size: 48 48\n  size: 16 16\n");
        EXPECT_EQ(type->m_startSize, Size(16, 16));
        EXPECT_EQ(type->m_finalSize, Size(16, 16));
    }
    {
        SCOPED_TRACE("min-, then combined, then max- bounds");
        // duration sets both bounds to 4, overriding min-duration 1, and max-duration then raises
        // max to 6.5.
        const ParticleTypePtr type = importParticle("  min-duration: 1\n  duration: 4\n  max-duration: 6.5\n");
        EXPECT_FLOAT_EQ(type->m_duration.min, 4.0f);
        EXPECT_FLOAT_EQ(type->m_duration.max, 6.5f);
    }
    {
        SCOPED_TRACE("lists, multiplier and words");
        // Extra spaces between colours are allowed; hex alpha 80 is 128; addition is stored as 2,
        // and an unknown key is ignored.
        const ParticleTypePtr type = importParticle("  colors: red   #00ff0080 blue\n  colors-stops: 0 0.25 1\n"
                                                    "  random-size-multiplier: 0.5 1.5\n  composition-mode: addition\n"
                                                    "  unknown-key: 3\n");
        EXPECT_THAT(type->m_colors, ElementsAre(Color(255, 0, 0), Color(0, 255, 0, 128), Color(0, 0, 255)));
        EXPECT_THAT(type->m_colorStops, ElementsAre(0.0f, 0.25f, 1.0f));
        EXPECT_FLOAT_EQ(type->m_sizeMultiplier.min, 0.5f);
        EXPECT_FLOAT_EQ(type->m_sizeMultiplier.max, 1.5f);
        EXPECT_EQ(type->m_compositionMode, 2);
    }
}

TEST_F(ParticleTypeTest, BadValuesFailTheImportWithTheFileAndTheReason)
{
    struct Case
    {
        std::string body;
        std::string reason;
    };
    const Case cases[] = {
        {"  colors: red blue\n  colors-stops: 0\n", "particle colors must be equal to colorstops-1"},
        {"  colors-stops: 0 0.5\n", "particle colors must be equal to colorstops-1"},
        {"  velocity: 1e2\n", "failed to cast node value '1e2' to type 'float'"},
        {"  size: 16\n", "failed to cast node value '16' to type"},
        {"  start-size: 16 1.5\n", "failed to cast node value '16 1.5' to type"},
        {"  colors-stops: 0 x\n", "failed to cast node value 'x' to type 'float'"},
        {"  colors: red nocolour\n  colors-stops: 0 1\n",
         "types.vtps:3': failed to cast node value 'nocolour' to type 'Color'"},
        {"  colors: rgb(1,x,3)\n", "failed to cast node value 'rgb(1,x,3)' to type 'Color'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case starts from an empty manager, so a failed import cannot find a type left by
        // the last case.
        g_particles.terminate();
        const LogMark mark;
        // A failed import leaves no type p, so the helper returns null.
        EXPECT_EQ(importParticle(c.body, false), nullptr);
        // Exactly one error per case, naming the file and the reason.
        EXPECT_THAT(mark.texts(Fw::LogError),
                    ElementsAre(AllOf(HasSubstr("Could not load particles file /types.vtps: "), HasSubstr(c.reason))));
    }
}

TEST_F(ParticleTypeTest, AFailingNodeKeepsTheTypesBeforeIt)
{
    // Nodes are read in order: good and fx come before the bad velocity, after comes behind it.
    writeFile("mixed.vtps", "Particle\n  name: good\nEffect\n  name: fx\nParticle\n  name: bad\n  velocity: x\n"
                            "Particle\n  name: after\n");
    const LogMark mark;
    // The import fails but keeps what it read before the failing node.
    EXPECT_FALSE(g_particles.importParticle("/mixed.vtps"));
    EXPECT_NE(g_particles.getParticleType("good"), nullptr);
    EXPECT_EQ(g_particles.getEffectsTypes().count("fx"), 1u);
    EXPECT_EQ(g_particles.getParticleType("bad"), nullptr);
    EXPECT_EQ(g_particles.getParticleType("after"), nullptr);
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("Could not load particles file /mixed.vtps")));
}

TEST_F(ParticleTypeTest, ANameWithoutItsTypeIsReadWithIt)
{
    writeFile("sparks.vtps", "Particle\n  name: spark\n");
    // A path without the extension is read with .vtps added.
    EXPECT_TRUE(g_particles.importParticle("/sparks"));
    EXPECT_NE(g_particles.getParticleType("spark"), nullptr);

    const LogMark mark;
    EXPECT_FALSE(g_particles.importParticle("/missing"));
    // The error names the path with the extension added.
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("Could not load particles file /missing.vtps: ")));
}

TEST_F(ParticleTypeTest, EffectTypesKeepTheirNodeAndTheLaterOfTwoNamesakes)
{
    writeFile("fx.vtps", "Effect\n  name: fire\n  description: first\n"
                         "Effect\n  name: fire\n  description: \"Big fire\"\n"
                         "  System\n    Emitter\n      particle-type: p\nOther\n  name: ignored\n");
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    const auto& types = g_particles.getEffectsTypes();
    ASSERT_EQ(types.size(), 1u);
    const ParticleEffectTypePtr fire = types.at("fire");
    EXPECT_EQ(fire->getName(), "fire");
    // The quoted description is stored without its quotes.
    EXPECT_EQ(fire->getDescription(), "Big fire");
    ASSERT_NE(fire->getNode(), nullptr);
    // The effect type keeps its whole node, System children included, for building effects later.
    EXPECT_NE(fire->getNode()->findChild("System"), nullptr);

    // A second import replaces the type by a new copy.
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    // Re-importing the same file registers a new object rather than reusing the old one.
    EXPECT_NE(g_particles.getEffectsTypes().at("fire"), fire);
}

TEST_F(ParticleTypeTest, ATexturedTypeSetsFlagsOnlyAndItsFirstReplayMakesTheMipChain)
{
    writeFile("spark.png", particlePng(8, 8));
    ParticleTypePtr type;
    {
        GlCallLog log;
        // On another thread, as imports from the logic loop run.
        std::thread([&] { type = importParticle("  texture: /spark\n"); }).join();
        EXPECT_THAT(log.calls(), IsEmpty());
    }
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->m_texture, nullptr);
    EXPECT_EQ(type->m_animatedTexture, nullptr);
    EXPECT_TRUE(type->m_texture->isSmooth());
    EXPECT_TRUE(type->m_texture->hasMipmaps());
    // Flags are set, but the id stays 0 until create runs on the render thread.
    EXPECT_EQ(type->m_texture->getId(), 0u);

    GlCallLog log;
    type->m_texture->create();
    // create builds the texture and its mip chain in one pass: exactly one glGenerateMipmap.
    EXPECT_EQ(log.count("glGenerateMipmap"), 1u);
    EXPECT_NE(type->m_texture->getId(), 0u);
}

TEST_F(ParticleTypeTest, ATextureMadeBeforeTheImportGetsItsGLWorkOnTheRenderThread)
{
    writeFile("spark.png", particlePng(8, 8));
    const TexturePtr texture = g_textures.getTexture("/spark");
    ASSERT_NE(texture, nullptr);
    // The texture already has GL objects before any particle type refers to it.
    texture->create();
    {
        GlCallLog log;
        // Even for an existing texture, the import on another thread only queues the smoothing and
        // mipmap work.
        std::thread([&] { importParticle("  texture: /spark\n"); }).join();
        EXPECT_THAT(log.calls(), IsEmpty());
    }
    GlCallLog log;
    // Running the render thread's queue does the deferred work: one mipmap generation, and the
    // flags set.
    pollRender();
    EXPECT_EQ(log.count("glGenerateMipmap"), 1u);
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_TRUE(texture->hasMipmaps());
}

TEST_F(ParticleTypeTest, AMissingTextureLeavesTheTypeUntextured)
{
    // The import still succeeds without the texture file; the type is just left without a texture.
    const ParticleTypePtr type = importParticle("  texture: /nothing-here\n");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->m_texture, nullptr);
}
