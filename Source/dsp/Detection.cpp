#include "Detection.h"
#include "AnalysisSnapshot.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
float bandWeight (float octave, float lowEdge, float highEdge) noexcept
{
    const float a = std::clamp ((octave - lowEdge) * 2.0f + 0.5f, 0.0f, 1.0f);
    const float b = std::clamp ((highEdge - octave) * 2.0f + 0.5f, 0.0f, 1.0f);
    return a * b;
}

void Detection::prepare (double sampleRate, int frameLength, float windowNorm, const BinMaths& kernels, RunningSums* shared)
{
    maths = &kernels;
    norm = windowNorm;
    const int32_t numBins = frameLength / 2 + 1;
    bins = static_cast<std::size_t> (numBins);

    for (auto& levels : levelDb)
        levels.resize (bins);
    for (auto* v : { &power, &envelopeDb, &targetDb, &smoothedPower[0], &smoothedPower[1] })
        v->resize (bins);
    clear();
    binBandWeight.assign (bins, 1.0f);
    bandLowEdge = bandHighEdge = -1.0f; // no edge is ever negative: the first frame works the weights out
    sums = shared != nullptr ? shared : &ownSums;
    sums->prepare (bins);

    frequency = &frequencies.hold (binWindowsKey (sampleRate, frameLength, kernels), [&] {
        Frequencies f;

        // Frequency-only terms of the detection, worked out here rather than in every frame.
        f.octave.resize (bins);
        f.tiltDecades.resize (bins);
        for (std::size_t k = 0; k < bins; ++k)
        {
            const float hz = std::max (static_cast<float> (static_cast<double> (k) * sampleRate / frameLength), 1.0f);
            f.octave[k] = std::log2 (hz);
            f.tiltDecades[k] = std::log10 (hz / 1000.0f);
        }

        // Inclusive bin windows of the one-octave spectral envelope: half an octave either
        // side, at least four bins each way, cut at the ends of the spectrum.
        auto& w = f.envelope;
        w.lo.resize (bins);
        w.hi.resize (bins);
        w.scale.resize (bins);
        const double delta = sampleRate / frameLength;
        const int32_t last = numBins - 1;
        for (int32_t k = 0; k < numBins; ++k)
        {
            // Half an octave through the bin's frequency in Hz and back, not k * 0.7071...: the
            // two round apart at a few bins, and every output follows the windows bit for bit.
            const auto below = static_cast<int32_t> (std::floor (k * delta * 0.7071067811865476 / delta));
            const auto above = static_cast<int32_t> (std::ceil (k * delta * 1.4142135623730951 / delta));
            w.lo[static_cast<std::size_t> (k)] = std::clamp (std::min (k - 4, below), 0, last);
            w.hi[static_cast<std::size_t> (k)] = std::min (last, std::max (k + 4, above));
            w.scale[static_cast<std::size_t> (k)] = 1.0 / (w.hi[static_cast<std::size_t> (k)] - w.lo[static_cast<std::size_t> (k)] + 1);
        }
        maths->planWindows (w.lo.data(), w.hi.data(), bins, w.meanPlan);
        return f;
    });
}

void Detection::clear() noexcept
{
    for (auto& levels : levelDb)
        std::fill (levels.begin(), levels.end(), silenceDb);
    for (auto* v : { &power, &envelopeDb, &targetDb, &smoothedPower[0], &smoothedPower[1] })
        std::fill (v->begin(), v->end(), 0.0f);
    targetsWritten = {};
    levelsWritten = {};
}

void Detection::setBand (float lowEdge, float highEdge) noexcept
{
    if (lowEdge == bandLowEdge && highEdge == bandHighEdge)
        return;

    band = {};
    for (std::size_t k = 0; k < binBandWeight.size(); ++k)
    {
        binBandWeight[k] = bandWeight (frequency->octave[k], lowEdge, highEdge);
        if (binBandWeight[k] > 0.0f)
            band = { band.end == 0 ? k : band.first, k + 1 };
    }
    bandLowEdge = lowEdge;
    bandHighEdge = highEdge;
}

PowerSummary Detection::detect (int pass, const HeardSpectra& heard, float powerWeight, bool silent, float powerCoeff, const TargetShape& shape,
                                PassBins passBins) noexcept
{
    auto& smoothed = smoothedPower[static_cast<std::size_t> (pass)];
    float* levels = levelDb[static_cast<std::size_t> (pass)].data();
    // The targets run in whole registers of the loop over every bin, so each bin's arithmetic
    // is the same whatever the range.
    auto worked = passBins.targets;
    worked.first = worked.first / widestRegister * widestRegister;
    worked.end = endOnWholeRegisters (worked.end, bins);
    const auto levelBins = std::min (std::max (passBins.levels, worked.end), bins);

    // Levels left from more bins than these fall back to silence once; the rest are already.
    auto& written = levelsWritten[static_cast<std::size_t> (pass)];
    std::fill (levels + levelBins, levels + std::max (written, levelBins), silenceDb);
    written = levelBins;

    // Instant power of the pass's slots, scaled so a bin-centred full-scale sine reads 1.
    const float weight = powerWeight * norm * norm;
    if (silent)
        std::fill (power.begin(), power.end(), 0.0f);
    else if (heard.pair != nullptr)
        pairedPower (heard.pair, heard.halves, weight, power.data(), static_cast<int> (2 * (bins - 1)));
    else
        maths->power (heard.first, heard.second, weight, power.data(), bins);

    // Three-bin smoothing over frequency, 20 ms over time, and the level where it is read. A
    // NaN or infinite history (from non-finite input) is forgotten rather than kept for ever.
    const auto summary = maths->smoothPower (power.data(), smoothed.data(), levels, bins, levelBins, powerCoeff);

    // With every level at or below -100 dB the gate zeroes every target, whatever the envelope.
    if (summary.gateShut || worked.first >= worked.end)
    {
        std::fill (targetDb.begin(), targetDb.end(), 0.0f);
        targetsWritten = {};
        return summary;
    }

    // Targets left from wider bins than these are zeroed once; the rest are zero already.
    auto* t = targetDb.data();
    std::fill (t + std::min (targetsWritten.first, worked.first), t + worked.first, 0.0f);
    std::fill (t + worked.end, t + std::max (targetsWritten.end, worked.end), 0.0f);
    targetsWritten = worked;

    // Envelope: one-octave mean, peaks clipped to three times that mean, mean again, so a
    // resonance does not lift its own envelope. The second mean needs the first up to the
    // last worked bin's window, and no further.
    const auto clippedMeans = worked.end;
    const auto& envelope = frequency->envelope;
    const auto plainMeans = envelope.valuesFor (clippedMeans);
    envelope.means (*maths, smoothed.data(), nullptr, *sums, envelopeDb.data(), plainMeans);
    envelope.means (*maths, smoothed.data(), envelopeDb.data(), *sums, envelopeDb.data(), clippedMeans);

    const auto from = worked.first;
    auto shapeFrom = shape;
    if (shape.sensitivityDb != nullptr)
        shapeFrom.sensitivityDb += from;
    maths->targets (levels + from, envelopeDb.data() + from, frequency->tiltDecades.data() + from, binBandWeight.data() + from,
                    t + from, worked.end - from, shapeFrom);
    return summary;
}
} // namespace lumbrel
