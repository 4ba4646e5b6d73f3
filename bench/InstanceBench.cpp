// What one instance of the engine costs a session before it plays: the time to build and
// prepare every latency mode's engine, as the plug-in's prepareToPlay does, and the memory
// they hold afterwards (the heap the preparation keeps, with the engines' own size). A
// session opens many instances in one process: `first` is an instance with no other alive,
// `another` one prepared beside an instance that is already running.
//
// Run: build/bench/lumbrel_bench --benchmark_filter=instance/ --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "dsp/ModeSwitchingEngine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>

using namespace lumbrel;

namespace
{
// Bytes the heap holds for the program, mapped blocks included.
double heapBytes()
{
    const auto info = mallinfo2();
    return static_cast<double> (info.uordblks + info.hblkhd);
}

enum class Neighbour
{
    none,
    running
};

void instance (benchmark::State& state, double rate, Neighbour neighbour)
{
    std::unique_ptr<ModeSwitchingEngine> other;
    if (neighbour == Neighbour::running)
    {
        other = std::make_unique<ModeSwitchingEngine>();
        prepare (*other, rate, LatencyMode::standard);
    }

    double bytes = 0.0;
    for (auto _ : state)
    {
        const double heapBefore = heapBytes();
        const auto start = std::chrono::steady_clock::now();
        auto modes = std::make_unique<ModeSwitchingEngine>();
        prepare (*modes, rate, LatencyMode::standard);
        const auto end = std::chrono::steady_clock::now();
        bytes = heapBytes() - heapBefore;
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        benchmark::DoNotOptimize (modes.get());
    }
    state.counters["MB"] = bytes / 1e6;
}

const bool registered = [] {
    struct Case
    {
        Neighbour neighbour;
        const char* name;
    };
    const Case cases[] = { { Neighbour::none, "first" }, { Neighbour::running, "another" } };
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
        for (const auto& c : cases)
            benchmark::RegisterBenchmark ((std::string ("instance/") + c.name + "/" + std::to_string (static_cast<int> (rate))).c_str(),
                                          instance, rate, c.neighbour)
                ->UseManualTime()
                ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
