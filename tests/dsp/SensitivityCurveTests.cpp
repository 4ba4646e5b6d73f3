/*
 * Checks the sensitivity curve at three depths: the formula, the moving curve and the whole
 * engine. Single frequencies are first read through sensitivityDb and compared with worked values.
 * A SensitivityCurve is then prepared on a frequency grid and stepped by follow, with binsDb read
 * after the steps; a null pointer there means flat. The last two tests pass the bands in through
 * EngineSettings and judge the sound that comes out.
 */
#include "dsp/SensitivityCurve.h"
#include "support/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Works on a copy of the defaults, which are flat, so the band put in is the only one that shapes
// the curve. In the cases below, bands 0 and 5 act as shelves and 2 and 3 as bells.
SensitivityBands flatWith (int band, SensitivityBand b)
{
    auto bands = defaultSensitivityBands;
    bands[static_cast<size_t> (band)] = b;
    return bands;
}
} // namespace

TEST (SensitivityCurve, ReadsAsAnEqualiserWouldAtKnownFrequencies)
{
    // At 2000 Hz both bells are one octave off centre. That is half the second one's width of 2,
    // so it gives half its gain, -3 dB, and the narrower first adds 0.850 dB: -2.15 dB in all.
    auto twoBands = flatWith (2, { 1000.0f, 6.0f, 1.0f });
    twoBands[4] = { 4000.0f, -6.0f, 2.0f };

    struct Case
    {
        const char* what;
        SensitivityBands bands;
        // A tolerance of 0 accepts the exact value alone, as the flat case demands.
        float hz, expectedDb, tolerance;
    };
    // Widths are in octaves: 1414.2136 Hz is 1000 * 2^0.5, half an octave up, where a bell of
    // width 1 has fallen from 6 to 3 dB. A shelf has half its gain at its own frequency.
    const Case cases[] = {
        { "flat", defaultSensitivityBands, 1000.0f, 0.0f, 0.0f },
        { "bell at its centre", flatWith (2, { 1000.0f, 6.0f, 1.0f }), 1000.0f, 6.0f, 1e-4f },
        { "bell half its width above", flatWith (2, { 1000.0f, 6.0f, 1.0f }), 1414.2136f, 3.0f, 1e-3f },
        { "bell half its width below", flatWith (2, { 1000.0f, 6.0f, 1.0f }), 707.10678f, 3.0f, 1e-3f },
        { "wide bell half its width away", flatWith (3, { 1000.0f, -8.0f, 3.0f }), 2828.4271f, -4.0f, 1e-3f },
        { "bell two widths away, nearly gone", flatWith (2, { 1000.0f, 12.0f, 1.0f }), 4000.0f, 0.2f, 0.1f },
        { "low shelf at its frequency", flatWith (0, { 100.0f, -12.0f, 1.0f }), 100.0f, -6.0f, 1e-4f },
        { "low shelf two octaves below", flatWith (0, { 100.0f, -12.0f, 1.0f }), 25.0f, -11.82f, 0.01f },
        { "low shelf two octaves above", flatWith (0, { 100.0f, -12.0f, 1.0f }), 400.0f, -0.18f, 0.01f },
        { "high shelf at its frequency", flatWith (5, { 8000.0f, 12.0f, 1.0f }), 8000.0f, 6.0f, 1e-4f },
        { "high shelf an octave above", flatWith (5, { 8000.0f, 12.0f, 1.0f }), 16000.0f, 11.37f, 0.01f },
        { "two bands add", twoBands, 2000.0f, 0.850f - 3.0f, 0.002f },
        { "gain beyond the range is held to 12 dB", flatWith (2, { 1000.0f, 40.0f, 1.0f }), 1000.0f, 12.0f, 1e-4f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (sensitivityDb (c.bands, std::log2 (c.hz)), c.expectedDb, c.tolerance) << c.what;
}

TEST (SensitivityCurve, GlidesToANewSettingAndComesToRestFlat)
{
    std::vector<float> octaves;
    for (float hz = 20.0f; hz < 20000.0f; hz *= 1.1f)
        octaves.push_back (std::log2 (hz));

    SensitivityCurve curve;
    curve.prepare (octaves, defaultSensitivityBands);
    EXPECT_EQ (curve.binsDb(), nullptr) << "a flat curve adds nothing";

    // A bell raised to +12 dB at 1 kHz: part way after one frame, all the way after many.
    const auto raised = flatWith (2, { 1000.0f, 12.0f, 1.0f });
    // ln (50) / ln (1.1) is about 41.05, so this is point 41, near 996 Hz. The settled value is
    // therefore compared with the formula at that point, not at 1 kHz.
    const auto at1k = static_cast<size_t> (std::lround (std::log (1000.0 / 20.0) / std::log (1.1)));
    curve.follow (raised, 0.5f);
    ASSERT_NE (curve.binsDb(), nullptr);
    EXPECT_GT (curve.binsDb()[at1k], 2.0f);
    EXPECT_LT (curve.binsDb()[at1k], 10.0f);
    for (int frame = 0; frame < 40; ++frame)
        curve.follow (raised, 0.5f);
    // Exact equality: a glide that only crept closer to 12 dB would fail here.
    EXPECT_EQ (curve.current()[2].gainDb, 12.0f) << "the glide lands on its target";
    EXPECT_NEAR (curve.binsDb()[at1k], sensitivityDb (raised, octaves[at1k]), 1e-4f);

    for (int frame = 0; frame < 40; ++frame)
        curve.follow (defaultSensitivityBands, 0.5f);
    EXPECT_EQ (curve.binsDb(), nullptr) << "back at 0 dB the curve is flat again, exactly";
}

// A resonance near the threshold: how much the engine cuts it as the curve is raised or
// lowered where it sits.
TEST (SensitivityCurve, RaisingTheCurveCatchesAResonanceAndLoweringItLetsOneGo)
{
    struct Case
    {
        const char* what;
        float sineLevel;
        float bandGainDb;
        // Both bounds are strict, so a minimum just below zero lets a cut of exactly 0 dB pass.
        double minCut, maxCut;
    };
    const Case cases[] = {
        { "a faint resonance the flat curve leaves alone", 0.0008f, 0.0f, -0.3, 0.6 },
        { "the same under a +12 dB band", 0.0008f, 12.0f, 4.5, 6.5 },
        { "a plain resonance the flat curve reduces", 0.005f, 0.0f, 4.5, 6.5 },
        { "the same under a -12 dB band", 0.005f, -12.0f, -0.3, 0.5 },
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.mode = ReductionMode::hard; // the full depth
        // The band is centred on the tone, so its whole gain applies there.
        settings.sensitivity = flatWith (3, { 3000.0f, c.bandGainDb, 1.0f });
        const double cut = steadyToneCutDb (settings, 3000.0, c.sineLevel, 0.025f);
        EXPECT_GT (cut, c.minCut) << c.what;
        EXPECT_LT (cut, c.maxCut) << c.what;
    }
}

TEST (SensitivityCurve, AFlatCurveWhereverItsBandsSitSoundsAsNoCurveBitForBit)
{
    const double rate = 44100.0;
    auto in = silentChannels (2, 30000);
    addNoise (in[0], 0.05f, 3);
    addNoise (in[1], 0.05f, 4);
    addSine (in[0], 2500.0, 0.3f, rate);
    addSine (in[1], 700.0, 0.3f, rate);

    EngineSettings plain;
    auto moved = plain;
    // Every gain is 0 dB while frequencies and widths differ; one band sits right on the 2500 Hz
    // tone.
    moved.sensitivity = { { { 60.0f, 0.0f, 1.0f }, { 400.0f, 0.0f, 0.3f }, { 900.0f, 0.0f, 3.0f }, { 2500.0f, 0.0f, 0.5f }, { 9000.0f, 0.0f, 2.0f }, { 15000.0f, 0.0f, 1.0f } } };

    const auto a = preparedEngine (rate, plain);
    const auto b = preparedEngine (rate, moved);
    EXPECT_EQ (render (*a, in, {}, 480), render (*b, in, {}, 480));
}
