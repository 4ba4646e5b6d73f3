// The per-bin kernels of one detection pass on their own, vectorised beside the scalar
// reference, over the bins and windows of a 48 kHz frame: where the engine's time goes
// between the transforms.
//
// Each runs with denormals flushed, as the audio thread runs them.
//
// Run: build/bench/lumbrel_bench --benchmark_filter=kernel/
#include "dsp/simd/BinMaths.h"
#include "dsp/ResonanceSuppressor.h"
#include "support/EngineRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// A prepared 48 kHz engine (for its windows), and a falling spectrum with peaks in it.
struct KernelData
{
    // Fixed seeds make the data the same in every process, so figures from separate runs compare.
    // The engine is prepared first because its bin count sizes every buffer below.
    KernelData()
    {
        prepare (*engine, 48000.0);
        const auto bins = static_cast<size_t> (engine->stft.binCount());
        std::mt19937 random (7);
        std::uniform_real_distribution<float> spread (0.2f, 1.0f);
        power.resize (bins);
        // The level falls as 1/(k+1), and every 37th bin stands 30 times higher. Bin 37 lands
        // between about 0.16 and 0.79, its neighbour bin 38 between about 0.005 and 0.026.
        for (size_t k = 0; k < bins; ++k)
            power[k] = spread (random) / static_cast<float> (k + 1) * (k % 37 == 0 ? 30.0f : 1.0f);
        smoothed = power;
        levelDb.resize (bins);
        envelope.resize (bins);
        out.resize (bins);
        state.assign (bins, 1.0f);
        gain.assign (bins, 1.0f);
        spectrum.resize (bins);
        // The draw of 0.2 to 1.0 less 0.6 puts both parts between -0.4 and 0.4, so both signs
        // occur.
        for (size_t k = 0; k < bins; ++k)
            spectrum[k] = { spread (random) - 0.6f, spread (random) - 0.6f };
        // Eleven stretches of one float per bin; spread() writes its input into the first.
        table.assign (bins * 11, 0.0f);
        sums.prepare (bins);
    }

    std::unique_ptr<lumbrel::ResonanceSuppressor> engine = std::make_unique<lumbrel::ResonanceSuppressor>();
    std::vector<float> power, smoothed, levelDb, envelope, out, state, gain, table;
    std::vector<std::complex<float>> spectrum;
    lumbrel::RunningSums sums;
};

// One instance serves all the kernels. Each benchmark fetches it before its loop, so preparing the
// engine is never timed. What one benchmark writes into a buffer is still there for the next.
KernelData& data()
{
    static KernelData d;
    return d;
}

// Reads the benchmark's first argument, so a benchmark that calls this must be registered with an
// Arg.
const lumbrel::BinMaths& mathsFor (const benchmark::State& state)
{
    return state.range (0) != 0 ? lumbrel::vectorBinMaths() : lumbrel::referenceBinMaths();
}

void envelopeMeans (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    auto& e = *d.engine;
    for (auto _ : state)
    {
        const auto& windows = e.detection.envelopeWindows();
        // The first pass has no second input and leaves its means in envelope. The second is
        // handed those means and writes over them, so the two calls can't change places.
        windows.means (m, d.smoothed.data(), nullptr, d.sums, d.envelope.data());
        windows.means (m, d.smoothed.data(), d.envelope.data(), d.sums, d.envelope.data());
        benchmark::DoNotOptimize (d.envelope.data());
    }
}

// The kernel's return value goes to DoNotOptimize, which keeps the call from being dropped as
// unused.
void smoothPower (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    for (auto _ : state)
        benchmark::DoNotOptimize (m.smoothPower (d.power.data(), d.smoothed.data(), d.levelDb.data(), d.power.size(), d.power.size(), 0.6f));
}

