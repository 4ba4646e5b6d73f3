#include "support/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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

    // Two main channels, then a stereo sidechain that is always connected.
    auto clean = silentChannels (4, length);
    for (size_t ch = 0; ch < 4; ++ch)
    {
        addNoise (clean[ch], 0.05f, 20 + static_cast<int64_t> (ch));
        addSine (clean[ch], 3000.0 + 500.0 * static_cast<double> (ch), 0.5f, rate);
    }

    auto run = [&] (const Channels& in, StereoMode stereoMode, bool sidechain, ResonanceSuppressor& engine) {
        engine.settings.stereoMode = stereoMode;
        engine.settings.sidechain = sidechain;
        prepare (engine, rate);
        return render (engine, channelsOf (in, 0, 2), channelsOf (in, 2, 2), 480);
    };

    for (float bad : { nan, inf })
        for (auto stereoMode : allStereoModes)
            for (bool onSidechain : { false, true })
            {
                SCOPED_TRACE (std::to_string (bad) + ", mode " + nameOf (stereoMode) + (onSidechain ? ", on the sidechain" : ""));

                auto dirty = clean;
                for (int i = burstStart; i < burstStart + burstLength; ++i)
                    dirty[onSidechain ? 2 : 0][static_cast<size_t> (i)] = bad;

                ResonanceSuppressor reference, engine;
                const auto expected = run (clean, stereoMode, onSidechain, reference);
                const auto out = run (dirty, stereoMode, onSidechain, engine);

                // Output index i carries input from i - n.
                const int firstFinite = burstStart + burstLength + n + hop + n;
                for (size_t ch = 0; ch < 2; ++ch)
                    for (int i = firstFinite; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (out[ch][static_cast<size_t> (i)])) << "channel " << ch << " at " << i;

                // Well after the burst the two runs agree again.
                float worst = 0.0f;
                for (size_t ch = 0; ch < 2; ++ch)
                    for (int i = length - 9600; i < length; ++i)
                        worst = std::max (worst, std::abs (out[ch][static_cast<size_t> (i)] - expected[ch][static_cast<size_t> (i)]));
                EXPECT_LT (worst, 1e-3f);

                EXPECT_TRUE (std::isfinite (engine.snapshot.maxReductionDb.load()));
                EXPECT_GT (engine.snapshot.maxReductionDb.load(), 1.0f);
            }
}
