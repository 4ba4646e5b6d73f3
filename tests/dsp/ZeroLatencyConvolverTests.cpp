// The partitioned convolver held against the plain sum of the filter's taps over the input.
#include "support/EngineRun.h"
#include "dsp/ZeroLatencyConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// A decaying ringing response, its first tap the largest, as a cut's filter has.
std::vector<float> ringingImpulse (int taps, double frequency, int seed)
{
    SeededRandom random (seed);
    std::vector<float> h (static_cast<size_t> (taps));
    for (int t = 0; t < taps; ++t)
        h[static_cast<size_t> (t)] = static_cast<float> (
            std::exp (-6.0 * t / taps) * (0.3 * std::cos (frequency * t) + 0.05 * (random.nextDouble() * 2.0 - 1.0)));
    h[0] = 1.0f;
    return h;
}

double directOutput (const std::vector<float>& h, const std::vector<float>& x, size_t i)
{
    double sum = 0.0;
    for (size_t t = 0; t < h.size() && t <= i; ++t)
        sum += static_cast<double> (h[t]) * x[i - t];
    return sum;
}
} // namespace

TEST (ZeroLatencyConvolver, OneOrTwoLevelsOfPartitionsSoundAsTheDirectSumAndFadeBetweenFilters)
{
    // Input in host blocks of uneven length; the filter changes at a block of the longest
    // level and fades in over it. Every sample, before, during and after the fade, must be
    // the direct sum of either filter's taps weighted as the fade has it, to rounding.
    struct Case
    {
        int taps, head, block;
    };
    const Case cases[] = { { 1024, 64, 64 }, { 1024, 32, 256 }, { 2048, 64, 512 }, { 4096, 64, 512 } };
    for (const auto& c : cases)
    {
        ZeroLatencyConvolver convolver;
        convolver.prepare (c.taps, c.head, c.block);
        PartitionedFilter a, b;
        convolver.size (a);
        convolver.size (b);
        const auto ha = ringingImpulse (c.taps, 0.3, 1), hb = ringingImpulse (c.taps, 0.05, 2);
        convolver.partition (ha.data(), a);
        convolver.partition (hb.data(), b);

        const int length = 4 * c.taps, change = 2 * c.taps, fade = c.block;
        SeededRandom random (c.block);
        std::vector<float> x (static_cast<size_t> (length)), y (x.size());
        for (auto& v : x)
            v = static_cast<float> (random.nextDouble() * 2.0 - 1.0);

        const int blocks[] = { 37, 100, 5, 256, 1, 64 };
        for (int at = 0, n = 0; at < length; ++n)
        {
            int count = std::min (blocks[n % 6], length - at);
            if (at < change)
                count = std::min (count, change - at);
            const bool after = at >= change;
            convolver.process (x.data() + at, y.data() + at, count, a, after ? b : a, after ? at - change : fade, fade);
            at += count;
        }

        for (size_t i = 0; i < x.size(); ++i)
        {
            const double weight = i < static_cast<size_t> (change) ? 0.0 : std::min (1.0, (i - change + 1.0) / fade);
            const double expected = (1.0 - weight) * directOutput (ha, x, i) + weight * directOutput (hb, x, i);
            ASSERT_NEAR (y[i], expected, 2e-5) << c.head << "/" << c.block << " at " << i;
        }
    }
}
