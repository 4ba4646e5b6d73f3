// The built LV2 bundle in a bare host of our own, for what JUCE's LV2 hosting cannot do.
#include "BareLv2Host.h"
#include "HostedTestSignal.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace lumbrel::test;

namespace
{
// The largest difference between the output and the input it was made from, latency
// aligned, over the second half of the test input (after any bypass crossfade).
float largestDifferenceFromDry (BareLv2Host& host, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (2, testLength + testLatency);
    juce::AudioBuffer<float> padded (4, testLength + testLatency);
    padded.clear();
    for (int ch = 0; ch < 4; ++ch)
        padded.copyFrom (ch, 0, input, ch % 2, 0, testLength);

    for (int start = 0; start < testLength + testLatency; start += BareLv2Host::maxBlockSize)
    {
        const int n = std::min (BareLv2Host::maxBlockSize, testLength + testLatency - start);
        const float* in[4];
        float* out[2];
        for (int ch = 0; ch < 4; ++ch)
            in[ch] = padded.getReadPointer (ch, start);
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = output.getWritePointer (ch, start);
        host.run (in, out, n);
    }

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int t = testLength / 2; t < testLength; ++t)
            worst = std::max (worst, std::abs (output.getSample (ch, t + testLatency) - input.getSample (ch, t)));
    return worst;
}

// The output is the dry input (bypassed), or plainly not.
void expectDry (BareLv2Host& host, const juce::AudioBuffer<float>& input, bool dry, const char* what)
{
    const float difference = largestDifferenceFromDry (host, input);
    if (dry)
        EXPECT_LT (difference, 1e-6f) << what;
    else
        EXPECT_GT (difference, 0.01f) << what;
}
} // namespace

// The host's lv2:enabled port, when it drives one, bypasses; the plug-in's own Bypass
// bypasses whatever the port says, and whether or not the host connected it.
TEST (BareLv2Host, BypassesByTheEnabledPortAndByItsOwnBypass)
{
    const float on = 1.0f, off = 0.0f;
    struct Case
    {
        const char* what;
        const float* enabledPort;
        bool ownBypass, dry;
    };
    const Case cases[] = {
        { "port unconnected", nullptr, false, false },
        { "port unconnected, Bypass on", nullptr, true, true },
        { "port enabled", &on, false, false },
        { "port enabled, Bypass on", &on, true, true },
        { "port disabled", &off, false, true },
        { "port disabled, Bypass on", &off, true, true },
    };

    const auto input = testInput();
    for (const auto& c : cases)
    {
        BareLv2Host host (c.enabledPort);
        ASSERT_TRUE (host.isReady()) << "cannot instantiate <" LUMBREL_LV2_URI "> from " << LUMBREL_LV2_BUNDLE;
        if (c.ownBypass)
            host.set ("bypass", 1.0f);

        expectDry (host, input, c.dry, c.what);
    }
}

TEST (BareLv2Host, InstantiatesWithTheBlockLengthAsHostsPassIt)
{
    // Audacity passes an atom:Int of 8 bytes (it keeps the length in a size_t). An atom
    // larger than its type is read from its first bytes; without a maximum block length
    // there is nothing to size the buffers by, and the plug-in must refuse.
    struct Case
    {
        BlockLengthOption option;
        bool instantiates;
    };
    const Case cases[] = { { { LV2_ATOM__Int, 4 }, true }, { { LV2_ATOM__Int, 8 }, true }, { { LV2_ATOM__Long, 8 }, true }, { { LV2_ATOM__Long, 16 }, true }, { { nullptr, 0 }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option.type != nullptr ? c.option.type : "none") + " of " + juce::String (c.option.size) + " bytes");
        const float enabled = 1.0f;
        BareLv2Host host (&enabled, c.option);
        ASSERT_EQ (host.isReady(), c.instantiates);
        if (! c.instantiates)
            continue;

        juce::AudioBuffer<float> in (4, BareLv2Host::maxBlockSize), out (2, BareLv2Host::maxBlockSize);
        in.clear();
        host.run (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), BareLv2Host::maxBlockSize);
        EXPECT_EQ (host.reportedLatency(), static_cast<float> (testLatency));
    }
}

