// What a post and a poll cost: posting must stay one allocation and one spin lock, and a poll of many small
// events must stay far below a frame's budget. Posting and polling are measured apart: posts from one or
// four threads while a separate thread keeps polling, and polls of a thousand events posted beforehand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/event_dispatcher.h"

namespace {

// Events count here: a global outlives every posting thread, unlike a poster's locals.
std::atomic<int64_t> g_runs{0};

// One buffer per posting thread at most: the thread numbers of the benchmark threads may share one.
constexpr size_t Buffers = 16;

// The dispatcher and its polling thread for a run of PostFromThreads.
struct PolledDispatcher
{
    PolledDispatcher()
    {
        dispatcher.init(Buffers);
        // Polls as a busy logic loop would, every 100 us, rather than holding the buffer locks all the time.
        poller = std::thread([this] {
            while (!stop.load(std::memory_order_relaxed)) {
                dispatcher.poll();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            dispatcher.poll();
        });
    }
    ~PolledDispatcher()
    {
        stop = true;
        poller.join();
        dispatcher.shutdown();
    }

    EventDispatcher dispatcher;
    std::atomic<bool> stop{false};
    std::thread poller;
};

std::unique_ptr<PolledDispatcher> g_polled;

void startPoller(const benchmark::State&) { g_polled = std::make_unique<PolledDispatcher>(); }
void stopPoller(const benchmark::State&) { g_polled.reset(); }

void PostFromThreads(benchmark::State& state)
{
    EventDispatcher& dispatcher = g_polled->dispatcher;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            dispatcher.addEvent([] { g_runs.fetch_add(1, std::memory_order_relaxed); });
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(PostFromThreads)->Setup(startPoller)->Teardown(stopPoller)->Threads(1)->Threads(4)->UseRealTime();

void PollThousandEvents(benchmark::State& state)
{
    EventDispatcher dispatcher;
    dispatcher.init(1);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i)
            dispatcher.addEvent([] { g_runs.fetch_add(1, std::memory_order_relaxed); });
        state.ResumeTiming();
        dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(PollThousandEvents);

void ScheduleManyThenRunDue(benchmark::State& state)
{
    EventDispatcher dispatcher;
    dispatcher.init(1);
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            dispatcher.scheduleEvent([] {}, 0);
        dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScheduleManyThenRunDue)->Arg(100)->Arg(10000);

} // namespace
