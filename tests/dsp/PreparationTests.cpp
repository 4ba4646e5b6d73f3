/*
 * Checks what preparing an engine at a given sample rate leaves behind: buffer sizes, the frame
 * window, the bin ranges and the starting state. Each engine test calls prepare before it reads
 * anything, because the frame length N chosen from the rate fixes the other sizes: a hop of N/4,
 * N/2 + 1 bins and, here, a latency of N. The last two tests exercise the radix-2 transform alone,
 * without an engine.
 */
#include "support/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace lumbrel;
using namespace lumbrel::test;

// The frame doubles as the rate passes 50 kHz and again as it passes 100 kHz, with each limit
// still in the lower range: 50000 gives 2048, 50001 gives 4096. A rate that is zero, negative or
// NaN is replaced by 48000.
TEST (Preparation, FrameLengthPerRate)
{
    struct Case
    {
        double rate;
        int n;
        double engineRate;
    };
    const Case cases[] = {
        { 44100.0, 2048, 44100.0 },
        { 48000.0, 2048, 48000.0 },
        { 50000.0, 2048, 50000.0 },
        { 50001.0, 4096, 50001.0 },
        { 96000.0, 4096, 96000.0 },
        { 100000.0, 4096, 100000.0 },
        { 100001.0, 8192, 100001.0 },
        { 192000.0, 8192, 192000.0 },
        { 0.0, 2048, 48000.0 },
        { -44100.0, 2048, 48000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 2048, 48000.0 },
    };

    for (const auto& c : cases)
    {
        ResonanceSuppressor e;
        prepare (e, c.rate);
        SCOPED_TRACE (c.rate);

        EXPECT_EQ (e.stft.frameLength(), c.n);
        EXPECT_EQ (e.stft.hopLength(), c.n / 4);
        EXPECT_EQ (e.stft.binCount(), c.n / 2 + 1);
        EXPECT_EQ (e.stft.transform().length, c.n);
        EXPECT_EQ (e.latencySamples(), c.n);
        EXPECT_EQ (e.sampleRate, c.engineRate);
        // Bin 1 lies at rate / N, for example 48000 / 2048 = 23.4375 Hz, and its entry is the log2
        // of that.
        EXPECT_FLOAT_EQ (e.detection.binOctaves()[1], std::log2 (static_cast<float> (c.engineRate / c.n)));
        EXPECT_EQ (e.stft.slot (1).outputRing.size(), static_cast<size_t> (c.n));
        EXPECT_EQ (e.gains.reductions (1).size(), static_cast<size_t> (c.n / 2 + 1));
        // The running sums need one entry more than there are bins, 1026 for 1025 at N = 2048,
        // before the padding is added.
        EXPECT_EQ (e.detection.runningSums().size(), static_cast<size_t> (c.n / 2 + 2) + lumbrel::windowReadPadding);
        EXPECT_EQ (e.gains.runningSums().size(), static_cast<size_t> (c.n / 2 + 2) + lumbrel::windowReadPadding);
    }
}

// The window is sin(pi i / N): zero at index 0, its peak of 1 at N/2 = 1024, and no closing zero
// at index 2047, so index 100 mirrors index 1948.
TEST (Preparation, WindowIsPeriodicSquareRootHann)
{
    ResonanceSuppressor e;
    prepare (e, 48000.0);
    const auto& w = e.stft.window();

    EXPECT_EQ (w[0], 0.0f);
    EXPECT_EQ (w[1024], 1.0f);
    EXPECT_FLOAT_EQ (w[100], w[2048 - 100]);

    const double sum = std::accumulate (w.begin(), w.end(), 0.0);
    // The window sums to about 2N / pi = 1303.8, hence a norm of 2 / 1303.8 = 0.00153. Scaled by
    // it, a bin-centred sine of amplitude A reads A, since its bin holds half of A times the sum.
    EXPECT_NEAR (e.stft.windowNorm() * sum, 2.0, 1e-6);
    EXPECT_NEAR (e.stft.windowNorm(), 0.00153, 0.00001);

    // Squared, the window overlaps to exactly 2 at a hop of N/4.
    for (int j = 0; j < 512; j += 37)
    {
        double total = 0.0;
        // The four values are sin squared at angles pi/4 apart. Those two hops apart are a quarter
        // turn apart and add to 1, so the two pairs give 2 wherever j starts.
        for (int k = 0; k < 4; ++k)
            total += static_cast<double> (w[static_cast<size_t> (j + 512 * k)]) * w[static_cast<size_t> (j + 512 * k)];
        EXPECT_NEAR (total, 2.0, 1e-6) << j;
    }
}

TEST (Preparation, BinWindowsAt2048)
{
    ResonanceSuppressor e;
    prepare (e, 48000.0);

    struct Window
    {
        int point, lo, hi;
    };
    // Bounds are inclusive. Bin 100 reaches half an octave each way, 100 / 1.414 = 70.7 and 100 *
    // 1.414 = 141.4, widened outwards to 70..142. Bin 1024 is cut off at the last bin, while bins
    // 0 and 1 still reach four bins up.
    const Window envelope[] = { { 0, 0, 4 }, { 1, 0, 5 }, { 100, 70, 142 }, { 1024, 724, 1024 } };
    for (auto w : envelope)
    {
        EXPECT_EQ (e.detection.envelopeWindows().lo[(size_t) w.point], w.lo) << "envelope " << w.point;
        EXPECT_EQ (e.detection.envelopeWindows().hi[(size_t) w.point], w.hi) << "envelope " << w.point;
    }

    // Low display points are closer together than bins, so points 0 and 1 both read bins 0..1.
    // Point 255 covers many: 841..854, about 19.7 to 20.0 kHz.
    const Window display[] = { { 0, 0, 1 }, { 1, 0, 1 }, { 100, 12, 13 }, { 200, 189, 195 }, { 255, 841, 854 } };
    for (auto w : display)
    {
        EXPECT_EQ (e.display.pointWindows().lo[(size_t) w.point], w.lo) << "display " << w.point;
        EXPECT_EQ (e.display.pointWindows().hi[(size_t) w.point], w.hi) << "display " << w.point;
    }

    // Default sharpness 4: bin 100 spreads over 96..105.
    EXPECT_EQ (e.gains.spreadWindows().lo[100], 96);
    EXPECT_EQ (e.gains.spreadWindows().hi[100], 105);
}

