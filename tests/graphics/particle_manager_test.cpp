// The particle manager: making effects by name, the running list its poll walks, when its next step is due,
// removal and terminate.
#include "graphics/particle_manager.h"

#include "graphics/particle_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

class ParticleManagerTest : public ParticleTest
{
protected:
    // One particle type "p" of that colour and an effect "fx" whose emitter fires one particle per step.
    void importEffect(const std::string& color, const std::string& emitterExtra = "")
    {
        writeFile("fx.vtps", "Particle\n  name: p\n  colors: " + color + "\n  duration: 0.05\n"
                             "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n"
                             "      burst-rate: 100\n" + emitterExtra);
        ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    }

    static void step() { advanceMicros(17'000); }
};

} // namespace

TEST_F(ParticleManagerTest, UnknownOrBrokenEffectsAreLoggedAndNotRun)
{
    importEffect("red");
    writeFile("broken.vtps", "Effect\n  name: broken\n  System\n    Emitter\n      burst-count: 2\n"
                             "Effect\n  name: bad-value\n  System\n    Emitter\n      particle-type: p\n"
                             "      delay: soon\n");
    ASSERT_TRUE(g_particles.importParticle("/broken"));
    const LogMark mark;
    EXPECT_EQ(g_particles.createEffect("nope"), nullptr);
    EXPECT_EQ(g_particles.createEffect("broken"), nullptr);
    EXPECT_EQ(g_particles.createEffect("bad-value"), nullptr);
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("Failed to create effect 'nope': effect type not found",
                            "Failed to create effect 'broken': emitter didn't provide a valid particle type",
                            testing::HasSubstr("Failed to create effect 'bad-value': ")));
    EXPECT_THAT(g_particles.getEffects(), IsEmpty());
}

TEST_F(ParticleManagerTest, FinishedEffectsLeaveTheRunningListAtTheNextPoll)
{
    importEffect("red", "      duration: 0.03\n");
    const ParticleEffectPtr effect = g_particles.createEffect("fx");
    ASSERT_NE(effect, nullptr);
    EXPECT_THAT(g_particles.getEffects(), ElementsAre(effect));

    int polls = 0;
    while (!effect->hasFinished() && polls < 100) {
        step();
        g_particles.poll();
        ++polls;
    }
    ASSERT_TRUE(effect->hasFinished());
    EXPECT_THAT(g_particles.getEffects(), SizeIs(1));
    g_particles.poll();
    EXPECT_THAT(g_particles.getEffects(), IsEmpty());
}

