#include "GainSmoothing.h"
#include "RangeMaximum.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace lumbrel
{
void GainSmoothing::prepare (double sampleRate, int frameLength, float sharpness, const BinMaths& kernels, RunningSums* shared,
                             RangeMaximumSpace* tables)
{
    maths = &kernels;
    rate = sampleRate;
    length = frameLength;
    bins = frameLength / 2 + 1;
    const auto size = static_cast<std::size_t> (bins);

    for (auto* v : { &maxima, &spreadTargetsDb, &reductionDb[0], &reductionDb[1], &binGain })
        v->resize (size);
    clear();
    sums = shared != nullptr ? shared : &ownSums;
    sums->prepare (size);

    // Rows enough for the widest spread window at any sharpness: at sharpness 0 a window
    // reaches 0.3 octaves either side, and cut at the top of the spectrum it is widest where
    // its upper edge first meets it, about 0.34 of the bins wide (each edge rounded by half a
    // bin). The bound keeps a margin over that.
    const auto widest = std::min (bins, static_cast<int32_t> (std::ceil (0.35 * bins)) + 2);
    const auto rows = floorLog2 (widest) + 1;
    maximumTable = tables != nullptr ? tables : &ownTable;
    maximumTable->reserve (size * static_cast<std::size_t> (rows) + windowReadPadding);

    windowsSharpness = -1.0f;
    setSharpness (sharpness);
}

void GainSmoothing::clear() noexcept
{
    for (auto* v : { &maxima, &spreadTargetsDb, &reductionDb[0], &reductionDb[1] })
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (binGain.begin(), binGain.end(), 1.0f);
    reachTargetsEnd = maximaEnd = meansEnd = rowsUsed = 0;
    liveEnd = {};
    gainsEnd = 0;
}

void GainSmoothing::setSharpness (float sharpness)
{
    if (std::abs (sharpness - windowsSharpness) < 0.0001f && ! windows.lo.empty())
        return;
    buildSpreadWindows (sharpness);
}

void GainSmoothing::buildSpreadWindows (float s)
{
    const int32_t numBins = bins;
    auto& w = windows;
    windowsSharpness = s;
    w.lo.resize (static_cast<size_t> (numBins));
    w.hi.resize (static_cast<size_t> (numBins));
    w.scale.resize (static_cast<size_t> (numBins));
    w.level.resize (static_cast<size_t> (numBins));
    w.rows = 1;

    // Half width in octaves: 0.3 at sharpness 0, about 0.065 at 4, 0.0066 at 10.
    const double exponent = s < 0.0f ? -0.0 : (s > 10.0f ? -5.5 : static_cast<double> (s) * -0.55);
    const double halfWidth = std::pow (2.0, exponent) * 0.6 * 0.5;
    const double below = std::pow (2.0, -halfWidth);
    const double above = std::pow (2.0, halfWidth);
    const double delta = rate / length;

    for (int32_t k = 0; k < numBins; ++k)
    {
        // Through the bin's frequency in Hz and back, not k * below: the two round apart at a
        // few bins, and every output follows the windows bit for bit.
        const auto lo = std::lround (below * (k * delta) / delta);
        const auto hi = std::lround ((k * delta) * above / delta);
        w.lo[static_cast<size_t> (k)] = lo < 0 ? 0 : static_cast<int32_t> (std::min<long> ({ static_cast<long> (k), lo, static_cast<long> (numBins - 1) }));
        w.hi[static_cast<size_t> (k)] = static_cast<int32_t> (std::min<long> (numBins - 1, std::max<long> (k, hi)));

        const int32_t width = w.hi[static_cast<size_t> (k)] - w.lo[static_cast<size_t> (k)] + 1;
        w.scale[static_cast<size_t> (k)] = 1.0 / width;
        w.level[static_cast<size_t> (k)] = floorLog2 (width);
        w.rows = std::max (w.rows, w.level[static_cast<size_t> (k)] + 1);
    }
    assert (static_cast<std::size_t> (w.rows * numBins) <= maximumTable->size());
    maths->planWindows (w.lo.data(), w.hi.data(), w.lo.size(), w.meanPlan);
    maths->planMaximumWindows (w.level.data(), w.lo.data(), w.hi.data(), w.lo.size(), w.lo.size(), w.maximumPlan);
    w.rowStart.resize (static_cast<size_t> (floorLog2 (numBins) + 1));
    rowStarts (w.level.data(), w.lo.data(), w.level.size(), w.level.size(), w.rows, w.rowStart.data());

    // New windows reach elsewhere; the first spread works out how far, from everything.
    std::fill (maxima.begin(), maxima.end(), 0.0f);
    std::fill (spreadTargetsDb.begin(), spreadTargetsDb.end(), 0.0f);
    reachTargetsEnd = maximaEnd = meansEnd = rowsUsed = static_cast<size_t> (numBins);
}

void GainSmoothing::reachFrom (std::size_t targetsEnd) noexcept
{
    // A window starting at or past the last target's bin sees only zeros, and so does a mean
    // over maxima that are all zero. The windows move up with k, so each end is the first
    // window that starts past what came before.
    const auto& lo = windows.lo;
    auto firstStartingFrom = [&] (std::size_t from) {
        return static_cast<std::size_t> (std::lower_bound (lo.begin(), lo.end(), static_cast<int32_t> (from)) - lo.begin());
    };
    const auto newMaximaEnd = firstStartingFrom (targetsEnd);
    const auto newMeansEnd = firstStartingFrom (newMaximaEnd);

    // What the last reach worked out past the new one is zeroed once; it stays zero after.
    std::fill (maxima.begin() + static_cast<std::ptrdiff_t> (std::min (newMaximaEnd, maximaEnd)),
               maxima.begin() + static_cast<std::ptrdiff_t> (maximaEnd), 0.0f);
    std::fill (spreadTargetsDb.begin() + static_cast<std::ptrdiff_t> (std::min (newMeansEnd, meansEnd)),
               spreadTargetsDb.begin() + static_cast<std::ptrdiff_t> (meansEnd), 0.0f);

    reachTargetsEnd = targetsEnd;
    maximaEnd = newMaximaEnd;
    meansEnd = newMeansEnd;
    rowsUsed = maximaEnd > 0 ? static_cast<size_t> (windows.hi[maximaEnd - 1]) + 1 : 0;
}

void GainSmoothing::spread (const float* targets, std::size_t targetsEnd) noexcept
{
    const auto size = static_cast<size_t> (bins);
    if (targetsEnd != reachTargetsEnd)
        reachFrom (std::min (targetsEnd, size));

    // A maximum filter, then a mean over the same window: a peak keeps its full depth over
    // its own width and gets linear shoulders, instead of being averaged away.
    //
    // Row 0 of the range maximum is the targets floored at 0 (a NaN target counts as 0).
    float* table = maximumTable->data();
    const float noReduction = 0.0f;
    maths->keepLarger (targets, &noReduction, table, rowsUsed);
    windows.buildRows (*maths, table, size, rowsUsed);
    windows.maxima (*maths, table, size, maxima.data(), maximaEnd);

    windows.means (*maths, maxima.data(), nullptr, *sums, spreadTargetsDb.data(), meansEnd);
}

void GainSmoothing::spreadNothing() noexcept
{
    std::fill (spreadTargetsDb.begin(), spreadTargetsDb.end(), 0.0f);
}

bool GainSmoothing::smooth (int pass, float attackCoeff, float releaseCoeff, bool withGains) noexcept
{
    // As with the detector power, a non-finite history restarts from the target.
    //
    // Past the spread's reach the targets are zero, so the reductions there only fall, and
    // once they are all zero they stay zero, with gains of exactly one: they are skipped. The
    // stretches run in whole registers of the loop over every bin, for the same arithmetic.
    const auto size = static_cast<size_t> (bins);
    auto& state = reductionDb[static_cast<size_t> (pass)];
    auto& live = liveEnd[static_cast<size_t> (pass)];
    const auto reach = endOnWholeRegisters (meansEnd, size);
    const auto work = std::max (reach, live);
    float* gains = withGains ? binGain.data() : nullptr;

    bool allZero = maths->smoothReductions (spreadTargetsDb.data(), state.data(), gains, reach, attackCoeff, releaseCoeff);
    if (work > reach)
    {
        const bool fallenToZero = maths->smoothReductions (spreadTargetsDb.data() + reach, state.data() + reach,
                                                           gains != nullptr ? gains + reach : nullptr, work - reach,
                                                           attackCoeff, releaseCoeff);
        allZero = allZero && fallenToZero;
        live = fallenToZero ? reach : work;
    }
    else
    {
        live = reach;
    }

    // Gains another pass left past these bins go back to one, where this pass's are.
    if (withGains)
    {
        std::fill (binGain.begin() + static_cast<std::ptrdiff_t> (std::min (work, gainsEnd)),
                   binGain.begin() + static_cast<std::ptrdiff_t> (gainsEnd), 1.0f);
        gainsEnd = work;
    }
    return allZero;
}

void GainSmoothing::apply (const GainMix& mix, std::complex<float>* first, std::complex<float>* second) noexcept
{
    if (first == nullptr)
        std::swap (first, second);
    if (first == nullptr)
        return;

    // Past gainsEnd every gain is exactly one, and often its factor is too.
    const auto cut = mix.leavesUncutBinsAlone() ? gainsEnd : static_cast<size_t> (bins);
    maths->applyGains (binGain.data(), mix, first, second, cut);
}
} // namespace lumbrel
