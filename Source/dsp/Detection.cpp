#include "FrameSteps.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
FrameConstants FrameConstants::from (const ResonanceSuppressor& e) noexcept
{
    const auto& s = e.settings;
    const float period = -static_cast<float> (e.hopSize) / static_cast<float> (e.sampleRate);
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

void analyseSlot (ResonanceSuppressor& e, ChannelSlot& slot, bool sidechainActive) noexcept
{
    const int n = e.fftSize;
    const int oldest = e.writePos;   // already past the newest sample

    // Oldest sample first: the ring from `oldest` to its end, then from its start.
    auto fill = [&] (std::vector<std::complex<float>>& spectrum, const std::vector<float>& ring)
    {
        const int tail = n - oldest;
        for (int c = 0; c < tail; ++c)
            spectrum[static_cast<size_t> (c)] = { ring[static_cast<size_t> (oldest + c)] * e.window[static_cast<size_t> (c)], 0.0f };
        for (int c = tail; c < n; ++c)
            spectrum[static_cast<size_t> (c)] = { ring[static_cast<size_t> (c - tail)] * e.window[static_cast<size_t> (c)], 0.0f };
        e.fft.forward (spectrum.data());
    };

    fill (slot.spectrum, slot.inputRing);
    if (sidechainActive)
        fill (slot.sidechainSpectrum, slot.sidechainRing);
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

float kneeCurve (float x, float knee) noexcept
{
    if (x <= -knee * 0.5f)
        return 0.0f;
    if (x < knee * 0.5f)
        return (x + knee * 0.5f) * (x + knee * 0.5f) / (2.0f * knee);
    return x;
}

float depthCurve (float y, float depth, bool hard) noexcept
{
    if (! (depth > 0.0f && y > 0.0f))
        return 0.0f;
    return hard ? std::min (y, depth) : depth * (1.0f - std::exp (-0.8f * y / depth));
}

float levelGate (float levelDb) noexcept
{
    return std::clamp ((levelDb + 100.0f) / 20.0f, 0.0f, 1.0f);
}

namespace
{
// Mean of `source` over each bin's inclusive window, from running sums in double so the
// difference of two large sums stays accurate.
void windowMeans (ResonanceSuppressor& e, const std::vector<float>& source, const std::vector<int32_t>& lo,
                  const std::vector<int32_t>& hi, std::vector<float>& out) noexcept
{
    const auto bins = static_cast<size_t> (e.numBins);
    e.prefixSum[0] = 0.0;
    for (size_t k = 0; k < bins; ++k)
        e.prefixSum[k + 1] = e.prefixSum[k] + source[k];

    for (size_t k = 0; k < bins; ++k)
    {
        const auto l = static_cast<size_t> (lo[k]), h = static_cast<size_t> (hi[k]);
        out[k] = static_cast<float> ((e.prefixSum[h + 1] - e.prefixSum[l]) / static_cast<double> (h - l + 1));
    }
}
} // namespace

void detect (ResonanceSuppressor& e, const FrameConstants& c, int pass, int firstSlot, int numSlots,
             float powerWeight, bool sidechainActive) noexcept
{
    const auto bins = static_cast<size_t> (e.numBins);
    const float norm = e.windowNorm;
    auto& smoothed = e.smoothedPower[static_cast<size_t> (pass)];

    // Instant power of the pass's slots, scaled so a bin-centred full-scale sine reads 1.
    for (size_t k = 0; k < bins; ++k)
    {
        float sum = 0.0f;
        for (int s = firstSlot; s < firstSlot + numSlots; ++s)
        {
            const auto& slot = e.slots[static_cast<size_t> (s)];
            const auto v = (sidechainActive ? slot.sidechainSpectrum : slot.spectrum)[k];
            sum += v.real() * v.real() + v.imag() * v.imag();
        }
        e.scratch[k] = sum * powerWeight * norm * norm;
    }

    // Three-bin smoothing over frequency, 20 ms over time.
    for (size_t k = 0; k < bins; ++k)
    {
        const float below = k == 0 ? e.scratch[0] : e.scratch[k - 1];
        const float above = k + 1 == bins ? e.scratch[bins - 1] : e.scratch[k + 1];
        const float q = 0.5f * e.scratch[k] + 0.25f * below + 0.25f * above;
        // A NaN or infinite history (from non-finite input) is forgotten rather than kept
        // for ever: the state restarts from this frame's power.
        smoothed[k] = std::isfinite (smoothed[k]) ? q * (1.0f - c.powerCoeff) + smoothed[k] * c.powerCoeff : q;
        e.levelDb[k] = 10.0f * std::log10 (smoothed[k] + 1e-14f);
    }

    // Envelope: one-octave mean, peaks clipped to three times that mean, mean again, so a
    // resonance does not lift its own envelope.
    std::copy (smoothed.begin(), smoothed.end(), e.spreadDb.begin());
    windowMeans (e, e.spreadDb, e.envelopeLo, e.envelopeHi, e.envelopeDb);
    for (size_t k = 0; k < bins; ++k)
        e.scratch[k] = std::min (3.0f * e.envelopeDb[k], e.spreadDb[k]);
    windowMeans (e, e.scratch, e.envelopeLo, e.envelopeHi, e.envelopeDb);

    for (size_t k = 0; k < bins; ++k)
    {
        const float envelope = 10.0f * std::log10 (e.envelopeDb[k] + 1e-14f);
        e.envelopeDb[k] = envelope;

        const float tiltTerm = e.settings.tilt * e.binTiltDecades[k];
        const float excess = (e.levelDb[k] - envelope - c.threshold) + tiltTerm;
        const float reduction = depthCurve (kneeCurve (excess, c.knee), c.depth, e.settings.hard);
        e.targetDb[k] = reduction * levelGate (e.levelDb[k]) * e.bandWeight[k];
    }
}
} // namespace lumbrel
