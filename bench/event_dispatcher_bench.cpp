// What a post and a poll cost: posting must stay one allocation and one spin lock, and a poll of many small
// events must stay far below a frame's budget.
#include <benchmark/benchmark.h>

#include "core/event_dispatcher.h"

namespace {

void PostAndPoll(benchmark::State& state)
{
    // One dispatcher for every run, with a buffer per posting thread of the largest run.
    static EventDispatcher dispatcher;
    static const bool initialised = (dispatcher.init(4), true);
    benchmark::DoNotOptimize(initialised);
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            dispatcher.addEvent([&runs] { ++runs; });
        if (state.thread_index() == 0)
            dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(PostAndPoll)->Threads(1)->Threads(4)->UseRealTime();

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
