/*
 * Renders tones, noise and silence through the engine and holds the result against what the input
 * predicts, then checks the detection curves, gain smoothing and display feed against numbers
 * worked out by hand. Whole-engine tests turn settings into a prepared engine and render through
 * it; as the output lags by one frame length, 2048 samples at 48 kHz, comparisons shift the input
 * by that much. The smaller tests prepare a bare suppressor and derive the frame constants from
 * its current settings, so constants must be taken again after a setting changes. Targets pass
 * through spreading first and smoothing second, and smoothing carries state from one call to the
 * next.
 */
#include "support/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace lumbrel;
using namespace lumbrel::test;

TEST (Engine, DryPathIsTheInputDelayedByTheFrameLength)
{
    // Bypassed, or processing with depth 0 so that every target is zero.
    struct Case
    {
        double rate;
        // The frame length expected at this rate, and so the delay in samples. It is written out
        // here instead of being asked of the engine, so a changed frame length fails the test.
        int n;
        bool bypass;
    };
    const Case cases[] = { { 44100.0, 2048, true }, { 96000.0, 4096, true }, { 192000.0, 8192, true }, { 44100.0, 2048, false }, { 96000.0, 4096, false }, { 192000.0, 8192, false } };

    for (auto c : cases)
    {
        EngineSettings settings;
        if (c.bypass)
            settings.bypass = true;
        else
            settings.depth = 0.0f;
        const auto engine = preparedEngine (c.rate, settings);

        const int length = 4 * c.n;
        auto in = silentChannels (2, length);
        in[0][100] = 1.0f;                   // impulse on the left
        addNoise (in[1], 0.5f, 7, 300, c.n); // noise burst on the right

        const auto out = render (*engine, in, {}, 512);
        // The largest error over both channels, so each case makes one assertion instead of one
        // per sample.
        float worst = 0.0f;
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                // The first n samples must be silent, as nothing has come through yet. With n =
                // 2048 the impulse at sample 100 is expected at 2148.
                const float expected = i >= c.n ? in[ch][static_cast<size_t> (i - c.n)] : 0.0f;
                worst = std::max (worst, std::abs (out[ch][static_cast<size_t> (i)] - expected));
            }
        EXPECT_LT (worst, 2e-6f) << "rate " << c.rate;
    }
}

// Renders one input in blocks of several sizes, with a fresh engine each time so that no state
// carries over. Sidechain and mid/side are both on, which brings the sidechain input and the
// stereo conversion under the same check.
TEST (Engine, BlockSizeDoesNotChangeTheOutput)
{
    // Channels 0 and 1 are the main input, 2 and 3 the sidechain.
    auto in = silentChannels (4, 48000 / 2);
    for (size_t ch = 0; ch < 4; ++ch)
        addNoise (in[ch], 0.3f, 11 + static_cast<int64_t> (ch));
    addSine (in[0], 3000.0, 0.5f, 48000.0);
    addSine (in[2], 5000.0, 0.5f, 48000.0);

    std::vector<Channels> outputs;
    // The hop is 512 samples at this rate: 1 and 7 fill it in small steps, 480 drifts against it,
    // 512 matches it and 4096 spans eight. Seven does not divide the 24000 samples, so that run
    // also ends on a short block.
    for (int blockSize : { 1, 7, 480, 512, 4096 })
    {
        EngineSettings settings;
        settings.sidechain = true;
        settings.stereoMode = StereoMode::midSide;
        const auto engine = preparedEngine (48000.0, settings);
        outputs.push_back (render (*engine, channelsOf (in, 0, 2), channelsOf (in, 2, 2), blockSize));
    }

    // The one-sample run is the reference. The comparison is of bytes, with no tolerance, so even
    // a different rounding or the sign of a zero fails; "#1" in the message means blocks of 7.
    for (size_t k = 1; k < outputs.size(); ++k)
        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (outputs[0][ch].data(), outputs[k][ch].data(), sizeof (float) * in[0].size()), 0)
                << "block size #" << k;
}

