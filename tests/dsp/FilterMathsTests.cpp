// The live filter's kernels against the plain arithmetic they stand for.
#include "dsp/simd/FilterMaths.h"
#include "support/InstructionSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

TEST (FilterMaths, PolarSpectrumGivesEachMagnitudeAtItsPhaseWithinAnUlpOnEveryInstructionSet)
{
    // Phases as a minimum-phase filter's run: from small fractions of a turn to many turns,
    // each side of every quadrant's edge, with magnitudes from the floor up.
    struct Case
    {
        float phase, magnitude;
    };
    std::vector<Case> cases;
    for (int i = -4000; i <= 4000; ++i)
        cases.push_back ({ static_cast<float> (i) * 0.0517f, 1.0f + 0.25f * static_cast<float> (i % 5) });
    constexpr double quarter = 0.78539816339744830962;
    for (int j = -40; j <= 40; ++j)
        for (const float nudge : { -1e-6f, 0.0f, 1e-6f })
            cases.push_back ({ static_cast<float> (j * quarter) + nudge, 2.0f });
    cases.push_back ({ 1.0f, 1e-9f }); // below the floor

    const float floor = 1e-6f, scale = 0.5f;
    const auto n = cases.size();
    std::vector<float> magnitude (n);
    for (size_t k = 0; k < n; ++k)
        magnitude[k] = cases[k].magnitude;

    lumbrel::test::forEachInstructionSet ([&] {
        std::vector<std::complex<float>> z (n);
        for (size_t k = 0; k < n; ++k)
            z[k] = { 123.0f, cases[k].phase }; // the real part is not read
        lumbrel::polarSpectrum (magnitude.data(), floor, scale, z.data(), n);
        for (size_t k = 0; k < n; ++k)
        {
            const double m = scale * std::max (cases[k].magnitude, floor);
            const double phase = cases[k].phase;
            const double tolerance = 2.5e-7 * m;
            ASSERT_NEAR (z[k].real(), m * std::cos (phase), tolerance) << "phase " << phase;
            ASSERT_NEAR (z[k].imag(), m * std::sin (phase), tolerance) << "phase " << phase;
        }
    });
}
