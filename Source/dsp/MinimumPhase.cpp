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
    fft.prepare (gridLength, Fft::Kind::fftwHalved);
    signal.assign (static_cast<size_t> (gridLength), 0.0f);
    spectrum.assign (static_cast<size_t> (gridLength / 2 + 1), {});
    spectrumB.assign (fft.pairs() ? spectrum.size() : 0, {});
    pairFrame.assign (fft.pairs() ? static_cast<size_t> (gridLength) : 0, {});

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

// The real cepstrum of `gridLength` values (every `stride`-th float) onto its causal half,
// scaled by the unnormalised transform's 1 / N.
void MinimumPhase::foldCepstrum (float* c, int stride) const noexcept
{
    const int half = gridLength / 2;
    const float scale = 1.0f / static_cast<float> (gridLength);
    const auto at = [stride] (int n) { return static_cast<size_t> (n * stride); };
    c[0] *= scale;
    for (int n = 1; n < half; ++n)
        c[at (n)] *= 2.0f * scale;
    c[at (half)] *= scale;
    for (int n = half + 1; n < gridLength; ++n)
        c[at (n)] = 0.0f;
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
    float* c = signal.data();
    foldCepstrum (c, 1);
    fft.forward (c, spectrum.data());

    // The real part is the log magnitude back again: the magnitude itself stands in for its
    // exponential, and only the phase is worked out.
    const float scale = 1.0f / static_cast<float> (gridLength);
    polarSpectrum (magnitude, magnitudeFloor, scale, spectrum.data(), spectrum.size());
    fft.inverse (spectrum.data(), signal.data());
    for (int n = 0; n < taps; ++n)
        impulse[n] = signal[static_cast<size_t> (n)] * (*fadeOut)[static_cast<size_t> (n)];
}

// As design(), with A in the real parts of the paired frames and B in the imaginary ones: the
// log magnitudes are real and even, so one complex inverse transform gives both cepstra, and
// the conjugate symmetry of each takes their folded transforms apart.
void MinimumPhase::designPair (const float* magnitudeA, const float* magnitudeB, float* impulseA,
                               float* impulseB) noexcept
{
    const auto n = static_cast<size_t> (bins);
    naturalLogs (magnitudeA, magnitudeFloor, signal.data(), n);
    for (size_t k = 0; k < n; ++k)
        spectrum[k] = { signal[k], 0.0f };
    naturalLogs (magnitudeB, magnitudeFloor, signal.data(), n);
    for (size_t k = 0; k < n; ++k)
        spectrumB[k] = { signal[k], 0.0f };
    fft.inversePair (spectrum.data(), spectrumB.data(), pairFrame.data());
    auto* frame = reinterpret_cast<float*> (pairFrame.data());
    foldCepstrum (frame, 2);
    foldCepstrum (frame + 1, 2);
    fft.forwardPair (pairFrame.data(), spectrum.data(), spectrumB.data());

    const float scale = 1.0f / static_cast<float> (gridLength);
    polarSpectrum (magnitudeA, magnitudeFloor, scale, spectrum.data(), n);
    polarSpectrum (magnitudeB, magnitudeFloor, scale, spectrumB.data(), n);
    fft.inversePair (spectrum.data(), spectrumB.data(), pairFrame.data());
    for (int t = 0; t < taps; ++t)
    {
        const auto i = static_cast<size_t> (t);
        impulseA[t] = pairFrame[i].real() * (*fadeOut)[i];
        impulseB[t] = pairFrame[i].imag() * (*fadeOut)[i];
    }
}
} // namespace lumbrel