TEST (Engine, ProcessedPlusDeltaIsTheInputTimesTheOutputGain)
{
    auto in = silentChannels (2, 48000 / 2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        addNoise (in[ch], 0.2f, 3 + static_cast<int64_t> (ch));
        // The left tone is at 2.5 kHz and the right at 3.4 kHz, so in left/right mode the two
        // channels call for different cuts.
        addSine (in[ch], 2500.0 + 900.0 * static_cast<double> (ch), 0.6f, 48000.0);
    }

    auto run = [&] (bool delta) {
        EngineSettings settings;
        settings.outputDb = -6.0f;
        settings.depth = 18.0f;
        settings.stereoMode = StereoMode::leftRight;
        settings.delta = delta;
        const auto engine = preparedEngine (48000.0, settings);
        return render (*engine, in, {}, 512);
    };

    const auto processed = run (false);
    const auto removed = run (true);
    // About 0.501. The output gain applies to the processed signal and to the delta alike, so it
    // factors out of their sum.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);

    float worst = 0.0f, removedPeak = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 2048; i < in[ch].size(); ++i)
        {
            const float sum = processed[ch][i] + removed[ch][i];
            worst = std::max (worst, std::abs (sum - in[ch][i - 2048] * gain));
            // Guards against an empty pass: with nothing removed, the delta would be silent and
            // the sum would still match.
            removedPeak = std::max (removedPeak, std::abs (removed[ch][i]));
        }
    EXPECT_LT (worst, 1e-5f);
    EXPECT_GT (removedPeak, 0.05f); // something was actually removed
}

TEST (Detection, CurvesAndGate)
{
    struct Knee
    {
        float x, knee, y;
    };
    // Zero up to half a knee below the threshold, x itself from half a knee above, and (x +
    // knee/2)² / (2 knee) between. At x = 0 with knee 6 that is 9 / 12 = 0.75; with knee 1 it is
    // 0.25 / 2 = 0.125.
    const Knee knees[] = { { -3.0f, 6.0f, 0.0f }, { 0.0f, 6.0f, 0.75f }, { 3.0f, 6.0f, 3.0f }, { 10.0f, 6.0f, 10.0f }, { -0.5f, 1.0f, 0.0f }, { 0.0f, 1.0f, 0.125f }, { 0.5f, 1.0f, 0.5f } };
    for (auto k : knees)
        EXPECT_NEAR (lumbrel::kneeCurve (k.x, k.knee), k.y, 1e-6f) << k.x << " knee " << k.knee;

    // The soft curve nears the depth gradually: 20 dB against a depth of 6 gives 5.58, and even
    // 1000 dB may pass 6 by no more than rounding. The hard curve is the smaller of the two
    // values. Depth 0 must give exactly 0, which a NaN would fail.
    EXPECT_NEAR (lumbrel::depthCurve (20.0f, 6.0f, false), 5.58f, 0.005f);
    EXPECT_EQ (lumbrel::depthCurve (20.0f, 6.0f, true), 6.0f);
    EXPECT_EQ (lumbrel::depthCurve (2.0f, 6.0f, true), 2.0f);
    EXPECT_EQ (lumbrel::depthCurve (20.0f, 0.0f, false), 0.0f);
    EXPECT_LT (lumbrel::depthCurve (1000.0f, 6.0f, false), 6.0f + 1e-6f);

    struct Gate
    {
        float level, gate;
    };
    // The gate opens linearly over the 20 dB from -100 to -80, so -90 is half open, and it stays
    // flat beyond either end.
    for (auto g : { Gate { -140.0f, 0.0f }, Gate { -100.0f, 0.0f }, Gate { -90.0f, 0.5f }, Gate { -80.0f, 1.0f }, Gate { 0.0f, 1.0f } })
        EXPECT_FLOAT_EQ (lumbrel::levelGate (g.level), g.gate) << g.level;
}

