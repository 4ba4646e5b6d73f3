// The engine's cost per hop through the real processBlock, per stereo mode and sample rate,
// with active and with silent input, beside the floor: a bare FFTW STFT of the same frame
// length and channel count. Each hop is one host block as the plug-in's audio thread runs
// it: the sidechain test, the channel analysis and the engine, with denormals flushed. The
// active engine and the floor run in turns within one benchmark, a few hops each, so a busy
// or throttled machine slows both alike and their ratio holds. After the runs a table gives
// each mode's multiple of the floor, and of the engine with its display unwatched (an editor
// closed: paired_nodisplay/...). Watched, the display is asked for 40 times a second of audio,
// as the editor asks at its refresh. The latency modes other than Standard run the same way
// (latency/Live/..., latency/Low/..., latency/High/...), each beside the floor of its own
// frame length, and a second table gives every mode's cost per second of audio.
//
// Run: build/bench/lumbrel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (--benchmark_filter='paired.*/48000' for the table's 48 kHz rows alone)
//
// LUMBREL_HWY_TARGETS=avx2|sse4|scalar|all holds the kernels to that instruction set (scalar:
// Highway's portable fallback), so one machine measures each of those the plug-in may run on;
// unset or all, they run on the widest the processor has. The table's heading names it. With
// LUMBREL_HWY_TARGETS=each the benchmarks run once on the widest set the processor has (AVX-512
// where present), once on AVX2 and once on SSE4, and a last table sets their ratios side by side.
#include "StftFloor.h"
#include "dsp/ChannelAnalysis.h"
#include "dsp/ResonanceSuppressor.h"
#include "dsp/SidechainSignal.h"
#include "dsp/simd/BinMaths.h"
#include "support/EngineRun.h"

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace lumbrel;

namespace
{
enum class Mode
{
    mono,
    linked,
    leftRight,
    midSide,
    sidechain
};

struct ModeInfo
{
    Mode mode;
    const char* name;
    int mainChannels;
    int sidechainChannels;
    StereoMode stereoMode;
};
const ModeInfo modes[] = {
    { Mode::mono, "mono", 1, 0, StereoMode::linked },
    { Mode::linked, "linked", 2, 0, StereoMode::linked },
    { Mode::leftRight, "L/R", 2, 0, StereoMode::leftRight },
    { Mode::midSide, "M/S", 2, 0, StereoMode::midSide },
    { Mode::sidechain, "sidechain", 2, 2, StereoMode::linked }, // linked, detecting on a stereo sidechain
};
const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

struct LatencyInfo
{
    LatencyMode mode;
    const char* name;
};
const LatencyInfo latencyModes[] = {
    { LatencyMode::live, "Live" }, { LatencyMode::low, "Low" }, { LatencyMode::standard, "Standard" }, { LatencyMode::high, "High" }
};

int hopFor (double rate, LatencyMode latency = LatencyMode::standard) { return lumbrel::frameLengthFor (rate, latency) / 4; }

using Channels = std::vector<std::vector<float>>;

// Noise with a few tones, long enough that successive frames differ.
Channels material (int channels, int length)
{
    Channels b (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length)));
    test::SeededRandom random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b[static_cast<size_t> (ch)][static_cast<size_t> (i)] = 0.1f * (random.nextFloat() - 0.5f) + 0.2f * std::sin (0.39f * static_cast<float> (i) * (1.0f + 0.1f * static_cast<float> (ch)));
    return b;
}

Channels silence (int channels, int length)
{
    return Channels (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (length), 0.0f));
}

// Pointers to each channel's samples, as a host hands a block over.
std::vector<float*> pointersTo (Channels& c)
{
    std::vector<float*> p;
    for (auto& channel : c)
        p.push_back (channel.data());
    return p;
}

void reportHop (benchmark::State& state, int hop, double rate)
{
    state.counters["x realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * hop / rate,
                                                       benchmark::Counter::kIsRate);
}

