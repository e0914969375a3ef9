// Runs a measured piece of work and its reference side by side, one after the other in every iteration, so
// both see the same machine load. The benchmark's time is the measured work's; the counter
// "time_vs_reference" is the measured time over the reference's (1.2: 20% slower than the reference) and
// "speed_vs_reference" its inverse (2.0: twice as fast). Other programs running on the machine move both
// sides alike, so the ratios hold where the absolute times do not.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

template<typename Measured, typename Reference>
void runAgainstReference(benchmark::State& state, Measured&& measured, Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    int64_t referenceRuns = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        measured();
        const auto middle = Clock::now();
        const double measuredTime = std::chrono::duration<double>(middle - start).count();
        measuredSeconds += measuredTime;
        state.SetIterationTime(measuredTime);
        // A reference far slower than the measured work runs only as often as keeps its total time near the
        // measured total, so cheap work does not make the run last for minutes.
        if (referenceRuns == 0 || referenceSeconds <= measuredSeconds) {
            reference();
            referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
            ++referenceRuns;
        }
    }
    if (referenceSeconds > 0 && measuredSeconds > 0) {
        const double perMeasured = measuredSeconds / static_cast<double>(state.iterations());
        const double perReference = referenceSeconds / static_cast<double>(referenceRuns);
        state.counters["time_vs_reference"] = perMeasured / perReference;
        state.counters["speed_vs_reference"] = perReference / perMeasured;
    }
}

} // namespace bench
