// g_particles and ParticleEffectType from scripts: importing from a start-up script, the effect-type table,
// errors, and terminate.
#include "api/api_test_fixture.h"
#include "graphics/particle_manager.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class ParticlesApiTest : public ApiTest
{
protected:
    void TearDown() override
    {
        // Terminating here keeps effect types imported by one test from reaching the next, and it
        // happens before the base TearDown runs.
        g_particles.terminate();
        ApiTest::TearDown();
    }
};

// The text holds one particle type and two effects. The smoke description is quoted because it
// contains a comma, and the script reads it back without the quotes as 'Grey, slow'.
constexpr std::string_view FireEffects = R"(Particle
  name: spark
  colors: red yellow
  colors-stops: 0 1

Effect
  name: fire
  description: Warm flames
  System
    Emitter
      particle-type: spark

Effect
  name: smoke
  description: "Grey, slow"
)";

} // namespace

TEST_F(ParticlesApiTest, AStartUpScriptImportsParticlesAndReadsTheEffectTypes)
{
    dir.write("particles/fire.vtps", std::string(FireEffects));
    // This file has two colors but only one stop, so its import fails. It produces the single
    // error that the LogMark check below expects.
    dir.write("particles/broken.vtps", "Particle\n  name: bad\n  colors: red blue\n  colors-stops: 0\n");
    // The script imports fire both without the extension and with it, which shows both spellings
    // resolve. It also shows that getEffectsTypes returns the registry's own objects, so a field
    // set on one is seen by a later call. Its own terminate must leave the table empty.
    dir.write("init.lua", R"(
        eq(g_particles.importParticle('particles/fire'), true, 'import')
        local types = g_particles.getEffectsTypes()
        local names = {}
        for name, effectType in pairs(types) do
          names[#names + 1] = name
          eq(effectType:getName(), name)
        end
        table.sort(names)
        eq(names, {'fire', 'smoke'})
        eq(types.fire:getDescription(), 'Warm flames')
        eq(types.smoke:getDescription(), 'Grey, slow')
        -- The table holds the registry's own objects.
        types.fire.seen = true
        eq(g_particles.getEffectsTypes().fire.seen, true, 'same object')
        eq(g_particles.importParticle('particles/broken.vtps'), false, 'broken import')
        local empty = ParticleEffectType.create()
        eq(empty:getName(), '')
        eq(empty:getDescription(), '')
        g_particles.terminate()
        eq(g_particles.getEffectsTypes(), {})
        done = true
    )");
    // Only log entries made after this mark are checked, so errors from earlier set-up do not
    // count.
    const LogMark mark;
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    EXPECT_TRUE(evalLua<bool>("done == true"));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("Could not load particles file particles/broken.vtps: particle colors must be equal to "
                            "colorstops-1"));
    // The script's terminate also emptied the registry as seen from C++.
    EXPECT_TRUE(g_particles.getEffectsTypes().empty());
}

TEST_F(ParticlesApiTest, TheTablesAndClassAreRegistered)
{
    // This test checks only that the bindings exist. It does not check their results.
    expectPasses({"shape", R"(
        eq(type(g_particles.importParticle), 'function')
        eq(type(g_particles.getEffectsTypes), 'function')
        eq(type(g_particles.terminate), 'function')
        eq(type(ParticleEffectType.create), 'function')
        eq(ParticleEffectType.create():getClassName(), 'ParticleEffectType')
        eq(type(ParticleEffectType.getName), 'function')
        eq(type(ParticleEffectType.getDescription), 'function'))"});
}

// The script at /mods/fx/load.lua imports the bare name 'sparks', and the file found is
// mods/fx/sparks.vtps. The name is resolved next to the calling script, and the .vtps ending is
// added.
TEST_F(ParticlesApiTest, ARelativeNameIsTheCallingScriptsFile)
{
    dir.write("mods/fx/sparks.vtps", "Effect\n  name: sparks\n");
    dir.write("mods/fx/load.lua", "loaded = g_particles.importParticle('sparks')");
    ASSERT_TRUE(g_lua.safeRunScript("/mods/fx/load.lua"));
    EXPECT_TRUE(evalLua<bool>("loaded"));
    EXPECT_EQ(g_particles.getEffectsTypes().count("sparks"), 1u);
}
