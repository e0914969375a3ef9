// The particle runtime: fixed steps with the remainder carried over, emitter bursts, affectors, how a
// particle changes colour, grows and moves, and what it draws into the current pool.
#include "graphics/particle_system.h"

#include <cmath>
#include <numbers>

#include "core/vtml_document.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particle_manager.h"
#include "graphics/particle_fixture.h"
#include "graphics/support/pixel_colors.h"

using testing::ElementsAre;
using testing::SizeIs;

namespace {

// Drives particle systems, emitters, affectors and particles through fixed steps of
// ParticleSystem::StepSeconds, then checks counts, timing, colours, sizes, positions and draws.
// Time comes in two ways: moving the fixture's clock before update() or poll(), or passing Step
// straight to an update. The helpers build a motionless red Particle::Setup, parse one VTML node
// from text, and load affectors from such a node. ParticleRuntimeTest writes and registers a
// particle type named p so emitters can refer to it. ParticleDrawTest also sizes the viewport and
// sets up the draw pool, so particles can be recorded into the light pool and replayed onto a
// cleared surface whose pixels and recorded states are then read back.
constexpr double Step = ParticleSystem::StepSeconds;

// Parses the text as a whole document and returns its first top-level node, so the text must hold
// at least one node.
VTMLNodePtr parseNode(const std::string& text)
{
    std::istringstream in(text);
    return VTMLDocument::parse(in, "test.vtps")->children().front();
}

// A particle that lives `duration` seconds at (x, y) without moving unless told.
Particle::Setup still(float duration, Size size = Size(10, 10))
{
    // Negative durations, as still(-1) here, stand for a particle that never ends: the bound
    // test's "never ends" case uses duration -1 too.
    Particle::Setup setup;
    setup.position = PointF(20, 20);
    setup.startSize = size;
    setup.finalSize = size;
    setup.duration = duration;
    // One colour with one stop at 0, so the colour stays the same for the whole life.
    setup.colors = {Color::red};
    setup.colorStops = {0};
    return setup;
}

template<typename T>
std::shared_ptr<T> loadAffector(const std::string& text)
{
    // Default-constructs the affector and loads it from the node; any exception from load reaches
    // the caller, which the bad-flag case relies on.
    auto affector = std::make_shared<T>();
    affector->load(parseNode(text));
    return affector;
}

class ParticleRuntimeTest : public ParticleTest
{
protected:
    // Registers the particle type of `body` under "p".
    void importType(const std::string& body)
    {
        // Body lines must be indented two spaces to become children of the Particle node; the file
        // written as p.vtps is imported as /p.vtps.
        writeFile("p.vtps", "Particle\n  name: p\n" + body);
        ASSERT_TRUE(g_particles.importParticle("/p.vtps"));
    }
};

} // namespace

