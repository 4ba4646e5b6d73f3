// The latency the host is told: the engine's frame length, reported on every preparation
// and announced only when it changes.
#include "support/TestHelpers.h"

#include <limits>

using namespace lumbrel;
using namespace lumbrel::test;

TEST (Preparation, HostIsToldTheFrameLengthAsLatency)
{
    struct Case
    {
        double rate;
        int n;
    };
    const Case cases[] = {
        { 44100.0, 2048 },
        { 48000.0, 2048 },
        { 50000.0, 2048 },
        { 50001.0, 4096 },
        { 96000.0, 4096 },
        { 100000.0, 4096 },
        { 100001.0, 8192 },
        { 192000.0, 8192 },
        { 0.0, 2048 },
        { -44100.0, 2048 },
        { std::numeric_limits<double>::quiet_NaN(), 2048 },
    };

    for (const auto& c : cases)
    {
        LumbrelProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.n) << c.rate;
    }
}

TEST (Preparation, LatencyChangeIsNotifiedOnceAndOnlyOnChange)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
        int latencyChanges = 0;
    };

    struct Step
    {
        double rate;
        int expectedTotal;
    };
    const Step steps[] = { { 48000.0, 1 }, { 48000.0, 1 }, { 44100.0, 1 }, { 96000.0, 2 }, { 88200.0, 2 }, { 192000.0, 3 }, { 44100.0, 4 } };

    LumbrelProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    for (auto s : steps)
    {
        p.prepareToPlay (s.rate, 256);
        EXPECT_EQ (listener.latencyChanges, s.expectedTotal) << s.rate;
    }
    p.removeListener (&listener);
}
