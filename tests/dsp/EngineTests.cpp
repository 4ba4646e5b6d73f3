#include "support/TestHelpers.h"
#include "dsp/FrameSteps.h"

#include <cmath>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// RMS level in dB of a sine's frequency within [start, end): the signal correlated with the
// frequency, so noise around it hardly counts.
double toneLevelDb (const juce::AudioBuffer<float>& b, int channel, double hz, double rate, int start, int end)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        re += b.getSample (channel, i) * std::cos (phase);
        im += b.getSample (channel, i) * std::sin (phase);
    }
    const double amplitude = 2.0 * std::sqrt (re * re + im * im) / (end - start);
    return 20.0 * std::log10 (amplitude + 1e-12);
}
} // namespace

TEST (Engine, DryPathIsTheInputDelayedByTheFrameLength)
{
    // Bypassed, or processing with depth 0 so that every target is zero.
    struct Case
    {
        double rate;
        int n;
        bool bypass;
    };
    const Case cases[] = { { 44100.0, 2048, true }, { 96000.0, 4096, true }, { 192000.0, 8192, true }, { 44100.0, 2048, false }, { 96000.0, 4096, false }, { 192000.0, 8192, false } };

    for (auto c : cases)
    {
        LumbrelProcessor p;
        setValue (p, c.bypass ? "bypass" : "depth", c.bypass ? 1.0f : 0.0f);
        p.prepareToPlay (c.rate, 512);

        const int length = 4 * c.n;
        juce::AudioBuffer<float> in (2, length);
        in.clear();
        in.setSample (0, 100, 1.0f);         // impulse on the left
        addNoise (in, 1, 0.5f, 7, 300, c.n); // noise burst on the right

        const auto out = render (p, in, 512);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float expected = i >= c.n ? in.getSample (ch, i - c.n) : 0.0f;
                worst = std::max (worst, std::abs (out.getSample (ch, i) - expected));
            }
        EXPECT_LT (worst, 2e-6f) << "rate " << c.rate;
    }
}

TEST (Engine, BlockSizeDoesNotChangeTheOutput)
{
    juce::AudioBuffer<float> in (4, 48000 / 2);
    in.clear();
    for (int ch = 0; ch < 4; ++ch)
        addNoise (in, ch, 0.3f, 11 + ch);
    addSine (in, 0, 3000.0, 0.5f, 48000.0);
    addSine (in, 2, 5000.0, 0.5f, 48000.0);

    std::vector<juce::AudioBuffer<float>> outputs;
    for (int blockSize : { 1, 7, 480, 512, 4096 })
    {
        LumbrelProcessor p;
        setLayout (p, 2, 2);
        setValue (p, "sidechain", 1.0f);
        setValue (p, "stereo", 2.0f);
        p.prepareToPlay (48000.0, blockSize);
        outputs.push_back (render (p, in, blockSize));
    }

    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (outputs[0].getReadPointer (ch), outputs[k].getReadPointer (ch),
                                    sizeof (float) * (size_t) in.getNumSamples()),
                       0)
                << "block size #" << k;
}

