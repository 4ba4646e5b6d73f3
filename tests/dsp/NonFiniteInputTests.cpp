#include "support/TestHelpers.h"

#include <cmath>
#include <limits>

using namespace lumbrel;
using namespace lumbrel::test;

// One NaN or infinite burst must not poison the detector: once the input is finite again,
// the output is finite within the frame length plus a hop, and the suppression goes on
// as it would have without the burst.
TEST (NonFiniteInput, ProcessingRecoversAfterABurst)
{
    const double rate = 48000.0;
    const int length = 72000, burstStart = 24000, burstLength = 64, n = 2048, hop = 512;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    juce::AudioBuffer<float> clean (4, length);
    clean.clear();
    for (int ch = 0; ch < 4; ++ch)
    {
        addNoise (clean, ch, 0.05f, 20 + ch);
        addSine (clean, ch, 3000.0 + 500.0 * ch, 0.5f, rate);
    }

    auto run = [&] (const juce::AudioBuffer<float>& in, int stereoMode, bool sidechain, LumbrelProcessor& p) {
        setLayout (p, 2, 2);
        setValue (p, "stereo", (float) stereoMode);
        setValue (p, "sidechain", sidechain ? 1.0f : 0.0f);
        p.prepareToPlay (rate, 512);
        return render (p, in, 480);
    };

    for (float bad : { nan, inf })
        for (int stereoMode : { 0, 1, 2 })
            for (bool onSidechain : { false, true })
            {
                SCOPED_TRACE (juce::String (bad) + ", mode " + juce::String (stereoMode) + (onSidechain ? ", on the sidechain" : ""));

                auto dirty = clean;
                for (int i = burstStart; i < burstStart + burstLength; ++i)
                    dirty.setSample (onSidechain ? 2 : 0, i, bad);

                LumbrelProcessor reference, processor;
                const auto expected = run (clean, stereoMode, onSidechain, reference);
                const auto out = run (dirty, stereoMode, onSidechain, processor);

                // Output index i carries input from i - n.
                const int firstFinite = burstStart + burstLength + n + hop + n;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = firstFinite; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "channel " << ch << " at " << i;

                // Well after the burst the two runs agree again.
                float worst = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = length - 9600; i < length; ++i)
                        worst = std::max (worst, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
                EXPECT_LT (worst, 1e-3f);

                EXPECT_TRUE (std::isfinite (processor.engine.snapshot.maxReductionDb.load()));
                EXPECT_GT (processor.engine.snapshot.maxReductionDb.load(), 1.0f);
                EXPECT_TRUE (std::isfinite (processor.channelAnalysis.midPower));
            }
}
