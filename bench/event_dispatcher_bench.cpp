// What a post and a poll cost: a post takes a recycled block and one spin lock, and a poll of many small
// events must stay far below a frame's budget. A poll with nothing posted, as most of the logic loop's
// wake-ups for a timer or a frame find, should cost at most half of taking each buffer's lock once (what
// collecting the buffers costs). A post from each of four threads should cost at most 1.5 times
// a post from one. Posting and polling are measured apart: posts from one or
// four threads while a separate thread keeps polling, and polls of a thousand events posted beforehand.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "against_reference.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/spin_lock.h"

namespace {

// Events of the polling benchmarks count here.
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

// Each posting thread times its thousand posts, then waits untimed until the poller has run them, as the
// client's posters never get ahead of the logic loop for long. Without the wait, posters faster than the
// poller grow the queue without end, and the run times the kernel handing out fresh pages instead of posts.
void PostFromThreads(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    EventDispatcher& dispatcher = g_polled->dispatcher;
    std::atomic<int64_t> ran{0};
    int64_t posted = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i)
            dispatcher.addEvent([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        posted += 1000;
        while (ran.load(std::memory_order_relaxed) < posted)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(PostFromThreads)->Setup(startPoller)->Teardown(stopPoller)->Threads(1)->Threads(4)->UseManualTime();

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

// The client's largest worker pool: twelve buffers. The reference takes and releases as many spin locks.
void PollWithNothingPosted(benchmark::State& state)
{
    constexpr size_t PoolBuffers = 12;
    EventDispatcher dispatcher;
    dispatcher.init(PoolBuffers);
    std::vector<SpinLock> locks(PoolBuffers);
    bench::runAgainstReference(
        state, [&] { dispatcher.poll(); },
        [&] {
            for (SpinLock& lock : locks) {
                lock.lock();
                benchmark::ClobberMemory();
                lock.unlock();
            }
        });
    dispatcher.shutdown();
}
BENCHMARK(PollWithNothingPosted)->UseManualTime();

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

// The same with a delay, on a clock following the real one: each post reads the real clock once, where its
// delay starts (a post due at once reads nothing).
void ScheduleDelayedThenRunDue(benchmark::State& state)
{
    EventDispatcher dispatcher;
    dispatcher.init(1);
    for (auto _ : state) {
        g_clock.update();
        for (int i = 0; i < state.range(0); ++i)
            dispatcher.scheduleEvent([] {}, 1);
        // Past every delay, so that the poll runs them all.
        g_clock.setMicros(Clock::realMicros() + 2000);
        dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ScheduleDelayedThenRunDue)->Arg(100)->Arg(10000);

} // namespace