TEST (Engine, ProcessedPlusDeltaIsTheInputTimesTheOutputGain)
{
    juce::AudioBuffer<float> in (2, 48000 / 2);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        addNoise (in, ch, 0.2f, 3 + ch);
        addSine (in, ch, 2500.0 + 900.0 * ch, 0.6f, 48000.0);
    }

    auto run = [&] (bool delta) {
        LumbrelProcessor p;
        setValue (p, "output", -6.0f);
        setValue (p, "depth", 18.0f);
        setValue (p, "stereo", 1.0f);
        setValue (p, "delta", delta ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 512);
        return render (p, in, 512);
    };

    const auto processed = run (false);
    const auto removed = run (true);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);

    float worst = 0.0f, removedPeak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2048; i < in.getNumSamples(); ++i)
        {
            const float sum = processed.getSample (ch, i) + removed.getSample (ch, i);
            worst = std::max (worst, std::abs (sum - in.getSample (ch, i - 2048) * gain));
            removedPeak = std::max (removedPeak, std::abs (removed.getSample (ch, i)));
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
    const Knee knees[] = { { -3.0f, 6.0f, 0.0f }, { 0.0f, 6.0f, 0.75f }, { 3.0f, 6.0f, 3.0f }, { 10.0f, 6.0f, 10.0f }, { -0.5f, 1.0f, 0.0f }, { 0.0f, 1.0f, 0.125f }, { 0.5f, 1.0f, 0.5f } };
    for (auto k : knees)
        EXPECT_NEAR (lumbrel::kneeCurve (k.x, k.knee), k.y, 1e-6f) << k.x << " knee " << k.knee;

    EXPECT_NEAR (lumbrel::depthCurve (20.0f, 6.0f, false), 5.58f, 0.005f);
    EXPECT_EQ (lumbrel::depthCurve (20.0f, 6.0f, true), 6.0f);
    EXPECT_EQ (lumbrel::depthCurve (2.0f, 6.0f, true), 2.0f);
    EXPECT_EQ (lumbrel::depthCurve (20.0f, 0.0f, false), 0.0f);
    EXPECT_LT (lumbrel::depthCurve (1000.0f, 6.0f, false), 6.0f + 1e-6f);

    struct Gate
    {
        float level, gate;
    };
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
    auto weightAt = [&] (float hz) {
        e.binFrequency[1] = hz;
        e.binOctave[1] = std::log2 (hz);
        lumbrel::computeBandWeights (e, lumbrel::FrameConstants::from (e));
        return e.bandWeight[1];
    };

    e.settings.lowFreq = 1000.0f;
    e.settings.highFreq = 2000.0f;
    EXPECT_NEAR (weightAt (1000.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (weightAt (1414.2f), 1.0f, 1e-3f);
    EXPECT_EQ (weightAt (840.0f), 0.0f);
    EXPECT_NEAR (weightAt (2000.0f), 0.5f, 1e-5f);

    // High edge below the low edge: it moves to 1.05 times the low edge.
    e.settings.highFreq = 500.0f;
    float peak = 0.0f;
    for (float hz = 900.0f; hz < 1200.0f; hz += 1.0f)
        peak = std::max (peak, weightAt (hz));
    EXPECT_NEAR (peak, 0.325f, 0.005f);
}

TEST (Engine, SteadyResonanceIsReducedByCloseToTheDepth)
{
    const double rate = 48000.0;
    const int length = 48000;
    struct Case
    {
        const char* what;
        float sineLevel;
        float lowFreq;
        float highFreq;
        double minCut, maxCut;
    };
    const Case cases[] = {
        { "inside the range", 0.5f, 40.0f, 20000.0f, 4.5, 6.5 },
        { "outside the range", 0.5f, 5000.0f, 20000.0f, -0.3, 0.3 },
        { "below -100 dBFS", 5e-6f, 40.0f, 20000.0f, -0.3, 0.3 },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> in (1, length);
        in.clear();
        addNoise (in, 0, c.sineLevel * 0.05f, 5);
        addSine (in, 0, 3000.0, c.sineLevel, rate);

        LumbrelProcessor p;
        setLayout (p, 1, 0);
        setValue (p, "mode", 1.0f); // hard: the full depth
        setValue (p, "lowFreq", c.lowFreq);
        setValue (p, "highFreq", c.highFreq);
        p.prepareToPlay (rate, 512);
        const auto out = render (p, in, 512);

        const double before = toneLevelDb (in, 0, 3000.0, rate, length / 2 - 2048, length - 2048);
        const double after = toneLevelDb (out, 0, 3000.0, rate, length / 2, length);
        const double cut = before - after;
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

    for (int stereoMode : { 0, 1, 2 })
        for (int sidechainChannels : { 1, 2 })
        {
            juce::AudioBuffer<float> in (2 + sidechainChannels, length);
            in.clear();
            addNoise (in, 0, 0.3f, 1);
            addNoise (in, 1, 0.3f, 2);
            for (int ch = 2; ch < 2 + sidechainChannels; ++ch)
                addSine (in, ch, 3000.0, 0.5f, rate);
            if (sidechainChannels == 2)
                in.applyGain (3, 0, length, -1.0f); // opposite phase: pure side in mid/side

            LumbrelProcessor p;
            setLayout (p, 2, sidechainChannels);
            setValue (p, "sidechain", 1.0f);
            setValue (p, "stereo", (float) stereoMode);
            setValue (p, "depth", 12.0f);
            p.prepareToPlay (rate, 512);

            auto out = render (p, in, 512);
            SCOPED_TRACE ("mode " + std::to_string (stereoMode) + ", sidechain channels " + std::to_string (sidechainChannels));

            // Energy near 3 kHz, output against input (delayed), over the second half.
            juce::AudioBuffer<float> delayed (2, length);
            delayed.clear();
            for (int ch = 0; ch < 2; ++ch)
                delayed.copyFrom (ch, 2048, in, ch, 0, length - 2048);

            double cut = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                double inPower = 0.0, outPower = 0.0;
                for (double hz = 2950.0; hz <= 3050.0; hz += 10.0)
                {
                    inPower += std::pow (10.0, toneLevelDb (delayed, ch, hz, rate, length / 2, length) / 10.0);
                    outPower += std::pow (10.0, toneLevelDb (out, ch, hz, rate, length / 2, length) / 10.0);
                }
                cut = std::max (cut, 10.0 * std::log10 (inPower / outPower));
            }
            // A side-only sidechain in mid/side cuts the side alone: half of each channel.
            EXPECT_GT (cut, stereoMode == 2 && sidechainChannels == 2 ? 1.0 : 3.0);
            EXPECT_GT (p.engine.snapshot.maxReductionDb.load(), 3.0f);
        }
}

TEST (ChannelAnalysis, IdenticalAfterThreeTenthsOfASecondStereoAfterATenth)
{
    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);

    auto feed = [&] (bool same) {
        for (int i = 0; i < 512; ++i)
        {
            const float l = random.nextFloat() - 0.5f;
            block.setSample (0, i, l);
            block.setSample (1, i, same ? l : random.nextFloat() - 0.5f);
        }
        p.processBlock (block, midi);
        return static_cast<lumbrel::ChannelState> (p.channelState.load());
    };

    for (int b = 1; b <= 28; ++b)
        ASSERT_EQ (feed (true), lumbrel::ChannelState::Stereo) << b;
    EXPECT_EQ (feed (true), lumbrel::ChannelState::StereoIdentical);

    for (int b = 1; b <= 9; ++b)
        ASSERT_EQ (feed (false), lumbrel::ChannelState::StereoIdentical) << b;
    EXPECT_EQ (feed (false), lumbrel::ChannelState::Stereo);

    // Pure side (l = -r) leaves mid silent and holds the state.
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float l = random.nextFloat() - 0.5f;
            block.setSample (0, i, l);
            block.setSample (1, i, -l);
        }
        p.processBlock (block, midi);
    }
    EXPECT_EQ (p.channelState.load(), static_cast<int> (lumbrel::ChannelState::Stereo));
}