TEST (Detection, FrameConstants)
{
    struct Case
    {
        float selectivity, threshold;
        float attackMs, attack;
        float releaseMs, release;
    };
    // The threshold is the selectivity, held within 0 to 10, plus 0.6: 3.5 gives 4.1, while -2
    // gives 0.6 and 12 gives 10.6. Coefficients are exp (-hop time / time constant), with a hop of
    // 512 / 48000 s = 10.67 ms: 5 ms gives exp (-2.133) = 0.118 and 60 ms gives 0.837. A release
    // of 1 ms is raised to 5 ms.
    const Case cases[] = {
        { 3.5f, 4.1f, 5.0f, 0.118f, 60.0f, 0.837f },
        { 10.0f, 10.6f, 0.1f, std::exp (-(512.0f / 48000.0f) / 0.0005f), 1.0f, std::exp (-(512.0f / 48000.0f) / 0.005f) },
        { -2.0f, 0.6f, 0.5f, std::exp (-(512.0f / 48000.0f) / 0.0005f), 5.0f, std::exp (-(512.0f / 48000.0f) / 0.005f) },
        { 12.0f, 10.6f, 100.0f, std::exp (-(512.0f / 48000.0f) / 0.1f), 500.0f, std::exp (-(512.0f / 48000.0f) / 0.5f) },
    };

    lumbrel::ResonanceSuppressor e;
    lumbrel::prepare (e, 48000.0);
    for (auto c : cases)
    {
        e.settings.selectivity = c.selectivity;
        e.settings.attackMs = c.attackMs;
        e.settings.releaseMs = c.releaseMs;
        const auto k = lumbrel::FrameConstants::from (e);
        EXPECT_NEAR (k.threshold, c.threshold, 1e-5f);
        EXPECT_NEAR (k.attackCoeff, c.attack, 0.001f) << c.attackMs;
        EXPECT_NEAR (k.releaseCoeff, c.release, 0.001f) << c.releaseMs;
    }
}