// An engine set up for a mode and rate, fed hop by hop from a loop of material.
struct EngineRun
{
    EngineRun (ModeInfo info, double rate, bool silent, bool watched = true, LatencyMode latency = LatencyMode::standard)
        : hop (hopFor (rate, latency)), mainChannels (info.mainChannels), sidechainChannels (info.sidechainChannels),
          source (material (mainChannels + sidechainChannels, hop * hops)),
          block (silence (mainChannels + sidechainChannels, hop)), channels (pointersTo (block))
    {
        engine.settings.stereoMode = info.stereoMode;
        engine.settings.sidechain = sidechainChannels > 0;
        engine.snapshot.watched = watched;
        engine.options.latency = latency;
        prepare (engine, rate);
        refreshSamples = static_cast<int> (engine.sampleRate / 40.0);
        channelAnalysis.prepare (engine.sampleRate);
        sidechainSignal.prepare (engine.sampleRate);
        if (silent)
            for (auto& channel : source)
                std::fill (channel.begin(), channel.end(), 0.0f);

        // Silence is timed once every state has come to rest; active input once it has settled.
        for (int h = 0; h < (silent ? 2000 : 200); ++h)
            processHop();
    }

    void processHop()
    {
        const auto from = static_cast<size_t> ((next++ % hops) * hop);
        for (size_t ch = 0; ch < block.size(); ++ch)
            std::copy (source[ch].begin() + static_cast<std::ptrdiff_t> (from),
                       source[ch].begin() + static_cast<std::ptrdiff_t> (from) + hop, block[ch].begin());

        const test::FlushDenormals flush;
        const float* const* sidechain = channels.data() + mainChannels;
        benchmark::DoNotOptimize (sidechainSignal.update (sidechain, sidechainChannels, hop));
        if (mainChannels > 1)
            benchmark::DoNotOptimize (channelAnalysis.update (channels[0], channels[1], hop));
        processBlock (engine, channels.data(), mainChannels, sidechain, sidechainChannels, hop);
        benchmark::DoNotOptimize (block[0].data());

        // The editor's refresh, 40 times a second of audio: it asks for the display it reads next.
        sinceRefresh += hop;
        if (sinceRefresh >= refreshSamples)
        {
            sinceRefresh -= refreshSamples;
            engine.snapshot.askForDisplay();
        }
    }

    static constexpr int hops = 32;
    const int hop, mainChannels, sidechainChannels;
    ResonanceSuppressor engine;
    ChannelAnalysis channelAnalysis;
    SidechainSignal sidechainSignal;
    Channels source, block;
    std::vector<float*> channels;
    int next = 0;
    int refreshSamples = 0; // audio between two of the editor's refreshes
    int sinceRefresh = 0;
};

void engineHop (benchmark::State& state, ModeInfo info, double rate, bool silent)
{
    EngineRun run (info, rate, silent);
    for (auto _ : state)
        run.processHop();
    reportHop (state, run.hop, rate);
}

// The CPU time this thread has used, in microseconds.
double threadMicros()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1e6 + static_cast<double> (t.tv_nsec) * 1e-3;
}

// The active engine and the floor in turns, sixteen hops each per iteration: µs per hop of
// each, and their ratio. The engine's display is built for a watcher or left out.
void pairedHop (benchmark::State& state, ModeInfo info, double rate, bool watched, LatencyMode latency)
{
    EngineRun run (info, rate, false, watched, latency);
    StftFloor stft (lumbrel::frameLengthFor (rate, latency), info.mainChannels);
    auto floorBlock = silence (info.mainChannels, run.hop);
    const auto floorChannels = pointersTo (floorBlock);
    constexpr int turn = 16;
    double engineMicros = 0.0, floorMicros = 0.0;
    int floorNext = 0;

    for (auto _ : state)
    {
        const double start = threadMicros();
        for (int h = 0; h < turn; ++h)
        {
            const auto from = static_cast<std::ptrdiff_t> ((floorNext++ % EngineRun::hops) * run.hop);
            for (size_t ch = 0; ch < floorBlock.size(); ++ch)
                std::copy (run.source[ch].begin() + from, run.source[ch].begin() + from + run.hop, floorBlock[ch].begin());
            stft.processHop (floorChannels.data());
            benchmark::DoNotOptimize (floorBlock[0].data());
        }
        const double middle = threadMicros();
        for (int h = 0; h < turn; ++h)
            run.processHop();
        engineMicros += threadMicros() - middle;
        floorMicros += middle - start;
    }

    const double hopsTimed = static_cast<double> (state.iterations()) * turn;
    state.counters["engine_us"] = engineMicros / hopsTimed;
    state.counters["floor_us"] = floorMicros / hopsTimed;
    state.counters["ratio"] = engineMicros / floorMicros;
    state.counters["engine_us_per_s"] = engineMicros / hopsTimed * rate / run.hop;
}

