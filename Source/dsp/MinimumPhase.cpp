#include "MinimumPhase.h"
#include "dsp/simd/FilterMaths.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
constexpr float magnitudeFloor = 1e-6f; // -120 dB: deeper than any cut the engine makes
} // namespace

void MinimumPhase::prepare (int frameLength, int impulseLength)
{
    bins = frameLength / 2 + 1;
    gridLength = frameLength;
    taps = std::min (impulseLength, gridLength / 2);
    fft.prepare (gridLength, Fft::Kind::fftwUnpaired);
    signal.assign (static_cast<size_t> (gridLength), 0.0f);
    spectrum.assign (static_cast<size_t> (gridLength / 2 + 1), {});

    // A raised-cosine fade over the last eighth, so that cutting the response adds no edge.
    fadeOut = &fades.hold (taps, [n = taps] {
        const int fadeLength = std::max (1, n / 8);
        std::vector<float> fade (static_cast<size_t> (n), 1.0f);
        constexpr double pi = 3.14159265358979323846;
        for (int i = 0; i < fadeLength; ++i)
            fade[static_cast<size_t> (n - fadeLength + i)] = static_cast<float> (0.5 + 0.5 * std::cos (pi * (i + 1) / (fadeLength + 1)));
        return fade;
    });
}

void MinimumPhase::design (const float* magnitude, float* impulse) noexcept
{
    naturalLogs (magnitude, magnitudeFloor, signal.data(), static_cast<size_t> (bins));

    const auto* lm = signal.data();
    for (int k = 0; k < bins; ++k)
        spectrum[static_cast<size_t> (k)] = { lm[k], 0.0f };

    // The real cepstrum, folded onto its causal half: the log spectrum of the minimum-phase
    // filter, whose real part is the log magnitude and whose imaginary part its phase.
    fft.inverse (spectrum.data(), signal.data());
    const int half = gridLength / 2;
    const float scale = 1.0f / static_cast<float> (gridLength);
    float* c = signal.data();
    c[0] *= scale;
    for (int n = 1; n < half; ++n)
        c[n] *= 2.0f * scale;
    c[half] *= scale;
    std::fill (c + half + 1, c + gridLength, 0.0f);
    fft.forward (c, spectrum.data());

    // The real part is the log magnitude back again: the magnitude itself stands in for its
    // exponential, and only the phase is worked out.
    polarSpectrum (magnitude, magnitudeFloor, scale, spectrum.data(), spectrum.size());
    fft.inverse (spectrum.data(), signal.data());
    for (int n = 0; n < taps; ++n)
        impulse[n] = signal[static_cast<size_t> (n)] * (*fadeOut)[static_cast<size_t> (n)];
}
} // namespace lumbrel
