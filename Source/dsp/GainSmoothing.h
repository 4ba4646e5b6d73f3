#pragma once

#include "AlignedVector.h"
#include "BinWindows.h"
#include "RangeMaximum.h"
#include "dsp/simd/BinMaths.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** Turns the targets of a detection pass into the gain of each bin: spread over a width that
    sharpness sets, so a peak is cut over its own width with shoulders either side, smoothed
    over time with attack and release, and applied to the pass's spectra. Per pass it keeps
    the reductions the gains come from. */
class GainSmoothing
{
public:
    GainSmoothing() = default;
    GainSmoothing (const GainSmoothing&) = delete; // its sums may be its own, where a copy would point
    GainSmoothing& operator= (const GainSmoothing&) = delete;

    /** Sizes everything for frames of `frameLength` samples at `sampleRate`, builds the
        spread windows for `sharpness` and clears the reductions. The means work in `sums`
        and the maxima in `tables` (each sized here), which others may use between spreads, or
        in room of its own where null. Allocates. */
    void prepare (double sampleRate, int frameLength, float sharpness, const BinMaths& maths, RunningSums* sums = nullptr,
                  RangeMaximumSpace* tables = nullptr);

    /** Clears the reductions and the gains without allocating. */
    void clear() noexcept;

    /** Builds the spread windows again when sharpness has moved by 0.0001 or more; allocates
        only before the first preparation. */
    void setSharpness (float sharpness);

    /** The targets (dB of reduction per bin) spread over their windows; from `targetsEnd` on
        the targets are zero, and the spread works only as far as they reach. */
    void spread (const float* targetsDb, std::size_t targetsEnd) noexcept;
    /** No target anywhere: nothing to spread. */
    void spreadNothing() noexcept;

    /** The pass's reductions follow the spread targets, with the attack coefficient while
        they grow and the release coefficient otherwise; with `withGains` the gains follow
        them. Returns whether every reduction of the pass is zero. */
    bool smooth (int pass, float attackCoeff, float releaseCoeff, bool withGains) noexcept;

    /** Multiplies one or two spectra (either may be null) by the gains, with mix, delta,
        output and bypass folded in. */
    void apply (const GainMix& mix, std::complex<float>* first, std::complex<float>* second) noexcept;

    /** The sharpness the spread windows were built for. */
    float sharpness() const noexcept { return windowsSharpness; }
    const BinWindows& spreadWindows() const noexcept { return windows; }
    const std::vector<float>& spreadDb() const noexcept { return spreadTargetsDb; }
    /** The pass's reduction of each bin in dB. */
    const std::vector<float>& reductions (int pass) const noexcept { return reductionDb[static_cast<std::size_t> (pass)]; }
    /** The gain of each bin from the last pass smoothed with gains. */
    const std::vector<float>& binGains() const noexcept { return binGain; }
    const RunningSums& runningSums() const noexcept { return *sums; }

private:
    void buildSpreadWindows (float sharpness);
    void reachFrom (std::size_t targetsEnd) noexcept;

    const BinMaths* maths = nullptr;
    double rate = 48000.0;
    int32_t length = 2048;
    int32_t bins = 1025;

    float windowsSharpness = -1.0f;
    BinWindows windows;                          // means, and maxima from the table
    RangeMaximumSpace ownTable;                  // range-maximum rows of the targets ...
    RangeMaximumSpace* maximumTable = &ownTable; // ... or where they are built
    std::vector<float> maxima;                   // the largest target over each window
    RunningSums ownSums;
    RunningSums* sums = &ownSums;
    std::vector<float> spreadTargetsDb;

    // How far the spread of targets ending at `reachTargetsEnd` reaches: the maxima are zero
    // from maximaEnd on, the spread targets from meansEnd on, and the windows before
    // maximaEnd read the first rowsUsed entries of the table's rows.
    std::size_t reachTargetsEnd = 0, maximaEnd = 0, meansEnd = 0, rowsUsed = 0;

    std::array<std::size_t, 2> liveEnd {}; // each pass's reductions are zero from here on
    std::size_t gainsEnd = 0;              // binGain is one from here on

    std::array<std::vector<float>, 2> reductionDb;
    std::vector<float> binGain;
};
} // namespace lumbrel
