#include "FrameSteps.h"
#include "dsp/simd/SampleLoops.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
FrameConstants FrameConstants::from (const ResonanceSuppressor& e) noexcept
{
    const auto& s = e.settings;
    const float period = -static_cast<float> (e.stft.hopLength()) / static_cast<float> (e.sampleRate);
    const float attackSeconds = s.attackMs * 0.001f > 0.0005f ? s.attackMs * 0.001f : 0.0005f;
    const float releaseSeconds = s.releaseMs * 0.001f > 0.005f ? s.releaseMs * 0.001f : 0.005f;

    FrameConstants c;
    c.powerCoeff = std::exp (period / 0.02f);
    c.depth = std::clamp (s.depth, 0.0f, 24.0f);
    c.threshold = s.selectivity < 0.0f ? 0.6f : (s.selectivity > 10.0f ? 10.6f : s.selectivity + 0.6f);
    c.knee = s.hard ? 1.0f : 6.0f;
    c.lowEdge = std::log2 (std::max (s.lowFreq, 10.0f));
    c.highEdge = std::log2 (std::max (s.highFreq, s.lowFreq * 1.05f));
    c.attackCoeff = std::exp (period / attackSeconds);
    c.releaseCoeff = std::exp (period / releaseSeconds);
    c.mix = std::clamp (s.mix, 0.0f, 1.0f);
    c.outputGain = std::pow (10.0f, 0.05f * s.outputDb);
    return c;
}

void computeBandWeights (ResonanceSuppressor& e, const FrameConstants& c) noexcept
{
    for (size_t k = 0; k < e.bandWeight.size(); ++k)
    {
        // Linear ramps in octaves, half an octave wide, centred on each edge.
        const float l = e.binOctave[k];
        const float a = std::clamp ((l - c.lowEdge) * 2.0f + 0.5f, 0.0f, 1.0f);
        const float b = std::clamp ((c.highEdge - l) * 2.0f + 0.5f, 0.0f, 1.0f);
        e.bandWeight[k] = a * b;
    }
}

PowerSummary detect (ResonanceSuppressor& e, const FrameConstants& c, int pass, int firstSlot, int numSlots,
                     float powerWeight, bool sidechainActive, bool detectorSilent) noexcept
{
    const auto bins = static_cast<size_t> (e.stft.binCount());
    const float norm = e.stft.windowNorm();
    auto& smoothed = e.smoothedPower[static_cast<size_t> (pass)];
    float* power = e.scratch.data();
    float* levelDb = e.levelDb[static_cast<size_t> (pass)].data();

    // Instant power of the pass's slots, scaled so a bin-centred full-scale sine reads 1.
    if (detectorSilent)
    {
        std::fill (power, power + bins, 0.0f);
    }
    else
    {
        auto spectrum = [&] (int s) { auto& slot = e.stft.slot (s);
                                      return (sidechainActive ? slot.sidechainSpectrum : slot.spectrum).data(); };
        e.maths->power (spectrum (firstSlot), numSlots > 1 ? spectrum (firstSlot + 1) : nullptr,
                        powerWeight * norm * norm, power, bins);
    }

    // Three-bin smoothing over frequency, 20 ms over time, and the level. A NaN or infinite
    // history (from non-finite input) is forgotten rather than kept for ever.
    const auto summary = e.maths->smoothPower (power, smoothed.data(), levelDb, bins, c.powerCoeff);

    // With every level at or below -100 dB the gate zeroes every target, whatever the envelope.
    if (summary.gateShut)
    {
        std::fill (e.targetDb.begin(), e.targetDb.end(), 0.0f);
        return summary;
    }

    // Envelope: one-octave mean, peaks clipped to three times that mean, mean again, so a
    // resonance does not lift its own envelope.
    e.envelope.means (*e.maths, smoothed.data(), nullptr, e.sums, e.envelopeDb.data());
    e.envelope.means (*e.maths, smoothed.data(), e.envelopeDb.data(), e.sums, e.envelopeDb.data());

    const TargetShape shape { c.threshold, c.knee, c.depth, e.settings.tilt, e.settings.hard };
    e.maths->targets (levelDb, e.envelopeDb.data(), e.binTiltDecades.data(), e.bandWeight.data(),
                      e.targetDb.data(), bins, shape);
    return summary;
}
} // namespace lumbrel