TEST (Detection, BandWeights)
{
    lumbrel::ResonanceSuppressor e;
    lumbrel::prepare (e, 48000.0);
    // Takes the constants afresh on each call, so the edges set below count from the next call
    // without another prepare.
    auto weightAt = [&] (float hz) {
        const auto c = lumbrel::FrameConstants::from (e);
        return lumbrel::bandWeight (std::log2 (hz), c.lowEdge, c.highEdge);
    };

    e.settings.lowFreq = 1000.0f;
    e.settings.highFreq = 2000.0f;
    // Each edge is a linear ramp in octaves, half an octave wide and centred on the edge: 0.5 at
    // the edge itself, and 0 from a quarter octave below 1000 Hz, about 841 Hz, which 840 Hz just
    // clears.
    EXPECT_NEAR (weightAt (1000.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (weightAt (1414.2f), 1.0f, 1e-3f);
    EXPECT_EQ (weightAt (840.0f), 0.0f);
    EXPECT_NEAR (weightAt (2000.0f), 0.5f, 1e-5f);

    // High edge below the low edge: it moves to 1.05 times the low edge.
    e.settings.highFreq = 500.0f;
    float peak = 0.0f;
    for (float hz = 900.0f; hz < 1200.0f; hz += 1.0f)
        peak = std::max (peak, weightAt (hz));
    // The edges are now 1000 and 1050 Hz, 0.07 octaves apart. Midway, each ramp has risen only to
    // 0.5 + 0.035 / 0.5 = 0.57, and the weight is their product, 0.325.
    EXPECT_NEAR (peak, 0.325f, 0.005f);
}

TEST (Engine, SteadyResonanceIsReducedByCloseToTheDepth)
{
    struct Case
    {
        const char* what;
        float sineLevel;
        float lowFreq;
        float highFreq;
        double minCut, maxCut;
    };
    // The second case puts the low edge 0.74 octaves above the 3 kHz tone, beyond the reach of its
    // ramp. The third plays the tone at about -106 dBFS, where the level gate is shut. Both must
    // leave the tone alone to within 0.3 dB.
    const Case cases[] = {
        { "inside the range", 0.5f, 40.0f, 20000.0f, 4.5, 6.5 },
        { "outside the range", 0.5f, 5000.0f, 20000.0f, -0.3, 0.3 },
        { "below -100 dBFS", 5e-6f, 40.0f, 20000.0f, -0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.mode = ReductionMode::hard; // the full depth
        settings.lowFreq = c.lowFreq;
        settings.highFreq = c.highFreq;
        const double cut = steadyToneCutDb (settings, 3000.0, c.sineLevel, c.sineLevel * 0.05f);
        EXPECT_GT (cut, c.minCut) << c.what;
        EXPECT_LT (cut, c.maxCut) << c.what;
    }
}

TEST (Engine, SidechainDrivesTheDetection)
{
    // The main signal is plain noise; a 3 kHz tone on the sidechain should carve a dip at
    // 3 kHz into it, in every stereo mode, from a mono or a stereo sidechain.
    const double rate = 48000.0;
    const int length = 48000;

    for (auto stereoMode : allStereoModes)
        for (int sidechainChannels : { 1, 2 })
        {
            auto main = silentChannels (2, length);
            addNoise (main[0], 0.3f, 1);
            addNoise (main[1], 0.3f, 2);
            auto sidechain = silentChannels (sidechainChannels, length);
            for (auto& channel : sidechain)
                addSine (channel, 3000.0, 0.5f, rate);
            if (sidechainChannels == 2)
                for (auto& v : sidechain[1])
                    v = -v; // opposite phase: pure side in mid/side

            EngineSettings settings;
            settings.sidechain = true;
            settings.stereoMode = stereoMode;
            settings.depth = 12.0f;
            const auto engine = preparedEngine (rate, settings);

            const auto out = render (*engine, main, sidechain, 512);
            SCOPED_TRACE (std::string ("mode ") + nameOf (stereoMode) + ", sidechain channels " + std::to_string (sidechainChannels));

            // Energy near 3 kHz, output against input (delayed), over the second half.
            auto delayed = silentChannels (2, length);
            // Moves the input on by the engine's delay, so both measurements cover the same
            // stretch of noise.
            for (size_t ch = 0; ch < 2; ++ch)
                std::copy (main[ch].begin(), main[ch].end() - 2048, delayed[ch].begin() + 2048);

            double cut = 0.0;
            for (size_t ch = 0; ch < 2; ++ch)
            {
                double inPower = 0.0, outPower = 0.0;
                // Noise is uneven from one frequency to the next, so the power of eleven probes
                // across 100 Hz is summed. Levels are turned back from dB first, since powers add
                // and decibels do not.
                for (double hz = 2950.0; hz <= 3050.0; hz += 10.0)
                {
                    inPower += std::pow (10.0, toneLevelDb (delayed[ch], hz, rate, length / 2, length) / 10.0);
                    outPower += std::pow (10.0, toneLevelDb (out[ch], hz, rate, length / 2, length) / 10.0);
                }
                // The deeper cut of the two channels counts. With the side alone cut, the mid's
                // share of the noise remains in both channels, which limits the drop to around 3
                // dB; hence the lower bar of 1 dB for that case.
                cut = std::max (cut, 10.0 * std::log10 (inPower / outPower));
            }
            // A side-only sidechain in mid/side cuts the side alone: half of each channel.
            EXPECT_GT (cut, stereoMode == StereoMode::midSide && sidechainChannels == 2 ? 1.0 : 3.0);
            EXPECT_GT (engine->snapshot.maxReductionDb.load(), 3.0f);
        }
}

TEST (GainSmoothing, AttackAndReleaseStepsAt48k)
{
    lumbrel::ResonanceSuppressor e;
    lumbrel::prepare (e, 48000.0);
    const auto c = lumbrel::FrameConstants::from (e);

    auto& gains = e.gains;
    const std::vector<float> targets (static_cast<size_t> (e.stft.binCount()), 6.0f);
    gains.spread (targets.data(), targets.size());
    gains.smooth (0, c.attackCoeff, c.releaseCoeff, true);
    // One attack step from rest towards 6 dB: 6 * (1 - 0.118) = 5.29.
    EXPECT_NEAR (gains.reductions (0)[100], 5.29f, 0.01f);
    EXPECT_NEAR (gains.binGains()[100], std::pow (10.0f, -0.05f * gains.reductions (0)[100]), 1e-6f);

    // Copied out before the next call to smooth overwrites it.
    const float held = gains.reductions (0)[100];
    gains.spreadNothing();
    gains.smooth (0, c.attackCoeff, c.releaseCoeff, true);
    // With no target left, one release step keeps 0.837 of the reduction.
    EXPECT_NEAR (gains.reductions (0)[100] / held, 0.837f, 0.001f);
    EXPECT_EQ (gains.reductions (1)[100], 0.0f); // the other pass keeps its own state
}

TEST (GainSmoothing, SpreadingKeepsThePeakAndAddsLinearShoulders)
{
    lumbrel::ResonanceSuppressor e;
    e.settings.sharpness = 0.0f; // bin 100 spreads over 81..123
    lumbrel::prepare (e, 48000.0);
    std::vector<float> targets (static_cast<size_t> (e.stft.binCount()), 0.0f);
    targets[100] = 6.0f;

    e.gains.spread (targets.data(), targets.size());
    const auto& spread = e.gains.spreadDb();
    float largest = 0.0f;
    for (auto v : spread)
        largest = std::max (largest, v);
    // Spreading may not deepen a cut beyond its target, and the peak must keep more than half of
    // its 6 dB. Bin 95 lies nearer the peak than 85 and so gets more; 10 and 300 are outside the
    // reach and stay at exactly zero.
    EXPECT_LE (largest, 6.0f);
    EXPECT_GT (spread[100], 3.0f);
    EXPECT_GT (spread[95], spread[85]);
    EXPECT_EQ (spread[10], 0.0f);
    EXPECT_EQ (spread[300], 0.0f);
}

TEST (DisplayFeed, OnePublicationPerHopAndSilenceReadsEmpty)
{
    const auto engine = preparedEngine (48000.0);
    const auto& snapshot = engine->snapshot;
    // Taken after preparing, so only publications made during the render are counted.
    const auto before = snapshot.frameCounter.load();

    render (*engine, silentChannels (2, 48000), {}, 300);

    // Whole hops only: 93 fit, and the last 384 samples publish nothing. The 300-sample blocks
    // make 160 calls, so a count per block would fail.
    EXPECT_EQ (snapshot.frameCounter.load() - before, 48000 / 512);
    for (size_t j = 0; j < lumbrel::displayPoints; ++j)
    {
        EXPECT_EQ (snapshot.spectrumDb[j].load(), -140.0f);
        EXPECT_EQ (snapshot.reductionDb[j].load(), 0.0f);
    }
    EXPECT_EQ (snapshot.maxReductionDb.load(), 0.0f);

    // A loud tone shows as a level near its frequency and a reduction once it rings on.
    auto tone = silentChannels (2, 48000);
    addNoise (tone[0], 0.02f, 3);
    addNoise (tone[1], 0.02f, 4);
    addSine (tone[0], 4500.0, 0.5f, 48000.0);
    addSine (tone[1], 4500.0, 0.5f, 48000.0);
    // The same engine plays on from the silence, and the snapshot reference above reads its new
    // values.
    render (*engine, tone, {}, 512);
    // The tone's amplitude of 0.5 is about -6 dB, which leaves 6 dB of room for how the display
    // reads it. Point 60, away from the tone, must stay almost uncut.
    EXPECT_GT (snapshot.spectrumDb[200].load(), -12.0f); // point 200 is 4.5 kHz
    EXPECT_GT (snapshot.reductionDb[200].load(), 3.0f);
    EXPECT_LT (snapshot.reductionDb[60].load(), 0.5f);
}
