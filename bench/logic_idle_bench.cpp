// The logic loop with nothing to do while the render loop is capped at 60 fps: how often it wakes, how much
// of a core it takes, how long a post from another thread waits before it runs, and how late a 10 ms
// scheduled event runs. Each figure is taken for the loop as it paces now (sleeping between passes until
// something is due) and for the former pacing (a pass every 2 ms, the processing counter at 500) in the
// same run; the "_former" counters are the latter. Each figure comes from its own run: idle, with posts
// every 7 ms, with 10 ms events scheduled one after the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_counter.h"
#include "app/logic_loop_wait.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/time_utils.h"
#include "net/connection.h"

namespace {

constexpr int64_t LongestLogicWaitMicros = 100000;
constexpr int RenderFps = 60;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double wakeUpsPerSecond = 0;
    double cpuPercent = 0;
    double postLatencyMicros = 0;
    double scheduledLatenessMicros = 0;
};

enum class Load
{
    Idle,          // nothing but the render loop's frames and its "onFps" post once a second
    Posts,         // and a post from another thread every 7 ms
    Scheduled,     // and 10 ms scheduled events one after the other
};

// One logic loop and a render stand-in at 60 fps for `seconds`, with the given load.
Figures runLoop(bool sleepBetweenPasses, Load load, double seconds)
{
    EventDispatcher dispatcher;
    dispatcher.init(4);
    installLogicWakeUp(dispatcher);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> passes{0};
    double cpuSeconds = 0;
    std::vector<double> postLatencies;
    std::vector<double> lateness;

    std::thread logic([&] {
        FrameCounter counter;
        counter.setTargetFps(500);
        const double cpuStart = threadCpuSeconds();
        // Scheduled events, one after another, each measured against its due time.
        std::function<void()> scheduleNext = [&] {
            // The delay counts from the call.
            const int64_t due = stdext::micros() + 10000;
            dispatcher.scheduleEvent(
                [&, due] {
                    lateness.push_back(static_cast<double>(stdext::micros() - due));
                    scheduleNext();
                },
                10);
        };
        g_clock.update();
        if (load == Load::Scheduled)
            scheduleNext();
        while (!stop) {
            g_clock.update();
            Connection::poll();
            dispatcher.poll();
            Connection::poll();
            g_clock.update();
            ++passes;
            counter.update();
            if (sleepBetweenPasses && !stop)
                waitForLogicWork(dispatcher, LongestLogicWaitMicros);
        }
        cpuSeconds = threadCpuSeconds() - cpuStart;
    });

    std::thread render([&] {
        for (int frame = 1; !stop; ++frame) {
            stdext::microsleep(1000000 / RenderFps);
            if (frame % RenderFps == 0)
                dispatcher.addEvent([] {});
            if (sleepBetweenPasses)
                dispatcher.wakeUp();
        }
    });

    std::thread poster([&] {
        while (!stop && load == Load::Posts) {
            stdext::microsleep(7000);
            const int64_t posted = stdext::micros();
            dispatcher.addEvent([&postLatencies, posted] {
                postLatencies.push_back(static_cast<double>(stdext::micros() - posted));
            });
        }
    });

    const int64_t start = stdext::micros();
    stdext::microsleep(static_cast<int64_t>(seconds * 1e6));
    stop = true;
    dispatcher.wakeUp();
    poster.join();
    render.join();
    logic.join();
    const double elapsed = static_cast<double>(stdext::micros() - start) / 1e6;

    Figures figures;
    figures.wakeUpsPerSecond = static_cast<double>(passes) / elapsed;
    figures.cpuPercent = 100.0 * cpuSeconds / elapsed;
    figures.postLatencyMicros = median(postLatencies);
    figures.scheduledLatenessMicros = median(lateness);
    dispatcher.shutdown();
    return figures;
}

void IdleLogicLoop(benchmark::State& state)
{
    for (auto _ : state) {
        for (const bool sleeping : {true, false}) {
            const char* suffix = sleeping ? "" : "_former";
            const Figures idle = runLoop(sleeping, Load::Idle, 2.0);
            const Figures posts = runLoop(sleeping, Load::Posts, 1.0);
            const Figures scheduled = runLoop(sleeping, Load::Scheduled, 1.0);
            state.counters[std::string("idle_wakeups_per_s") + suffix] = idle.wakeUpsPerSecond;
            state.counters[std::string("idle_cpu_percent") + suffix] = idle.cpuPercent;
            state.counters[std::string("post_latency_us") + suffix] = posts.postLatencyMicros;
            state.counters[std::string("scheduled_10ms_late_us") + suffix] = scheduled.scheduledLatenessMicros;
        }
    }
}

} // namespace

BENCHMARK(IdleLogicLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