std::string engineName (const ModeInfo& m, double rate, bool silent)
{
    return std::string ("engine/") + m.name + "/" + std::to_string (static_cast<int> (rate)) + (silent ? "/silent" : "/active");
}

std::string pairName (const ModeInfo& m, double rate, bool watched = true)
{
    return std::string (watched ? "paired/" : "paired_nodisplay/") + m.name + "/" + std::to_string (static_cast<int> (rate));
}

// Standard is paired/...: the same run.
std::string latencyName (const LatencyInfo& l, const ModeInfo& m, double rate)
{
    if (l.mode == LatencyMode::standard)
        return pairName (m, rate);
    return std::string ("latency/") + l.name + "/" + m.name + "/" + std::to_string (static_cast<int> (rate));
}

// Keeps CPU µs per iteration by benchmark name (the thread's own time, so other work on a
// busy machine counts less): the median when repetitions are asked for, otherwise the run.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && micros.count (run.run_name.function_name) == 0))
            {
                micros[run.run_name.function_name] = run.GetAdjustedCPUTime();
                for (const auto& [name, counter] : run.counters)
                    counters[run.run_name.function_name + "." + name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> micros, counters;
};

// The instruction sets LUMBREL_HWY_TARGETS asks for, in the order they are measured: none
// for the widest the processor has, one named set, or with "each" the widest, AVX2 and SSE4
// as far as the processor has them. Empty after a one-line reason on stderr.
std::vector<int64_t> wantedTargets()
{
    const char* wanted = std::getenv ("LUMBREL_HWY_TARGETS");
    if (wanted == nullptr || std::strcmp (wanted, "all") == 0)
        return { 0 };
    if (std::strcmp (wanted, "each") == 0)
    {
        std::vector<int64_t> each;
        const auto present = hwy::SupportedAndGeneratedTargets(); // widest first
        for (const auto target : present)
            if ((target == present.front() || target == HWY_AVX2 || target == HWY_SSE4) && target != HWY_STATIC_TARGET)
                each.push_back (target);
        return each;
    }

    struct Named
    {
        const char* name;
        int64_t target;
    };
    const Named named[] = { { "avx2", HWY_AVX2 }, { "sse4", HWY_SSE4 }, { "scalar", HWY_STATIC_TARGET } };
    for (const auto& n : named)
    {
        if (std::strcmp (wanted, n.name) != 0)
            continue;
        if (n.target != HWY_STATIC_TARGET && (hwy::SupportedTargets() & n.target) == 0)
        {
            std::fprintf (stderr, "lumbrel_bench: this processor has no %s\n", n.name);
            return {};
        }
        return { n.target };
    }
    std::fprintf (stderr, "lumbrel_bench: LUMBREL_HWY_TARGETS=%s: not avx2, sse4, scalar, each or all\n", wanted);
    return {};
}

// Holds the kernels to one instruction set (0: the widest the processor has), before anything
// is prepared. Highway keeps the chosen set for every dispatch table; mocking the supported
// sets forgets it, and the next dispatch chooses again from the mock.
void holdTarget (int64_t target)
{
    hwy::SetSupportedTargetsForTest (target);
    hwy::GetChosenTarget().Update (hwy::SupportedTargets());
}

void printTable (const TableReporter& r)
{
    auto find = [] (const std::map<std::string, double>& m, const std::string& key) {
        const auto it = m.find (key);
        return it == m.end() ? -1.0 : it->second;
    };

    std::printf ("\nCPU time per hop (engine and floor in turns), kernels on %s\n%-10s %7s %12s %10s %12s %8s %12s %8s %12s %8s\n",
                 vectorTargetName(), "mode", "rate", "engine us", "x realtime", "floor us", "/floor", "unwatched", "/floor",
                 "silent us", "/active");
    for (double rate : rates)
        for (const auto& m : modes)
        {
            const auto paired = pairName (m, rate);
            const double engine = find (r.counters, paired + ".engine_us");
            const double floor = find (r.counters, paired + ".floor_us");
            const double ratio = find (r.counters, paired + ".ratio");
            if (engine < 0.0 || floor < 0.0)
                continue;
            const double hopMicros = hopFor (rate) / rate * 1e6;
            std::printf ("%-10s %7.0f %12.2f %10.0f %12.2f %8.2f", m.name, rate, engine, hopMicros / engine, floor, ratio);
            const auto unwatchedPair = pairName (m, rate, false);
            const double unwatched = find (r.counters, unwatchedPair + ".engine_us");
            if (unwatched >= 0.0)
                std::printf (" %12.2f %8.2f", unwatched, find (r.counters, unwatchedPair + ".ratio"));
            else
                std::printf (" %12s %8s", "", "");
            const double silent = find (r.micros, engineName (m, rate, true));
            if (silent >= 0.0)
                std::printf (" %12.2f %8.3f", silent, silent / engine);
            std::printf ("\n");
        }

    std::printf ("\nCPU time per second of audio by latency mode, kernels on %s\n%-10s %7s", vectorTargetName(), "mode", "rate");
    for (const auto& l : latencyModes)
        std::printf (" %10s %7s", l.name, "/floor");
    std::printf (" %14s\n", "Live/Standard");
    for (double rate : rates)
        for (const auto& m : modes)
        {
            std::printf ("%-10s %7.0f", m.name, rate);
            for (const auto& l : latencyModes)
            {
                const auto name = latencyName (l, m, rate);
                const double perSecond = find (r.counters, name + ".engine_us_per_s");
                if (perSecond < 0.0)
                    std::printf (" %10s %7s", "", "");
                else
                    std::printf (" %10.0f %7.2f", perSecond, find (r.counters, name + ".ratio"));
            }
            const double live = find (r.counters, latencyName (latencyModes[0], m, rate) + ".engine_us_per_s");
            const double standard = find (r.counters, pairName (m, rate) + ".engine_us_per_s");
            if (live >= 0.0 && standard > 0.0)
                std::printf (" %14.2f", live / standard);
            std::printf ("\n");
        }
}
} // namespace

