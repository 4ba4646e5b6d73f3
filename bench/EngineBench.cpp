// The engine's cost per hop through the real processBlock, per stereo mode and sample rate,
// with active and with silent input, beside the floor: a bare FFTW STFT of the same frame
// length and channel count. After the runs a table gives each mode's multiple of the floor,
// measured in the same process.
//
// Run: build/bench/lumbrel_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "PluginProcessor.h"
#include "StftFloor.h"
#include "dsp/ResonanceSuppressor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
enum class Mode { mono, linked, leftRight, midSide, sidechain };

struct ModeInfo { Mode mode; const char* name; int mainChannels; int sidechainChannels; float stereo; };
const ModeInfo modes[] = {
    { Mode::mono,      "mono",      1, 0, 0.0f },
    { Mode::linked,    "linked",    2, 0, 0.0f },
    { Mode::leftRight, "L/R",       2, 0, 1.0f },
    { Mode::midSide,   "M/S",       2, 0, 2.0f },
    { Mode::sidechain, "sidechain", 2, 2, 0.0f },   // linked, detecting on a stereo sidechain
};
const double rates[] = { 48000.0, 96000.0, 192000.0 };

int hopFor (double rate) { return lumbrel::frameLengthFor (rate) / 4; }

void setValue (LumbrelProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Noise with a few tones, long enough that successive frames differ.
juce::AudioBuffer<float> material (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f)
                                    + 0.2f * std::sin (0.39f * static_cast<float> (i) * (1.0f + 0.1f * static_cast<float> (ch))));
    return b;
}

void reportHop (benchmark::State& state, int hop, double rate)
{
    state.counters["x realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * hop / rate,
                                                       benchmark::Counter::kIsRate);
}

void engineHop (benchmark::State& state, ModeInfo info, double rate, bool silent)
{
    const int hop = hopFor (rate);
    LumbrelProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (info.mainChannels));
    layout.inputBuses.add (info.sidechainChannels > 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (info.mainChannels));
    p.setBusesLayout (layout);
    setValue (p, "stereo", info.stereo);
    setValue (p, "sidechain", info.sidechainChannels > 0 ? 1.0f : 0.0f);
    p.prepareToPlay (rate, hop);

    const int channels = info.mainChannels + info.sidechainChannels;
    const int hops = 32;
    auto source = material (channels, hop * hops);
    if (silent)
        source.clear();
    juce::AudioBuffer<float> block (channels, hop);
    juce::MidiBuffer midi;

    auto processHop = [&] (int h)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, (h % hops) * hop, hop);
        p.processBlock (block, midi);
    };

    // Silence is timed once every state has come to rest; active input once it has settled.
    for (int h = 0; h < (silent ? 2000 : 200); ++h)
        processHop (h);

    int h = 0;
    for (auto _ : state)
    {
        processHop (h++);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    reportHop (state, hop, rate);
}

void floorHop (benchmark::State& state, int channels, double rate)
{
    const int hop = hopFor (rate);
    StftFloor stft (lumbrel::frameLengthFor (rate), channels);
    const int hops = 32;
    const auto source = material (channels, hop * hops);
    juce::AudioBuffer<float> block (channels, hop);

    int h = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, (h % hops) * hop, hop);
        stft.processHop (block.getArrayOfWritePointers());
        benchmark::DoNotOptimize (block.getReadPointer (0));
        ++h;
    }
    reportHop (state, hop, rate);
}

std::string engineName (const ModeInfo& m, double rate, bool silent)
{
    return std::string ("engine/") + m.name + "/" + std::to_string (static_cast<int> (rate)) + (silent ? "/silent" : "/active");
}

std::string floorName (int channels, double rate)
{
    return "floor/" + std::to_string (channels) + "ch/" + std::to_string (static_cast<int> (rate));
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
                micros[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> micros;
};

void printTable (const std::map<std::string, double>& micros)
{
    std::printf ("\nCPU time per hop\n%-10s %7s %12s %10s %12s %8s %12s %8s\n", "mode", "rate", "engine us",
                 "x realtime", "floor us", "/floor", "silent us", "/active");
    for (double rate : rates)
        for (const auto& m : modes)
        {
            const auto active = micros.find (engineName (m, rate, false));
            const auto silent = micros.find (engineName (m, rate, true));
            const auto floor = micros.find (floorName (m.mainChannels, rate));
            if (active == micros.end() || floor == micros.end())
                continue;
            const double hopMicros = hopFor (rate) / rate * 1e6;
            std::printf ("%-10s %7.0f %12.2f %10.0f %12.2f %8.2f", m.name, rate, active->second,
                         hopMicros / active->second, floor->second, active->second / floor->second);
            if (silent != micros.end())
                std::printf (" %12.2f %8.3f", silent->second, silent->second / active->second);
            std::printf ("\n");
        }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (double rate : rates)
    {
        for (int channels : { 1, 2 })
            benchmark::RegisterBenchmark (floorName (channels, rate).c_str(), floorHop, channels, rate)
                ->Unit (benchmark::kMicrosecond);
        for (const auto& m : modes)
            for (bool silent : { false, true })
                benchmark::RegisterBenchmark (engineName (m, rate, silent).c_str(), engineHop, m, rate, silent)
                    ->Unit (benchmark::kMicrosecond);
    }

    benchmark::Initialize (&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printTable (reporter.micros);
    benchmark::Shutdown();
    return 0;
}
