// One fixed particle step: about 10,000 live particles in 20 effects under a gravity affector, advanced by
// the particle manager, against the same arithmetic over a plain array of structs (goal: at most 3 times
// the reference). With MORLIXA_BENCH_OUT naming a folder, it first draws one effect into a cleared 256 x 256
// framebuffer 0.5 s and 1.0 s after the effect's creation and saves "particles-1.png" and "particles-2.png"
// there, to look at.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "against_reference.h"
#include "app/thread_pool.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/particle_manager.h"
#include "support/bench_graphics.h"

namespace {

// 20 effects x 500 particles = 10,000, the same count plainParticles makes.
constexpr int EffectCount = 20;
constexpr int ParticlesPerEffect = 500;
// Slightly more than one step, so every poll runs one step (two now and then, as the remainder adds up).
constexpr int64_t PollMicros = 16'700;

// One burst of 500 never-ending particles per effect, then nothing more for a thousand seconds.
constexpr const char* StepEffects = R"(Particle
  name: dot
  duration: -1
  colors: white
  size: 4 4
Effect
  name: crowd
  System
    Emitter
      particle-type: dot
      burst-count: 500
      burst-rate: 0.001
    GravityAffector
      gravity: 20
)";

constexpr const char* PictureEffects = R"(Particle
  name: red
  colors: red
  size: 4 4
  velocity: 100
  velocity-angle: 0
  acceleration: 0
  position-radius: 0
  duration: 3
Effect
  name: picture
  System
    Emitter
      position: 0 0
      burst-rate: 10
      burst-count: 5
      particle-type: red
)";

// The folder particle files are read from: made for this run.
std::string makeParticleFolder()
{
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. On failure,
    // the empty string returned makes main stop.
    char pattern[] = "/tmp/particle-bench.XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return {};
    // main adds this folder as a search path before any of these files is imported.
    std::ofstream(std::string(folder) + "/step.vtps") << StepEffects;
    std::ofstream(std::string(folder) + "/picture.vtps") << PictureEffects;
    return folder;
}

// The clock only moves here, so every poll sees exactly PollMicros of new time.
void pollOnce()
{
    g_clock.setMicros(g_clock.micros() + PollMicros);
    g_particles.poll();
}

void startCrowd()
{
    // Ends any earlier effects, so each run starts with exactly the 20 new crowds.
    g_particles.terminate();
    g_particles.importParticle("/step.vtps");
    for (int i = 0; i < EffectCount; ++i)
        g_particles.createEffect("crowd");
    // One poll runs before measuring starts.
    pollOnce();
}

// The same work as a step of the runtime, over plain structs in one array.
struct PlainParticle
{
    float x, y, vx, vy, ax, ay;
    int startWidth, startHeight, finalWidth, finalHeight, width, height;
    int left, top, right, bottom;
    uint32_t color;
    float duration, elapsed, ignorePhysicsAfter;
};

std::vector<PlainParticle> plainParticles()
{
    std::vector<PlainParticle> particles(static_cast<size_t>(EffectCount) * ParticlesPerEffect);
    for (size_t i = 0; i < particles.size(); ++i) {
        // The integer i % 360 is passed as radians, which spreads the directions. Velocity and
        // acceleration share the same 48-long vector.
        const float angle = static_cast<float>(i % 360);
        // Duration and ignorePhysicsAfter are -1, so no particle ever expires or stops moving.
        // Width and height start at -1 and are overwritten in the first step.
        particles[i] = {0, 0, std::cos(angle) * 48, std::sin(angle) * 48, std::cos(angle) * 48, std::sin(angle) * 48,
                        4, 4, 4, 4, -1, -1, 0, 0, -1, -1, 0xFFFFFFFFu, -1, 0, -1};
    }
    return particles;
}

void plainStep(std::vector<PlainParticle>& particles, float gravityAngle, float gravity)
{
    constexpr float dt = ParticleSystem::StepSeconds;
    for (PlainParticle& p : particles) {
        // Gravity reaches every particle, even one past its duration, because it is applied before
        // the check.
        p.vx += std::cos(gravityAngle) * dt * gravity;
        p.vy += std::sin(gravityAngle) * dt * gravity;
        if (p.duration >= 0 && p.elapsed >= p.duration)
            continue;
        p.color = 0xFFFFFFFFu;
        const auto grown = [&p](int start, int final) {
            // With start and final both 4, perSecond is 0 / -1 = 0, so the size stays 4.
            const auto perSecond = static_cast<int>(static_cast<float>(final - start) / p.duration);
            return start + static_cast<int>(static_cast<float>(perSecond) * p.elapsed);
        };
        p.width = grown(p.startWidth, p.finalWidth);
        p.height = grown(p.startHeight, p.finalHeight);
        if (p.ignorePhysicsAfter < 0 || p.elapsed < p.ignorePhysicsAfter) {
            p.x += dt * p.vx;
            // A positive vy moves the particle up, towards smaller y.
            p.y -= dt * p.vy;
            p.vx += dt * p.ax;
            p.vy += dt * p.ay;
        }
        // A 4-wide particle at x = 10 gets left = 8 and right = 11.
        p.left = static_cast<int>(p.x) - p.width / 2;
        p.top = static_cast<int>(p.y) - p.height / 2;
        p.right = p.left + p.width - 1;
        p.bottom = p.top + p.height - 1;
        p.elapsed += dt;
    }
    benchmark::DoNotOptimize(particles.data());
}

