// How closely a frame counter holds its target rate: the "fps" counter should read 57-63 at a target of 60.
#include <benchmark/benchmark.h>

#include "app/frame_counter.h"

namespace {

void HoldsTargetRate(benchmark::State& state)
{
    FrameCounter counter;
    counter.setTargetFps(static_cast<uint16_t>(state.range(0)));
    for (auto _ : state) {
        // One measured second: passes until the counter refreshes its rate.
        while (!counter.update()) {
        }
    }
    state.counters["fps"] = counter.getFps();
}
BENCHMARK(HoldsTargetRate)->Arg(60)->Arg(144)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
