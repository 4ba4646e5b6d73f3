#include "FrameSteps.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
void spreadTargets (ResonanceSuppressor& e) noexcept
{
    const auto bins = static_cast<size_t> (e.numBins);

    // A maximum filter, then a mean over the same window: a peak keeps its full depth over
    // its own width and gets linear shoulders, instead of being averaged away.
    for (size_t k = 0; k < bins; ++k)
    {
        float largest = 0.0f;
        for (auto j = e.spreadLo[k]; j <= e.spreadHi[k]; ++j)
            largest = std::max (largest, e.targetDb[static_cast<size_t> (j)]);
        e.scratch[k] = largest;
    }

    e.prefixSum[0] = 0.0;
    for (size_t k = 0; k < bins; ++k)
        e.prefixSum[k + 1] = e.prefixSum[k] + e.scratch[k];

    for (size_t k = 0; k < bins; ++k)
    {
        const auto lo = static_cast<size_t> (e.spreadLo[k]), hi = static_cast<size_t> (e.spreadHi[k]);
        e.spreadDb[k] = static_cast<float> ((e.prefixSum[hi + 1] - e.prefixSum[lo]) / static_cast<double> (hi - lo + 1));
    }
}

void smoothGains (ResonanceSuppressor& e, const FrameConstants& c, int pass) noexcept
{
    auto& state = e.reductionState[static_cast<size_t> (pass)];

    for (size_t k = 0; k < state.size(); ++k)
    {
        const float target = e.spreadDb[k];
        const float alpha = state[k] < target ? c.attackCoeff : c.releaseCoeff;
        // As with the detector power, a non-finite history restarts from the target.
        state[k] = std::isfinite (state[k]) ? (1.0f - alpha) * target + alpha * state[k] : target;
        e.binGain[k] = std::pow (10.0f, -0.05f * state[k]);
    }
}

void applyGains (ResonanceSuppressor& e, const FrameConstants& c, ChannelSlot& slot) noexcept
{
    const float v = e.wet;
    const float dry = 1.0f - v;
    const float f = dry + v * c.outputGain;
    const bool delta = e.settings.delta;
    const auto half = static_cast<size_t> (e.fftSize / 2);
    auto& spectrum = slot.spectrum;

    for (size_t k = 0; k < e.binGain.size(); ++k)
    {
        // At v = 0 every factor is exactly 1: the bypass is the dry resynthesis.
        const float removed = 1.0f - e.binGain[k];
        const float factor = (delta ? dry + v * c.mix * removed
                                    : dry + v * (1.0f - c.mix * removed)) * f;

        spectrum[k] *= factor;
        if (k > 0 && k < half)
            spectrum[2 * half - k] *= factor;   // keep the spectrum conjugate-symmetric
    }
}

void resynthesise (ResonanceSuppressor& e, ChannelSlot& slot) noexcept
{
    e.fft.inverse (slot.spectrum.data());

    const int n = e.fftSize;
    const float scale = e.overlapGain / static_cast<float> (n);
    auto addAt = [&] (int ringIndex, int j)
    {
        slot.outputRing[static_cast<size_t> (ringIndex)]
            += slot.spectrum[static_cast<size_t> (j)].real() * e.window[static_cast<size_t> (j)] * scale;
    };

    // Frame sample j lands at ring position writePos + j, wrapping once.
    const int tail = n - e.writePos;
    for (int j = 0; j < tail; ++j)
        addAt (e.writePos + j, j);
    for (int j = tail; j < n; ++j)
        addAt (j - tail, j);
}

void runPass (ResonanceSuppressor& e, const FrameConstants& c, int pass, int firstSlot, int numSlots,
              float powerWeight, bool sidechainActive) noexcept
{
    detect (e, c, pass, firstSlot, numSlots, powerWeight, sidechainActive);
    spreadTargets (e);
    smoothGains (e, c, pass);
    accumulateDisplay (e, pass);
    for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        applyGains (e, c, e.slots[static_cast<size_t> (s)]);
}
} // namespace lumbrel