TEST (ChannelAnalysis, MonoBusReportsMono)
{
    LumbrelProcessor p;
    setLayout (p, 1, 0);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (1, 256);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_EQ (p.channelState.load(), static_cast<int> (lumbrel::ChannelState::Mono));
    EXPECT_FALSE (p.sidechainPresent.load());
}

TEST (GainSmoothing, AttackAndReleaseStepsAt48k)
{
    lumbrel::ResonanceSuppressor e;
    lumbrel::prepare (e, 48000.0);
    const auto c = lumbrel::FrameConstants::from (e);

    std::fill (e.spreadDb.begin(), e.spreadDb.end(), 6.0f);
    lumbrel::smoothGains (e, c, 0);
    EXPECT_NEAR (e.reductionState[0][100], 5.29f, 0.01f);
    EXPECT_NEAR (e.binGain[100], std::pow (10.0f, -0.05f * e.reductionState[0][100]), 1e-6f);

    const float held = e.reductionState[0][100];
    std::fill (e.spreadDb.begin(), e.spreadDb.end(), 0.0f);
    lumbrel::smoothGains (e, c, 0);
    EXPECT_NEAR (e.reductionState[0][100] / held, 0.837f, 0.001f);
    EXPECT_EQ (e.reductionState[1][100], 0.0f); // the other pass keeps its own state
}

TEST (GainSmoothing, SpreadingKeepsThePeakAndAddsLinearShoulders)
{
    lumbrel::ResonanceSuppressor e;
    e.settings.sharpness = 0.0f; // bin 100 spreads over 81..123
    lumbrel::prepare (e, 48000.0);
    std::fill (e.targetDb.begin(), e.targetDb.end(), 0.0f);
    e.targetDb[100] = 6.0f;

    lumbrel::spreadTargets (e);
    float largest = 0.0f;
    for (auto v : e.spreadDb)
        largest = std::max (largest, v);
    EXPECT_LE (largest, 6.0f);
    EXPECT_GT (e.spreadDb[100], 3.0f);
    EXPECT_GT (e.spreadDb[95], e.spreadDb[85]);
    EXPECT_EQ (e.spreadDb[10], 0.0f);
    EXPECT_EQ (e.spreadDb[300], 0.0f);
}

TEST (DisplayFeed, OnePublicationPerHopAndSilenceReadsEmpty)
{
    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto before = p.engine.snapshot.frameCounter.load();

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    render (p, silence, 300);

    EXPECT_EQ (p.engine.snapshot.frameCounter.load() - before, 48000 / 512);
    for (int j = 0; j < lumbrel::displayPoints; ++j)
    {
        EXPECT_EQ (p.engine.snapshot.spectrumDb[(size_t) j].load(), -140.0f);
        EXPECT_EQ (p.engine.snapshot.reductionDb[(size_t) j].load(), 0.0f);
    }
    EXPECT_EQ (p.engine.snapshot.maxReductionDb.load(), 0.0f);

    // A loud tone shows as a level near its frequency and a reduction once it rings on.
    juce::AudioBuffer<float> tone (2, 48000);
    tone.clear();
    addNoise (tone, 0, 0.02f, 3);
    addNoise (tone, 1, 0.02f, 4);
    addSine (tone, 0, 4500.0, 0.5f, 48000.0);
    addSine (tone, 1, 4500.0, 0.5f, 48000.0);
    render (p, tone, 512);
    EXPECT_GT (p.engine.snapshot.spectrumDb[200].load(), -12.0f); // point 200 is 4.5 kHz
    EXPECT_GT (p.engine.snapshot.reductionDb[200].load(), 3.0f);
    EXPECT_LT (p.engine.snapshot.reductionDb[60].load(), 0.5f);
}