TEST_F(ParticleManagerTest, TheNextStepIsTheEarliestOfTheRunningEffectsInClockMicros)
{
    importEffect("red");
    EXPECT_EQ(g_particles.nextStepMicros(), -1);

    // Made at 1,000 ms: a step every 16.6 ms from then.
    const ParticleEffectPtr first = g_particles.createEffect("fx");
    EXPECT_EQ(g_particles.nextStepMicros(), 1'016'600);
    advanceMicros(8'000);
    const ParticleEffectPtr second = g_particles.createEffect("fx");
    EXPECT_EQ(g_particles.nextStepMicros(), 1'016'600);

    // At 1,017 ms the first has stepped once (next at 1,033.2 ms); the second's first step, at 1,024.6 ms,
    // comes first.
    advanceMicros(9'000);
    g_particles.poll();
    EXPECT_EQ(g_particles.nextStepMicros(), 1'024'600);
    g_particles.removeEffect(second);
    EXPECT_EQ(g_particles.nextStepMicros(), 1'033'200);
    g_particles.removeEffect(first);
    EXPECT_EQ(g_particles.nextStepMicros(), -1);
}

TEST_F(ParticleManagerTest, ALoopThatSleepsUntilTheNextStepFindsItDueAndEffectsKeepTheirPaceAtAnyUptime)
{
    // One particle flying right at 100 px/s for longer than the second watched.
    writeFile("mover.vtps", "Particle\n  name: mover\n  velocity: 100\n  velocity-angle: 0\n  acceleration: 0\n"
                            "  position-radius: 0\n  duration: 5\n"
                            "Effect\n  name: move\n  System\n    Emitter\n      particle-type: mover\n"
                            "      burst-count: 1\n      burst-rate: 0.1\n");
    constexpr int64_t Hour = 3'600'000'000;
    const std::pair<const char*, int64_t> uptimes[] = {
        {"start", 0},           {"8 h", 8 * Hour},         {"24 h", 24 * Hour},       {"48 h", 48 * Hour},
        {"100 h", 100 * Hour}, {"a week", 7 * 24 * Hour}, {"30 days", 30 * 24 * Hour}, {"a year", 365 * 24 * Hour}};
    float movedFromStart = 0;
    for (const auto& [name, uptime] : uptimes) {
        SCOPED_TRACE(name);
        g_particles.terminate();
        g_clock.setMicros(uptime);
        ASSERT_TRUE(g_particles.importParticle("/mover.vtps"));
        const ParticleEffectPtr effect = g_particles.createEffect("move");
        ASSERT_NE(effect, nullptr);
        const ParticleSystemPtr system = effect->getSystems().front();

        // A second of the loop: sleep until the predicted step, poll, repeat. A poll that steps moves the
        // prediction on; one just before the predicted moment must not.
        const int64_t end = uptime + 1'000'000;
        int steps = 0;
        int emptyWakes = 0;
        for (int64_t next = g_particles.nextStepMicros(); next <= end && steps + emptyWakes < 200;
             next = g_particles.nextStepMicros()) {
            ASSERT_GT(next, g_clock.micros());
            g_clock.setMicros(next - 1);
            g_particles.poll();
            EXPECT_EQ(g_particles.nextStepMicros(), next) << "a step at " << next - 1;
            g_clock.setMicros(next);
            g_particles.poll();
            if (g_particles.nextStepMicros() == next)
                ++emptyWakes;
            else
                ++steps;
        }
        EXPECT_EQ(emptyWakes, 0);
        EXPECT_GE(steps, 59);
        EXPECT_LE(steps, 61);

        // The particle was made and moved in the first step; it covers 100 px in each second since the effect
        // was made, and exactly the way it did right after start.
        ASSERT_THAT(system->getParticles(), SizeIs(1));
        const float moved = system->getParticles().front()->getPosition().x;
        const double seconds = static_cast<double>(g_clock.micros() - uptime) / 1e6;
        EXPECT_NEAR(moved / seconds, 100.0, 1.0);
        if (uptime == 0)
            movedFromStart = moved;
        EXPECT_EQ(moved, movedFromStart);
    }
}

TEST_F(ParticleManagerTest, RemoveAndTerminateEmptyWhatTheyCover)
{
    importEffect("red");
    const ParticleEffectPtr first = g_particles.createEffect("fx");
    const ParticleEffectPtr second = g_particles.createEffect("fx");
    EXPECT_TRUE(g_particles.removeEffect(first));
    EXPECT_FALSE(g_particles.removeEffect(first));
    EXPECT_THAT(g_particles.getEffects(), ElementsAre(second));

    g_particles.terminate();
    EXPECT_THAT(g_particles.getEffects(), IsEmpty());
    EXPECT_THAT(g_particles.getEffectsTypes(), IsEmpty());
    EXPECT_EQ(g_particles.getParticleType("p"), nullptr);
    const LogMark mark;
    EXPECT_EQ(g_particles.createEffect("fx"), nullptr);
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre("Failed to create effect 'fx': effect type not found"));
}

TEST_F(ParticleManagerTest, RunningEffectsKeepTheTypesTheyWereMadeWith)
{
    importEffect("red");
    const ParticleEffectPtr before = g_particles.createEffect("fx");
    importEffect("blue");
    const ParticleEffectPtr after = g_particles.createEffect("fx");
    EXPECT_NE(before->getEffectType(), after->getEffectType());

    step();
    g_particles.poll();
    const auto colorOf = [](const ParticleEffectPtr& effect) {
        return effect->getSystems().front()->getParticles().back()->getColor();
    };
    EXPECT_EQ(colorOf(before), Color::red);
    EXPECT_EQ(colorOf(after), Color::blue);
}
