// Engine throughput through the real processBlock, per stereo mode and sample rate, and
// the transform alone per frame length. Run: build/bench/lumbrel_bench
#include "PluginProcessor.h"
#include "dsp/Fft.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <complex>
#include <vector>

namespace
{
enum Mode { mono, linked, leftRight, midSide, sidechain };

void setValue (LumbrelProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void engineThroughput (benchmark::State& state)
{
    const auto mode = static_cast<Mode> (state.range (0));
    const double rate = static_cast<double> (state.range (1));
    const int blockSize = 512;

    LumbrelProcessor p;
    const int mainChannels = mode == mono ? 1 : 2;
    const int scChannels = mode == sidechain ? 2 : 0;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (mainChannels));
    layout.inputBuses.add (scChannels > 0 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (mainChannels));
    p.setBusesLayout (layout);
    setValue (p, "stereo", mode == leftRight ? 1.0f : (mode == midSide ? 2.0f : 0.0f));
    setValue (p, "sidechain", mode == sidechain ? 1.0f : 0.0f);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (mainChannels + scChannels, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
    const juce::AudioBuffer<float> source (block);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["samples/s"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void transform (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    lumbrel::Radix2Fft fft;
    fft.prepare (n);
    std::vector<std::complex<float>> data (static_cast<size_t> (n));
    juce::Random random (2);
    for (auto& v : data)
        v = { random.nextFloat(), 0.0f };

    for (auto _ : state)
    {
        fft.forward (data.data());
        benchmark::DoNotOptimize (data.data());
    }
    state.counters["transforms/s"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (engineThroughput)
    ->ArgNames ({ "mode", "rate" })
    ->ArgsProduct ({ { mono, linked, leftRight, midSide, sidechain }, { 48000, 96000, 192000 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (transform)->Arg (2048)->Arg (4096)->Arg (8192)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