void BM_ParticleStep(benchmark::State& state)
{
    startCrowd();
    std::vector<PlainParticle> plain = plainParticles();
    // 270 degrees in radians, about 4.712, points gravity down.
    const float down = 270 * std::numbers::pi_v<float> / 180;
    bench::runAgainstReference(state, pollOnce, [&] { plainStep(plain, down, 20); });
    size_t live = 0;
    for (const ParticleEffectPtr& effect : g_particles.getEffects())
        for (const ParticleSystemPtr& system : effect->getSystems())
            live += system->getParticles().size();
    // The live count is taken after measuring, from every system of every effect.
    state.counters["particles"] = static_cast<double>(live);
    g_particles.terminate();
}

void BM_ReferenceParticleStep(benchmark::State& state)
{
    std::vector<PlainParticle> plain = plainParticles();
    const float down = 270 * std::numbers::pi_v<float> / 180;
    for (auto _ : state)
        plainStep(plain, down, 20);
}

BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_ReferenceParticleStep)->Unit(benchmark::kMicrosecond);

// Draws the effect, its origin at the centre, into a cleared framebuffer and saves it.
void savePicture(const ParticleEffectPtr& effect, FrameBuffer& frameBuffer, const std::string& name)
{
    // Alpha writing is turned on before the clear, so the black clear also sets alpha.
    frameBuffer.bind();
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color::black);
    g_drawPool.select(DrawPoolType::LIGHT);
    DrawPool& pool = *g_drawPool.get(DrawPoolType::LIGHT);
    pool.resetState();
    pool.pushTransformMatrix();
    // A translation of half the 256-pixel buffer puts the effect's origin at its centre.
    pool.translate(128, 128);
    effect->render();
    pool.popTransformMatrix();
    pool.release();
    g_drawPool.drawObjects(pool);
    frameBuffer.release();
    frameBuffer.doScreenshot(name, 0, 0);
}

bool drawPictures(const char* folder)
{
    // The screenshots are written into this folder.
    if (!g_resources.setWriteDir(folder, true)) {
        std::fprintf(stderr, "cannot write into %s\n", folder);
        return false;
    }
    g_particles.importParticle("/picture.vtps");
    const ParticleEffectPtr effect = g_particles.createEffect("picture");
    if (!effect)
        return false;
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->resize(Size(256, 256));
    const int64_t start = g_clock.micros();
    for (const auto& [seconds, name] : {std::pair{0.5, "particles-1.png"}, std::pair{1.0, "particles-2.png"}}) {
        // 0.5 s takes 30 polls (30 x 16,700 = 501,000 µs). 1.0 s takes 60 polls in total
        // (1,002,000 µs), so the second picture comes 30 polls after the first.
        while (g_clock.micros() - start < static_cast<int64_t>(seconds * 1e6))
            pollOnce();
        savePicture(effect, *frameBuffer, name);
    }
    // The thread pool is idle before the effect and the pool selection are ended.
    g_threadPool->waitForIdle();
    g_drawPool.select(DrawPoolType::LAST);
    g_particles.terminate();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const Size surfaceSize(256, 256);
    BenchGraphics graphics(surfaceSize);
    if (!graphics.ok())
        return 1;
    // Polling starts from a fixed clock of 1 s.
    g_clock.setMicros(1'000'000);
    g_graphics.setViewportSize(surfaceSize);
    g_drawPool.init();
    g_resources.init(nullptr);
    const std::string particles = makeParticleFolder();
    if (particles.empty() || !g_resources.addSearchPath(particles, false)) {
        std::fprintf(stderr, "cannot make the particle files\n");
        return 1;
    }

    // The pictures are drawn only when the variable is set, and a failure ends the run before any
    // benchmark.
    if (const char* folder = std::getenv("MORLIXA_BENCH_OUT"); folder && !drawPictures(folder))
        return 1;

    const int status = runBenchmarks(argc, argv);
    g_resources.terminate();
    // The files go first: std::remove deletes the folder only once it is empty.
    std::remove((particles + "/step.vtps").c_str());
    std::remove((particles + "/picture.vtps").c_str());
    std::remove(particles.c_str());
    g_drawPool.terminate();
    return status;
}
