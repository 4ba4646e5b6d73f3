// What the channel badge shows: the processor feeds the first two channels of its main bus
// to the channel analysis every block and publishes the state it finds.
#include "support/TestHelpers.h"

#include <cmath>
#include <limits>

using namespace lumbrel;
using namespace lumbrel::test;

// At 48 kHz the 0.3 s are 14400 samples and the 0.1 s are 4800. In blocks of 512 the first is
// crossed in the 29th identical block (28 x 512 = 14336, 29 x 512 = 14848), the second in the 10th
// differing one (9 x 512 = 4608, 10 x 512 = 5120).
TEST (ChannelAnalysis, IdenticalAfterThreeTenthsOfASecondStereoAfterATenth)
{
    LumbrelProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);

    // Returns the state published after one more block, so the number of calls is the clock of
    // this test.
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

    // Goes on from the identical state reached above: leaving it has its own, shorter delay, which
    // nine blocks do not fill.
    for (int b = 1; b <= 9; ++b)
        ASSERT_EQ (feed (false), lumbrel::ChannelState::StereoIdentical) << b;
    EXPECT_EQ (feed (false), lumbrel::ChannelState::Stereo);

    // Pure side (l = -r) leaves mid silent and holds the state.
    for (int b = 0; b < 40; ++b)
    {
        // 40 blocks are 20480 samples or about 0.43 s, longer than both delays above.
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
    // One silent block, shorter than the prepared 512, is enough: mono follows from the bus layout
    // and needs no signal and no delay.
    setLayout (p, 1, 0);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (1, 256);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_EQ (p.channelState.load(), static_cast<int> (lumbrel::ChannelState::Mono));
    EXPECT_FALSE (p.sidechainPresent.load());
}

TEST (Preparation, ChannelAnalysisStartsOver)
{
    LumbrelProcessor p;
    // Leftovers of an earlier run, planted by hand so that the cleared values below must come from
    // the preparation.
    p.channelAnalysis.identical = true;
    p.channelAnalysis.midPower = 0.5;
    p.channelAnalysis.identicalSamples = 99;
    p.prepareToPlay (96000.0, 512);

    EXPECT_EQ (p.channelAnalysis.analysisRate, 96000.0);
    // The step per sample of an average with a time constant of 0.4 s: 0.4 x 96000 = 38400
    // samples, so about 2.6e-5. It depends on the rate and has to be worked out again at each
    // preparation.
    EXPECT_NEAR (p.channelAnalysis.analysisCoeff, 1.0 - std::exp (-1.0 / (0.4 * 96000.0)), 1e-15);
    EXPECT_FALSE (p.channelAnalysis.identical);
    EXPECT_EQ (p.channelAnalysis.midPower, 0.0);
    EXPECT_EQ (p.channelAnalysis.identicalSamples, 0);
}


// A NaN or infinite burst on either bus must not stay in the analysis' powers.
TEST (NonFiniteInput, ChannelAnalysisRecoversAfterABurst)
{
    const double rate = 48000.0;
    // The burst starts after 0.5 s and leaves about one second of finite input behind it. A
    // running average that took in one NaN would still be NaN at the end.
    const int length = 72000, burstStart = 24000, burstLength = 64;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    juce::AudioBuffer<float> clean (4, length);
    clean.clear();
    for (int ch = 0; ch < 4; ++ch)
    {
        addNoise (clean, ch, 0.05f, 20 + ch);
        addSine (clean, ch, 3000.0 + 500.0 * ch, 0.5f, rate);
    }

    for (float bad : { nan, inf })
        for (int stereoMode : { 0, 1, 2 })
            for (bool onSidechain : { false, true })
            {
                SCOPED_TRACE (juce::String (bad) + ", mode " + juce::String (stereoMode) + (onSidechain ? ", on the sidechain" : ""));

                auto dirty = clean;
                // Channel 0 is the first of the main bus, channel 2 the first of the sidechain.
                for (int i = burstStart; i < burstStart + burstLength; ++i)
                    dirty.setSample (onSidechain ? 2 : 0, i, bad);

                LumbrelProcessor p;
                setLayout (p, 2, 2);
                setValue (p, "stereo", (float) stereoMode);
                setValue (p, "sidechain", onSidechain ? 1.0f : 0.0f);
                p.prepareToPlay (rate, 512);
                render (p, dirty, 480);

                EXPECT_TRUE (std::isfinite (p.channelAnalysis.midPower));
            }
}
