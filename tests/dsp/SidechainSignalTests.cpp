#include "dsp/SidechainSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lumbrel;

namespace
{
// Feeds the sidechain test blocks of 480 samples of `sidechainChannels` channels (none: no
// sidechain connected): `soundMs` of a quiet tone and then `silenceMs` of digital silence
// (zeros), and returns what it reports as the sidechain signal after the last block.
bool reportsSidechainSignal (int sidechainChannels, int soundMs, int silenceMs, double rate = 48000.0)
{
    SidechainSignal signal;
    signal.prepare (rate);

    const int soundSamples = static_cast<int> (rate * soundMs / 1000);
    const int total = soundSamples + static_cast<int> (rate * silenceMs / 1000);
    std::vector<std::vector<float>> block (static_cast<size_t> (sidechainChannels), std::vector<float> (480));
    std::vector<const float*> channels;
    for (const auto& channel : block)
        channels.push_back (channel.data());

    bool reported = false;
    for (int start = 0; start < total; start += 480)
    {
        const int n = std::min (480, total - start);
        for (auto& channel : block)
            for (int i = 0; i < n; ++i)
                channel[static_cast<size_t> (i)] = start + i < soundSamples ? 0.001f * std::sin (0.03f * static_cast<float> (start + i)) : 0.0f;
        reported = signal.update (channels.data(), sidechainChannels, n);
    }
    return reported;
}
} // namespace

// A host that must connect every port (LV2) feeds zeros into a sidechain nothing is routed
// to; the editor's "NO SIDECHAIN SIGNAL" must then appear, and must not flicker in a pause.
TEST (SidechainSignal, DigitalSilenceForAboutASecondIsNoSignal)
{
    struct Case
    {
        const char* what;
        int channels, soundMs, silenceMs;
        bool signal;
    };
    const Case cases[] = {
        { "no sidechain bus", 0, 500, 0, false },
        { "connected, only zeros", 2, 0, 1500, false },
        { "connected, zeros for 0.2 s", 2, 0, 200, false },
        { "a tone", 2, 300, 0, true },
        { "mono, a tone", 1, 300, 0, true },
        { "a tone, then a 0.8 s pause", 2, 300, 800, true },
        { "a tone, then 1.2 s of zeros", 2, 300, 1200, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (reportsSidechainSignal (c.channels, c.soundMs, c.silenceMs), c.signal) << c.what;
}

TEST (SidechainSignal, TheHoldIsASecondAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        EXPECT_TRUE (reportsSidechainSignal (2, 100, 900, rate)) << rate;
        EXPECT_FALSE (reportsSidechainSignal (2, 100, 1100, rate)) << rate;
    }
}