TEST (Preparation, SpreadWindowsFollowSharpness)
{
    struct Case
    {
        float sharpness;
        int lo100, hi100, firstWideBin;
    };
    // Sharpness is held to 0..10: -1 gives the windows of 0, and 12 those of 10.
    const Case cases[] = { { 0.0f, 81, 123, 3 }, { 4.0f, 96, 105, 11 }, { 10.0f, 100, 100, 109 }, { -1.0f, 81, 123, 3 }, { 12.0f, 100, 100, 109 } };

    lumbrel::ResonanceSuppressor e;
    lumbrel::prepare (e, 48000.0);
    auto& gains = e.gains;
    // A reference, so that it shows the windows each setSharpness call rebuilds.
    const auto& w = gains.spreadWindows();
    for (auto c : cases)
    {
        gains.setSharpness (c.sharpness);
        SCOPED_TRACE (c.sharpness);
        EXPECT_EQ (w.lo[100], c.lo100);
        EXPECT_EQ (w.hi[100], c.hi100);

        // Counts the low bins whose window is just themselves; a sharper setting leaves more of
        // them, 3 at sharpness 0 but 109 at 10.
        int first = 0;
        while (w.lo[(size_t) first] == first && w.hi[(size_t) first] == first)
            ++first;
        EXPECT_EQ (first, c.firstWideBin);
    }

    // A move under 0.0001 keeps the windows of the sharpness they were built for.
    gains.setSharpness (0.0f);
    gains.setSharpness (0.00005f);
    EXPECT_EQ (gains.sharpness(), 0.0f);
}

// Dirties the position, input ring, reductions and display spectrum, then prepares again; the
// assertions in between prove there was something to clear.
TEST (Preparation, ClearsHistoryAndStartsFromTheBypassState)
{
    ResonanceSuppressor e;
    e.settings.inputDb = 12.0f;
    prepare (e, 48000.0);
    EXPECT_EQ (e.wet, 1.0f);
    EXPECT_NEAR (e.inputGain, std::pow (10.0f, 0.6f), 1e-5);

    auto block = silentChannels (2, 77);
    processStretch (e, block, {}, 0, 77);
    ASSERT_EQ (e.stft.writePosition(), 77);
    e.stft.slot (0).inputRing[5] = 1.0f;
    const std::vector<float> targets (static_cast<size_t> (e.stft.binCount()), 6.0f);
    e.gains.spread (targets.data(), targets.size());
    e.gains.smooth (0, 0.5f, 0.5f, true);
    ASSERT_GT (e.gains.reductions (0)[5], 0.0f);
    e.snapshot.spectrumDb[7] = -10.0f;

    e.settings.bypass = true;
    prepare (e, 48000.0);
    EXPECT_EQ (e.wet, 0.0f);
    // The input setting is still +12 dB, which gave a gain of 3.98 above, but a bypassed engine
    // starts at unity.
    EXPECT_EQ (e.inputGain, 1.0f);
    EXPECT_EQ (e.stft.slot (0).inputRing[5], 0.0f);
    EXPECT_EQ (e.gains.reductions (0)[5], 0.0f);
    EXPECT_EQ (e.snapshot.spectrumDb[7].load(), -140.0f);
    EXPECT_EQ (e.stft.writePosition(), 0);
    EXPECT_EQ (e.gains.sharpness(), 4.0f);
}

TEST (Fft, InverseOfForwardReturnsTheInputTimesN)
{
    for (int n : { 8, 2048, 8192 })
    {
        lumbrel::Radix2Fft fft;
        fft.prepare (n);
        SeededRandom random (n);
        std::vector<std::complex<float>> x (static_cast<size_t> (n)), y;
        for (auto& v : x)
            v = { random.nextFloat() * 2.0f - 1.0f, 0.0f };

        // The transforms work in place, so x is kept for the comparison.
        y = x;
        fft.forward (y.data());
        fft.inverse (y.data());
        // Neither direction scales, so the round trip comes back n times too large.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i].real() / n, x[i].real(), 1e-5f) << "n " << n << " at " << i;
    }
}

// Five whole cycles in 64 samples put half of the cosine, 64 / 2 = 32, in bin 5 and half in its
// mirror, 64 - 5 = 59, leaving nothing in the neighbouring bin 6.
TEST (Fft, BinCentredSineLandsInItsBin)
{
    lumbrel::Radix2Fft fft;
    fft.prepare (64);
    std::vector<std::complex<float>> x (64);
    for (int i = 0; i < 64; ++i)
        x[(size_t) i] = { std::cos (2.0f * static_cast<float> (pi) * 5.0f * i / 64.0f), 0.0f };

    fft.forward (x.data());
    EXPECT_NEAR (x[5].real(), 32.0f, 1e-4f);
    EXPECT_NEAR (x[59].real(), 32.0f, 1e-4f);
    EXPECT_NEAR (std::abs (x[6]), 0.0f, 1e-4f);
}