TEST (BareLv2Host, RunAllocatesNothing)
{
    BareLv2Host host (nullptr);
    ASSERT_TRUE (host.isReady());

    const auto input = testInput();
    juce::AudioBuffer<float> output (2, BareLv2Host::maxBlockSize);
    int counted = 0;

    for (int b = 0; b < 40; ++b)
    {
        const float* in[4];
        for (int ch = 0; ch < 4; ++ch)
            in[ch] = input.getReadPointer (ch % 2, b * BareLv2Host::maxBlockSize);

        if (b == 20)
            host.set ("sharpness", 8.0f);
        if (b == 30)
            host.setPort ("depth", 12.0f);

        resetRealtimeViolations();
        host.run (in, output.getArrayOfWritePointers(), BareLv2Host::maxBlockSize, true);
        counted += realtimeViolations().allocations;
    }
    EXPECT_EQ (counted, 0);
}

// A generic interface that knows control ports only sets each parameter through its own
// port, and a host that shows the properties hears of the change as it does of the editor's.
TEST (BareLv2Host, EachParameterPortSetsItsOwnParameter)
{
    BareLv2Host host (nullptr);
    ASSERT_TRUE (host.isReady());
    ASSERT_FALSE (host.parameterPorts().empty());

    juce::AudioBuffer<float> in (4, BareLv2Host::maxBlockSize), out (2, BareLv2Host::maxBlockSize);
    in.clear();
    for (auto& port : host.parameterPorts())
    {
        SCOPED_TRACE (port.symbol);
        const float moved = port.value == port.maximum ? port.minimum : port.maximum;
        port.value = moved;
        host.run (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), BareLv2Host::maxBlockSize);

        const auto sent = host.parameterChangesSent();
        ASSERT_EQ (sent.size(), 1u);
        const auto id = port.symbol == "latencyMode" ? std::string ("latency") : port.symbol;
        EXPECT_EQ (sent[0].first, LUMBREL_LV2_URI ":" + id);
        EXPECT_NEAR (sent[0].second, moved, 1e-4f * std::max (1.0f, std::abs (moved)));
    }
}

// A port moves its parameter only when it changes, so a property or the editor can change
// the parameter after it, and the port, moved again, takes it back: the last change wins.
TEST (BareLv2Host, TheLastChangeWinsBetweenAPortAndAProperty)
{
    BareLv2Host host (nullptr);
    ASSERT_TRUE (host.isReady());
    const auto input = testInput();

    struct Step
    {
        const char* what;
        float port;
        int property; // -1: none sent
        bool dry;
    };
    const Step steps[] = {
        { "Bypass on through its port", 1.0f, -1, true },
        { "off through its property, the port left on", 1.0f, 0, false },
        { "the port, unmoved, does not take it back", 1.0f, -1, false },
        { "the port moved to off", 0.0f, -1, false },
        { "the port moved to on again", 1.0f, -1, true },
    };
    for (const auto& step : steps)
    {
        host.setPort ("bypass", step.port);
        if (step.property >= 0)
            host.set ("bypass", static_cast<float> (step.property));
        expectDry (host, input, step.dry, step.what);
    }
}

// A session or preset saved with the state also holds the ports' values as the host had
// them, which a host that shows the properties never moves from their defaults (and a
// session saved before the ports existed has none). Restored, the state is what plays.
TEST (BareLv2Host, ARestoredStateIsNotUndoneByThePortsSavedWithIt)
{
    BareLv2Host saving (nullptr), restoring (nullptr); // the state lives in the saving host's world
    ASSERT_TRUE (saving.isReady() && restoring.isReady());
    saving.set ("bypass", 1.0f);
    juce::AudioBuffer<float> in (4, BareLv2Host::maxBlockSize), out (2, BareLv2Host::maxBlockSize);
    in.clear();
    saving.run (in.getArrayOfReadPointers(), out.getArrayOfWritePointers(), BareLv2Host::maxBlockSize);
    const auto saved = saving.saveState();
    ASSERT_NE (saved, nullptr);

    restoring.restoreState (*saved);
    EXPECT_LT (largestDifferenceFromDry (restoring, testInput()), 1e-6f) << "the restored Bypass was undone";
}
