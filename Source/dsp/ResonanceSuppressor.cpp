#include "ResonanceSuppressor.h"
#include "RangeMaximum.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
int frameLengthFor (double sampleRate)
{
    if (sampleRate <= 50000.0)
        return 2048;
    return sampleRate <= 100000.0 ? 4096 : 8192;
}

void ResonanceSuppressor::computeGainSmoothing()
{
    const float s = settings.sharpness;
    const int32_t numBins = stft.binCount();
    auto& w = spread;
    if (std::abs (s - cachedSharpness) < 0.0001f && ! w.lo.empty())
        return;

    cachedSharpness = s;
    w.lo.resize (static_cast<size_t> (numBins));
    w.hi.resize (static_cast<size_t> (numBins));
    w.scale.resize (static_cast<size_t> (numBins));
    w.level.resize (static_cast<size_t> (numBins));
    w.rows = 1;

    // Half width in octaves: 0.3 at sharpness 0, about 0.065 at 4, 0.0066 at 10.
    const double exponent = s < 0.0f ? -0.0 : (s > 10.0f ? -5.5 : s * -0.55);
    const double halfWidth = std::pow (2.0, exponent) * 0.6 * 0.5;
    const double below = std::pow (2.0, -halfWidth);
    const double above = std::pow (2.0, halfWidth);
    const double delta = sampleRate / stft.frameLength();

    for (int32_t k = 0; k < numBins; ++k)
    {
        const auto lo = std::lround (below * (k * delta) / delta);
        const auto hi = std::lround ((k * delta) * above / delta);
        w.lo[static_cast<size_t> (k)] = lo < 0 ? 0 : static_cast<int32_t> (std::min<long> ({ static_cast<long> (k), lo, static_cast<long> (numBins - 1) }));
        w.hi[static_cast<size_t> (k)] = static_cast<int32_t> (std::min<long> (numBins - 1, std::max<long> (k, hi)));

        const int32_t width = w.hi[static_cast<size_t> (k)] - w.lo[static_cast<size_t> (k)] + 1;
        w.scale[static_cast<size_t> (k)] = 1.0 / width;
        w.level[static_cast<size_t> (k)] = floorLog2 (width);
        w.rows = std::max (w.rows, w.level[static_cast<size_t> (k)] + 1);
    }
    maths->planWindows (w.lo.data(), w.hi.data(), w.lo.size(), w.meanPlan);
    maths->planMaximumWindows (w.level.data(), w.lo.data(), w.hi.data(), w.lo.size(), w.lo.size(), w.maximumPlan);
    w.rowStart.resize (static_cast<size_t> (floorLog2 (numBins) + 1));
    rowStarts (w.level.data(), w.lo.data(), w.level.size(), w.level.size(), w.rows, w.rowStart.data());
}

void prepare (ResonanceSuppressor& e, double sampleRate)
{
    e.sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0; // NaN fails the test too

    const int n = frameLengthFor (e.sampleRate);
    const bool reference = e.options.referenceArithmetic;
    e.stft.prepare (n, reference ? Fft::Kind::radix2 : Fft::Kind::fftw);
    e.maths = reference ? &referenceBinMaths() : &vectorBinMaths();

    const auto bins = static_cast<size_t> (e.stft.binCount());
    e.gainRamp.assign (static_cast<size_t> (e.stft.hopLength()), 0.0f);
    e.passAtRest = { true, true };

    e.detection.prepare (e.sampleRate, n, e.stft.windowNorm(), *e.maths);

    for (auto* v : { &e.scratch, &e.spreadDb, &e.reductionState[0], &e.reductionState[1] })
        v->assign (bins, 0.0f);
    e.binGain.assign (bins, 1.0f);
    e.sums.prepare (bins);

    e.display.prepare (e.sampleRate, n, *e.maths);

    // Rows enough for the widest spread window at any sharpness.
    const auto rows = floorLog2 (e.stft.binCount()) + 1;
    e.maxTable.assign (bins * static_cast<size_t> (rows) + windowReadPadding, 0.0f);

    e.cachedSharpness = -1.0f;
    e.computeGainSmoothing();

    e.wet = e.settings.bypass ? 0.0f : 1.0f;
    e.inputGain = e.settings.bypass ? 1.0f : std::pow (10.0f, e.settings.inputDb / 20.0f);

    e.snapshot.clear();
}
} // namespace lumbrel