void targets (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    auto& e = *d.engine;
    // Fills levelDb once, untimed. The constructor only sizes that buffer, so with a filter that
    // picks this benchmark alone the levels would otherwise all be zero.
    m.smoothPower (d.power.data(), d.smoothed.data(), d.levelDb.data(), d.power.size(), d.power.size(), 0.6f);
    const lumbrel::TargetShape shape { 4.1f, 6.0f, 6.0f, 0.0f, nullptr, false };
    for (auto _ : state)
    {
        // The copy has to be inside the loop, and is timed with the kernel: without it the second
        // iteration would take logarithms of logarithms.
        std::copy (d.smoothed.begin(), d.smoothed.end(), d.envelope.begin()); // log10 works in place
        m.targets (d.levelDb.data(), d.envelope.data(), e.detection.tiltDecades().data(), e.detection.bandWeights().data(), d.out.data(),
                   d.out.size(), shape);
        benchmark::DoNotOptimize (d.out.data());
    }
}

void spread (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    auto& e = *d.engine;
    const auto bins = d.out.size();
    // Isolated peaks of 6 at bins 0, 23, 46 and so on, with zeros between them.
    for (size_t k = 0; k < bins; ++k)
        d.table[k] = k % 23 == 0 ? 6.0f : 0.0f;
    for (auto _ : state)
    {
        // Three steps that feed each other: rows built in the table, maxima taken from them into
        // envelope, then means of those maxima into out.
        const auto& windows = e.gains.spreadWindows();
        windows.buildRows (m, d.table.data(), bins);
        windows.maxima (m, d.table.data(), bins, d.envelope.data());
        windows.means (m, d.envelope.data(), nullptr, d.sums, d.out.data());
        benchmark::DoNotOptimize (d.out.data());
    }
}

void smoothReductions (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    // state and gain are not reset between iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize (m.smoothReductions (d.levelDb.data(), d.state.data(), d.gain.data(), d.state.size(), 0.4f, 0.8f));
}

void powerAndGains (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& d = data();
    const auto& m = mathsFor (state);
    const lumbrel::GainMix mix { 1.0f, 0.8f, 1.0f, false };
    for (auto _ : state)
    {
        // Both spectrum inputs are the same buffer, the one applyGains is then given.
        m.power (d.spectrum.data(), d.spectrum.data(), 0.5f, d.out.data(), d.out.size());
        m.applyGains (d.gain.data(), mix, d.spectrum.data(), nullptr, d.out.size());
        benchmark::DoNotOptimize (d.out.data());
    }
}

// Works on the engine's own levels and reductions, not on the buffers of KernelData. It has no
// scalar counterpart to compare.
void display (benchmark::State& state)
{
    const lumbrel::test::FlushDenormals flush;
    auto& e = *data().engine;
    for (auto _ : state)
    {
        e.display.startFrame();
        e.display.showPass (0);
        e.display.publish ({ e.detection.levels (0).data(), e.detection.levels (1).data() },
                           { e.gains.reductions (0).data(), e.gains.reductions (1).data() }, e.wet, e.snapshot);
        benchmark::DoNotOptimize (&e.snapshot);
    }
}

// Arg 1: vectorised; arg 0: the scalar reference.
BENCHMARK (envelopeMeans)->Name ("kernel/envelopeMeans")->Arg (1)->Arg (0);
// The argument becomes part of the name: kernel/smoothPower/1 is the vectorised run,
// kernel/smoothPower/0 the reference.
BENCHMARK (smoothPower)->Name ("kernel/smoothPower")->Arg (1)->Arg (0);
BENCHMARK (targets)->Name ("kernel/targets")->Arg (1)->Arg (0);
BENCHMARK (spread)->Name ("kernel/spread")->Arg (1)->Arg (0);
BENCHMARK (smoothReductions)->Name ("kernel/smoothReductions")->Arg (1)->Arg (0);
BENCHMARK (powerAndGains)->Name ("kernel/powerAndGains")->Arg (1)->Arg (0);
// No Arg here, as display never calls mathsFor.
BENCHMARK (display)->Name ("kernel/display");
} // namespace