// Each instruction set's multiples of the floor, side by side.
void printComparison (const std::vector<std::pair<std::string, std::unique_ptr<TableReporter>>>& runs)
{
    std::printf ("\nEngine / floor by instruction set (engine us per hop in brackets)\n%-10s %7s", "mode", "rate");
    for (const auto& [name, reporter] : runs)
        std::printf (" %18s", name.c_str());
    std::printf ("\n");
    for (double rate : rates)
        for (const auto& m : modes)
        {
            std::string row;
            for (const auto& [name, reporter] : runs)
            {
                const auto ratio = reporter->counters.find (pairName (m, rate) + ".ratio");
                const auto engine = reporter->counters.find (pairName (m, rate) + ".engine_us");
                char cell[32] = "";
                if (ratio != reporter->counters.end() && engine != reporter->counters.end())
                    std::snprintf (cell, sizeof cell, "%.2f (%.1f)", ratio->second, engine->second);
                char padded[32];
                std::snprintf (padded, sizeof padded, " %18s", cell);
                row += padded;
            }
            if (row.find_first_not_of (' ') != std::string::npos)
                std::printf ("%-10s %7.0f%s\n", m.name, rate, row.c_str());
        }
}

int main (int argc, char** argv)
{
    const auto targets = wantedTargets();
    if (targets.empty())
        return 1;

    for (double rate : rates)
        for (const auto& m : modes)
        {
            for (bool watched : { true, false })
                benchmark::RegisterBenchmark (pairName (m, rate, watched).c_str(), pairedHop, m, rate, watched,
                                              LatencyMode::standard)
                    ->Unit (benchmark::kMicrosecond);
            for (const auto& l : latencyModes)
                if (l.mode != LatencyMode::standard)
                    benchmark::RegisterBenchmark (latencyName (l, m, rate).c_str(), pairedHop, m, rate, true, l.mode)
                        ->Unit (benchmark::kMicrosecond);
            for (bool silent : { false, true })
                benchmark::RegisterBenchmark (engineName (m, rate, silent).c_str(), engineHop, m, rate, silent)
                    ->Unit (benchmark::kMicrosecond);
        }

    benchmark::Initialize (&argc, argv);
    std::vector<std::pair<std::string, std::unique_ptr<TableReporter>>> runs;
    for (const auto target : targets)
    {
        if (target != 0)
            holdTarget (target);
        const auto& reporter = runs.emplace_back (vectorTargetName(), std::make_unique<TableReporter>()).second;
        benchmark::RunSpecifiedBenchmarks (reporter.get());
        printTable (*reporter);
    }
    if (runs.size() > 1)
        printComparison (runs);
    benchmark::Shutdown();
    return 0;
}