TEST_F(ParticleRuntimeTest, SystemsRunWholeStepsAndCarryTheRemainder)
{
    ParticleSystem system;
    const auto particle = std::make_shared<Particle>(still(-1));
    system.addParticle(particle);
    // Rounded because the elapsed time is a sum of float steps and need not be an exact multiple
    // of Step.
    const auto steps = [&] { return std::lround(particle->getElapsedTime() / Step); };

    // 10 ms is less than one 16.6 ms step, so no step runs yet.
    advanceMicros(10'000);
    system.update();
    EXPECT_EQ(steps(), 0);

    // A pause of 0.1 s (from the system's start) is six steps, with 0.4 ms left over.
    advanceMicros(90'000);
    system.update();
    EXPECT_EQ(steps(), 6);

    // 16.3 ms more make a step only with the remainder.
    advanceMicros(16'300);
    // 16.3 ms plus the carried 0.4 ms gives 16.7 ms, one step, leaving 0.1 ms.
    system.update();
    EXPECT_EQ(steps(), 7);

    // Within one step of the last run: nothing.
    advanceMicros(10'000);
    system.update();
    EXPECT_EQ(steps(), 7);

    // A long stall is made up step by step, without a cap.
    advanceMicros(10'000'000);
    // 10 s plus the 10.1 ms carried gives 10010.1 ms, and 10010.1 / 16.6 rounds down to 603 steps.
    system.update();
    EXPECT_EQ(steps(), 7 + 603);
    // The still(-1) particle never ends, so the system always has something live.
    EXPECT_FALSE(system.hasFinished());
}

TEST_F(ParticleRuntimeTest, ASystemWithoutEmittersAndParticlesFinishesAndItsEffectDropsIt)
{
    // Particles of type p live 0.05 s, so they die well inside the 200 ms wait below.
    importType("  duration: 0.05\n");
    writeFile("fx.vtps", "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n      duration: 0.02\n"
                         "      burst-count: 3\n  System\n    GravityAffector\n");
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    const ParticleEffectPtr effect = g_particles.createEffect("fx");
    ASSERT_NE(effect, nullptr);
    ASSERT_THAT(effect->getSystems(), SizeIs(2));
    const ParticleSystemPtr emitting = effect->getSystems().front();

    // 17 ms is one step, enough for the emitter's first burst of three.
    advanceMicros(17'000);
    effect->update();
    EXPECT_THAT(emitting->getParticles(), SizeIs(3));
    // The affector-only system finished at once and goes at the next update.
    effect->update();
    EXPECT_THAT(effect->getSystems(), SizeIs(1));

    advanceMicros(200'000);
    effect->update();
    // By now the 0.02 s emitter is gone and the 0.05 s particles have expired.
    EXPECT_THAT(emitting->getEmitters(), SizeIs(0));
    EXPECT_THAT(emitting->getParticles(), SizeIs(0));
    advanceMicros(17'000);
    effect->update();
    // The emitting system reports finished only after one more stepping update.
    EXPECT_TRUE(emitting->hasFinished());
    effect->update();
    // The effect finishes one update after its last system did.
    EXPECT_TRUE(effect->hasFinished());
}

TEST_F(ParticleRuntimeTest, BurstsFireOnTheFirstActiveStepAndThenByTheirRate)
{
    importType("  duration: 100\n");
    ParticleSystem system;
    {
        SCOPED_TRACE("rate 1, no delay");
        ParticleEmitter emitter;
        emitter.load(parseNode("Emitter\n  particle-type: p\n  burst-count: 2\n"));
        // The first active step fires at once, before any rate interval has passed.
        emitter.update(Step, system);
        EXPECT_THAT(system.getParticles(), SizeIs(2));
        int steps = 1;
        // Counts updates, the first one included, until the second burst arrives; the cap of 200
        // keeps a broken emitter from looping forever.
        while (system.getParticles().size() == 2 && steps < 200) {
            emitter.update(Step, system);
            ++steps;
        }
        EXPECT_THAT(system.getParticles(), SizeIs(4));
        // The first step whose elapsed time reaches one second.
        EXPECT_EQ(steps, static_cast<int>(std::ceil(1.0f / Step)));
        EXPECT_EQ(emitter.getCurrentBurst(), 2);
    }
    {
        SCOPED_TRACE("a delay, a duration and several bursts per step");
        ParticleSystem other;
        ParticleEmitter emitter;
        emitter.load(parseNode("Emitter\n  particle-type: p\n  burst-count: 1\n  delay: 0.1\n  duration: 0.2\n"
                               "  burst-rate: 120\n"));
        // Six steps are 0.0996 s, still short of the 0.1 s delay.
        for (int i = 0; i < 6; ++i)
            emitter.update(Step, other);
        EXPECT_FALSE(emitter.isActive());
        // The seventh step reaches 0.1162 s and passes the delay.
        emitter.update(Step, other);
        EXPECT_TRUE(emitter.isActive());
        // 0.1162 s: floor(0.0162 * 120) + 1 bursts.
        EXPECT_THAT(other.getParticles(), SizeIs(2));
        // At 120 bursts a second over 0.2 s about 24 bursts fire; each adds one particle, and
        // particles living 100 s never leave, so particles and bursts match.
        while (!emitter.hasFinished())
            emitter.update(Step, other);
        EXPECT_THAT(other.getParticles(), SizeIs(emitter.getCurrentBurst()));
        EXPECT_GE(emitter.getCurrentBurst(), 23);
    }
}

TEST_F(ParticleRuntimeTest, EmittersAffectorsAndParticlesKeepTheirPaceAfterHoursOfRunning)
{
    importType("");
    // Seconds run before the pace is watched: an ordinary age and a working day's.
    for (const int age : {60, 8 * 3600}) {
        SCOPED_TRACE(std::to_string(age) + " s run");
        ParticleSystem system;
        // Ten bursts a second, of no particles: only the count of bursts grows.
        ParticleEmitter emitter;
        emitter.load(parseNode("Emitter\n  particle-type: p\n  burst-count: 0\n  burst-rate: 10\n"));
        // Pulls from 5 s after that age, for a second; the particle ends 10 s after it.
        const auto gravity = loadAffector<GravityAffector>("GravityAffector\n  delay: " + std::to_string(age + 5) +
                                                           "\n  duration: 1\n");
        Particle particle(still(static_cast<float>(age + 10)));
        const auto step = [&] {
            emitter.update(Step, system);
            gravity->update(Step);
            particle.update(Step);
        };
        // For 60 s that is ceil(60 / 0.0166) = ceil(3614.46) = 3615 steps; for 8 h it is about
        // 1.73 million.
        for (auto i = static_cast<int64_t>(std::ceil(age / Step)); i > 0; --i)
            step();
        // Before the watched window the affector must still be waiting and the particle alive;
        // otherwise the window checks mean nothing.
        ASSERT_FALSE(gravity->isActive());
        ASSERT_FALSE(particle.hasFinished());

        const int32_t burstsAtAge = emitter.getCurrentBurst();
        // lround(602.41) = 602 steps are ten seconds.
        const auto tenSeconds = static_cast<int>(std::lround(10 / Step));
        int bursts = -1;
        int activeAt = -1;
        int inactiveAt = -1;
        int endAt = -1;
        // Stops at the particle's end, or after twice ten seconds so a particle that never ends
        // cannot hang the test.
        for (int steps = 1; endAt < 0 && steps < 2 * tenSeconds; ++steps) {
            step();
            if (activeAt < 0 && gravity->isActive())
                activeAt = steps;
            if (inactiveAt < 0 && gravity->hasFinished())
                inactiveAt = steps;
            if (particle.hasFinished())
                endAt = steps;
            if (steps == tenSeconds)
                bursts = emitter.getCurrentBurst() - burstsAtAge;
        }
        // Ten bursts a second over 602 steps; the tolerances of one burst and two steps absorb
        // where the step edges fall.
        EXPECT_NEAR(bursts, 100, 1);
        EXPECT_NEAR(activeAt, 5 / Step, 2);
        EXPECT_NEAR(inactiveAt - activeAt, 1 / Step, 2);
        EXPECT_NEAR(endAt, 10 / Step, 2);
    }
}

TEST_F(ParticleRuntimeTest, ASystemHoldsAtMostItsCapOfLiveParticlesAndWarnsOnceNamingItsFile)
{
    struct Case
    {
        const char* rate;
        const char* count;
    };
    // One burst that overshoots the cap, and bursts of 100,000 at 100,000 a second.
    for (const Case& c : {Case{"1", "20000"}, Case{"100000", "100000"}}) {
        SCOPED_TRACE(std::string("rate ") + c.rate + ", count " + c.count);
        // Clears types and effects between cases, so each case imports its file anew and logs its
        // own warning.
        g_particles.terminate();
        writeFile("flood.vtps", std::string("Particle\n  name: p\n  duration: 100\nEffect\n  name: flood\n  System\n") +
                                    "    Emitter\n      particle-type: p\n      burst-rate: " + c.rate +
                                    "\n      burst-count: " + c.count + "\n");
        ASSERT_TRUE(g_particles.importParticle("/flood.vtps"));
        const ParticleEffectPtr effect = g_particles.createEffect("flood");
        ASSERT_NE(effect, nullptr);
        const ParticleSystemPtr system = effect->getSystems().front();

        // Collects only the log lines written after this point.
        const LogMark mark;
        advanceMicros(17'000);
        g_particles.poll();
        EXPECT_EQ(system->getParticles().size(), ParticleSystem::MaxParticles);
        // A second of steps later the old particles still live: nothing more fits, and nothing piles up.
        advanceMicros(1'000'000);
        g_particles.poll();
        EXPECT_EQ(system->getParticles().size(), ParticleSystem::MaxParticles);
        // Exactly one warning over both polls; it names the file at the System node's line of the
        // written text.
        EXPECT_THAT(mark.texts(Fw::LogWarning),
                    ElementsAre(testing::AllOf(testing::HasSubstr("/flood.vtps:6"), testing::HasSubstr("10000"))));
    }
}

TEST_F(ParticleRuntimeTest, AnEmitterWithoutAValidParticleTypeOrWithABadCountThrows)
{
    importType("");
    ParticleEmitter emitter;
    // An unknown particle type throws during load.
    EXPECT_THROW(emitter.load(parseNode("Emitter\n  particle-type: nope\n")), stdext::exception);
    // A burst count that is not a whole number throws as well.
    EXPECT_THROW(emitter.load(parseNode("Emitter\n  particle-type: p\n  burst-count: 2.5\n")), stdext::exception);
}

TEST_F(ParticleRuntimeTest, ParticlesGrowByWholePixelsPerSecondAndStopBeforeTheirFinalSize)
{
    // Grows from 32 to 64 over 10 s: 3.2 px/s, held to whole pixels.
    Particle::Setup setup = still(10, Size(32, 32));
    setup.finalSize = Size(64, 64);
    Particle particle(std::move(setup));
    int largest = 0;
    int steps = 0;
    while (!particle.hasFinished()) {
        particle.update(Step);
        // At 3 px/s about ten seconds add some 30 px, so the largest width seen is 61 and never
        // the final 64.
        largest = std::max(largest, particle.getSize().width());
        ++steps;
    }
    EXPECT_EQ(largest, 61);
    // Finishes on the update after ceil(10 / 0.0166) = 603 steps, so 604 updates run.
    EXPECT_EQ(steps, static_cast<int>(std::ceil(10 / Step)) + 1);
}

TEST_F(ParticleRuntimeTest, ColoursFollowTheirStops)
{
    {
        SCOPED_TRACE("two stops");
        Particle::Setup setup = still(1);
        setup.colors = {Color(255, 0, 0), Color(0, 0, 255)};
        setup.colorStops = {0, 1};
        Particle particle(std::move(setup));
        for (int i = 0; i < 31; ++i)
            particle.update(Step);
        // Life 30 x 0.0166 = 0.498.
        EXPECT_NEAR(particle.getColor().r(), 128, 1);
        EXPECT_NEAR(particle.getColor().b(), 127, 1);
        // Alpha stays 255 because both colours are opaque.
        EXPECT_EQ(particle.getColor().a(), 255);
    }
    {
        SCOPED_TRACE("equal stops give the later colour");
        Particle::Setup setup = still(1);
        setup.colors = {Color(255, 0, 0), Color(0, 0, 255)};
        setup.colorStops = {0.5f, 0.5f};
        Particle particle(std::move(setup));
        // Two stops at the same point leave no span to divide by; the particle takes the later
        // colour outright and no component becomes NaN.
        particle.update(Step);
        EXPECT_EQ(particle.getColor(), Color(0, 0, 255));
        EXPECT_FALSE(std::isnan(particle.getColor().rF()));
    }
    {
        SCOPED_TRACE("past a stop the next pair takes over; one colour stays");
        Particle::Setup setup = still(1);
        setup.colors = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255)};
        setup.colorStops = {0, 0.1f, 0.2f};
        Particle particle(std::move(setup));
        // 40 steps are about 0.66 s of a 1 s life, past the last stop at 0.2, so the last colour
        // holds.
        for (int i = 0; i < 40; ++i)
            particle.update(Step);
        EXPECT_EQ(particle.getColor(), Color(0, 0, 255));
    }
}

TEST_F(ParticleRuntimeTest, ParticlesMoveWithYCountedUpwardsUntilPhysicsIsIgnored)
{
    Particle::Setup setup = still(5, Size(10, 10));
    setup.finalSize = Size(20, 20);
    setup.colors = {Color(255, 0, 0), Color(0, 0, 255)};
    setup.colorStops = {0, 1};
    setup.velocity = PointF(100, 50);
    setup.ignorePhysicsAfter = 2;
    Particle particle(std::move(setup));
    particle.update(Step);
    // After one step x = 20 + 100 × 0.0166 = 21.66.
    EXPECT_NEAR(particle.getPosition().x, 20 + 100 * Step, 1e-3);
    // A positive y velocity moves up the screen, so screen y falls: 20 − 50 × 0.0166 = 19.17.
    EXPECT_NEAR(particle.getPosition().y, 20 - 50 * Step, 1e-3);
    // The rectangle is centred on the position and truncated: 21.66 − 5 → 16 and 19.17 − 5 → 14,
    // with size still 10 after one step.
    EXPECT_EQ(particle.getRect(), Rect(Point(16, 14), Size(10, 10)));

    // Steps on until 2 s, where ignorePhysicsAfter stops the movement.
    while (particle.getElapsedTime() < 2)
        particle.update(Step);
    const PointF stopped = particle.getPosition();
    const Size sizeAtStop = particle.getSize();
    const Color colorAtStop = particle.getColor();
    for (int i = 0; i < 60; ++i)
        particle.update(Step);
    // Position is frozen while size and colour keep changing over the life.
    EXPECT_EQ(particle.getPosition(), stopped);
    EXPECT_GT(particle.getSize().width(), sizeAtStop.width());
    EXPECT_NE(particle.getColor(), colorAtStop);
}

TEST_F(ParticleRuntimeTest, AffectorsChangeVelocitiesWhileActive)
{
    Particle particle(still(-1));
    {
        SCOPED_TRACE("gravity pulls down the screen by default, once its delay has passed");
        const auto gravity = loadAffector<GravityAffector>("GravityAffector\n  gravity: 10\n");
        // Before the affector has been updated it is not active, so updateParticle leaves the
        // velocity alone.
        gravity->updateParticle(particle, 1);
        EXPECT_EQ(particle.getVelocity(), PointF(0, 0));
        gravity->update(Step);
        gravity->update(Step);
        ASSERT_TRUE(gravity->isActive());
        // With a 1 s interval and gravity 10, the velocity gains 10 downward, which is −10 with y
        // counted upward.
        gravity->updateParticle(particle, 1);
        EXPECT_NEAR(particle.getVelocity().x, 0, 1e-4);
        EXPECT_NEAR(particle.getVelocity().y, -10, 1e-4);
        particle.setVelocity(PointF(0, 0));
    }
    {
        SCOPED_TRACE("an attractor exactly on the particle does nothing");
        const auto on = loadAffector<AttractionAffector>("AttractionAffector\n  position: 20 20\n");
        on->update(Step);
        on->update(Step);
        // An attractor at the particle's own position (20, 20) leaves the velocity at zero.
        on->updateParticle(particle, 1);
        EXPECT_EQ(particle.getVelocity(), PointF(0, 0));
    }
    {
        SCOPED_TRACE("an attractor above pulls up (positive y), repelling pushes down, braking scales");
        const auto above = loadAffector<AttractionAffector>(
            "AttractionAffector\n  position: 20 10\n  acceleration: 8\n  velocity-reduction-percent: 50\n");
        above->update(Step);
        above->update(Step);
        // The attractor sits above the particle on screen, so the pull is in positive y:
        // acceleration 8 over 1 s, halved by the 50 % reduction, gives 4.
        above->updateParticle(particle, 1);
        EXPECT_NEAR(particle.getVelocity().y, 4, 1e-4);
        particle.setVelocity(PointF(0, 0));
        const auto repelling =
            loadAffector<AttractionAffector>("AttractionAffector\n  position: 20 10\n  repelish: true\n");
        repelling->update(Step);
        repelling->update(Step);
        // With the default settings the push is 32 over this 1 s call, downward because the
        // affector repels.
        repelling->updateParticle(particle, 1);
        EXPECT_NEAR(particle.getVelocity().y, -32, 1e-4);
    }
    {
        SCOPED_TRACE("a duration of 0 ends the affector once its delay has passed; a bad flag throws");
        const auto brief = loadAffector<GravityAffector>("GravityAffector\n  duration: 0\n  delay: 0.01\n");
        // The first step of 0.0166 s passes the 0.01 s delay but does not yet finish the affector.
        brief->update(Step);
        EXPECT_FALSE(brief->hasFinished());
        brief->update(Step);
        EXPECT_TRUE(brief->hasFinished());
        // The flag accepts only a recognised boolean word; yes throws.
        EXPECT_THROW(loadAffector<AttractionAffector>("AttractionAffector\n  repelish: yes\n"), stdext::exception);
    }
}

class ParticleDrawTest : public ParticleRuntimeTest
{
protected:
    void SetUp() override
    {
        ParticleRuntimeTest::SetUp();
        // Gives the painter a surface of the fixture's size for pixelAt to read.
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
    }

    void TearDown() override
    {
        // Selects the last pool type before terminate so no pool stays selected during teardown.
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        ParticleRuntimeTest::TearDown();
    }

    // Records the particles into the light pool, replays them onto the cleared surface; the replayed list.
    static const std::vector<DrawPool::DrawObject>& drawAndReplay(const std::vector<const Particle*>& particles)
    {
        g_drawPool.select(DrawPoolType::LIGHT);
        DrawPool& light = *g_drawPool.get(DrawPoolType::LIGHT);
        // Clears earlier records, so the returned list holds only these particles.
        light.resetState();
        for (const Particle* particle : particles)
            particle->render();
        light.release();
        g_painter->setAlphaWriting(true);
        // Clears to opaque black so any pixel no particle covers reads (0, 0, 0, 255).
        g_painter->clear(Color::black);
        g_drawPool.drawObjects(light);
        // The list belongs to the light pool and is valid only until that pool is used again.
        return light.getDrawingObjects();
    }
};

TEST_F(ParticleDrawTest, UntexturedParticlesFillTheirRectangleAndTexturedOnesTintTheirTexture)
{
    // An untextured particle ignores its composition mode.
    Particle::Setup plain = still(-1);
    // Set to Addition but expected as Normal once recorded, because the particle has no texture.
    plain.compositionMode = static_cast<int32_t>(CompositionMode::Addition);
    Particle filled(std::move(plain));
    filled.update(Step);

    // A cyan texture tinted yellow shows green.
    const std::vector<uint8_t> cyan(8 * 8 * 4, 255);
    std::vector<uint8_t> pixels = cyan;
    // Every channel starts at 255; zeroing red gives cyan (0, 255, 255, 255).
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 0;
    Particle::Setup setup = still(-1);
    setup.position = PointF(60, 20);
    // Tinting multiplies per channel: cyan × yellow (255, 255, 0) gives green (0, 255, 0).
    setup.colors = {Color(255, 255, 0)};
    setup.texture = std::make_shared<Texture>(std::make_shared<Image>(Size(8, 8), 4, pixels.data()), false);
    Particle textured(setup);
    textured.update(Step);
    // Off the checked pixels: only its recorded state is looked at.
    setup.position = PointF(200, 200);
    setup.compositionMode = static_cast<int32_t>(CompositionMode::Addition);
    Particle added(std::move(setup));
    added.update(Step);

    const auto& objects = drawAndReplay({&filled, &textured, &added});
    ASSERT_THAT(objects, SizeIs(3));
    EXPECT_EQ(objects[0].state.compositionMode, CompositionMode::Normal);
    EXPECT_EQ(objects[1].state.compositionMode, CompositionMode::Normal);
    EXPECT_EQ(objects[2].state.compositionMode, CompositionMode::Addition);
    EXPECT_EQ(pixelAt(20, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(60, 20), (Pixel{0, 255, 0, 255}));
    // The gap between the two particles stays at the cleared black.
    EXPECT_EQ(pixelAt(40, 20), (Pixel{0, 0, 0, 255}));
    // The composition mode held for that draw only.
    EXPECT_EQ(g_drawPool.get(DrawPoolType::LIGHT)->getCurrentState().compositionMode, CompositionMode::Normal);
}

TEST_F(ParticleDrawTest, AnEffectDrawsItsSystemsInOrderAtThePoolsTransform)
{
    // With no velocity, acceleration or position radius, each particle appears exactly at the
    // emitter's position.
    importType("  colors: #00ff00\n  size: 4 4\n  velocity: 0\n  acceleration: 0\n  position-radius: 0\n"
               "  duration: 5\n");
    writeFile("fx.vtps", "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n"
                         "      position: 10 0\n");
    ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
    const ParticleEffectPtr effect = g_particles.createEffect("fx");
    ASSERT_NE(effect, nullptr);
    // One step fires the burst.
    advanceMicros(17'000);
    g_particles.poll();

    // Draws the effect at (100, 50), so the emitter's offset of 10 puts the 4×4 particle around
    // (110, 50).
    DrawPool& light = prepareInLightPool(*effect, 100, 50);
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.drawObjects(light);
    EXPECT_EQ(pixelAt(110, 50), (Pixel{0, 255, 0, 255}));
    // The effect origin itself stays black: the particle is drawn at its emitter offset, not at
    // the origin.
    EXPECT_EQ(pixelAt(100, 50), (Pixel{0, 0, 0, 255}));
}

TEST_F(ParticleDrawTest, ParticlesFlungFarOrGrownHugeStopAtTheBoundAndStillDraw)
{
    constexpr int Max = Particle::MaxExtent;
    // 1e30, in the digits a particle file's numbers take.
    const std::string huge = "1" + std::string(30, '0');
    struct Case
    {
        std::string type;
        // How far the clock moves before the particle is looked at and drawn.
        int64_t micros;
        // Then the particle's rectangle is centred there across, and its width lies between the two.
        int centreX;
        int minWidth;
        int maxWidth;
    };
    // Huge speeds to either side pin the centre at ±MaxExtent without changing the 4-pixel width.
    const Case cases[] = {
        {"  velocity: " + huge + "\n  velocity-angle: 0\n  size: 4 4\n", 17'000, Max, 4, 4},
        {"  velocity: " + huge + "\n  velocity-angle: 180\n  size: 4 4\n", 17'000, -Max, 4, 4},
        {"  velocity: 100000000000000\n  velocity-angle: 180\n  size: 4 4\n", 17'000, -Max, 4, 4},
        // Nearly five seconds of growth from -1 by a fifth of the bound a second.
        {"  start-size: -1 -1\n  final-size: 2147483647 2147483647\n", 4'990'000, 0, Max - Max / 50, Max},
        // One that never ends goes on growing the other way, and is held at the bound.
        {"  duration: -1\n  start-size: -1 -1\n  final-size: 2147483647 2147483647\n", 60'000'000, 0, -Max, -Max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Clears the previous case's types so p is imported with this case's keys.
        g_particles.terminate();
        importType("  duration: 5\n  velocity: 0\n  acceleration: 0\n  position-radius: 0\n" + c.type);
        writeFile("fx.vtps", "Effect\n  name: fx\n  System\n    Emitter\n      particle-type: p\n      burst-count: 1\n"
                             "      burst-rate: 0\n");
        ASSERT_TRUE(g_particles.importParticle("/fx.vtps"));
        const ParticleEffectPtr effect = g_particles.createEffect("fx");
        ASSERT_NE(effect, nullptr);
        advanceMicros(c.micros);
        g_particles.poll();
        ASSERT_THAT(effect->getSystems().front()->getParticles(), SizeIs(1));
        const Rect& rect = effect->getSystems().front()->getParticles().front()->getRect();
        // Summed in 64 bits so a rectangle at the bound cannot overflow int during the check.
        EXPECT_EQ(int64_t{rect.left()} + rect.width() / 2, c.centreX);
        EXPECT_GE(rect.width(), c.minWidth);
        EXPECT_LE(rect.width(), c.maxWidth);

        // Drawn near the middle of the surface, as an effect on the map would be.
        g_drawPool.drawObjects(prepareInLightPool(*effect, 400, 300));
    }
}

TEST_F(ParticleDrawTest, ParticlesOfAnAnimatedTextureStepItAndDrawItsCurrentFrame)
{
    std::vector<ImagePtr> frames;
    // Two flat grey frames, 60 and 120 in every channel, shown 100 ms each.
    for (const uint8_t shade : {uint8_t(60), uint8_t(120)}) {
        const std::vector<uint8_t> pixels(4 * 4 * 4, shade);
        frames.push_back(std::make_shared<Image>(Size(4, 4), 4, pixels.data()));
    }
    const auto animation =
        std::make_shared<AnimatedTexture>(Size(4, 4), frames, std::vector<uint16_t>{100, 100}, 0, false);
    // The animation needs its GL objects before a particle can draw its frames.
    animation->create();
    Particle::Setup setup = still(-1);
    setup.colors = {Color::white};
    setup.texture = animation;
    setup.animatedTexture = animation;
    Particle particle(std::move(setup));

    particle.update(Step);
    EXPECT_EQ(drawAndReplay({&particle})[0].state.texture, animation->getCurrentFrame());
    // No clock time has passed yet, so the first frame is still shown.
    EXPECT_EQ(animation->getCurrentFrameIndex(), 0u);

    advanceMicros(120'000);
    // 120 ms is past the first frame's 100 ms; the particle's update steps the animation onto
    // frame 1.
    particle.update(Step);
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1u);
    const auto& objects = drawAndReplay({&particle});
    ASSERT_THAT(objects, SizeIs(1));
    // The recorded draw uses the frame current at render time, not the one captured when the
    // particle was made.
    EXPECT_EQ(objects[0].state.texture, animation->getCurrentFrame());
}
