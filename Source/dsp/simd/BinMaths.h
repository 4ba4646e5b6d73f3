#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** Values past the end that a buffer read through windows (the running sums of windowMeans,
    the range-maximum table of windowMaximum) must have readable: a register of windows is
    fetched whole, and its last lanes may be unused. */
inline constexpr std::size_t windowReadPadding = 32;

/** Floats in the widest register of any instruction set the kernels run on. A stretch of bins
    that starts and ends on a multiple of it (or at the end) runs in the same registers as the
    whole spectrum, so each bin comes out bit for bit the same. */
inline constexpr std::size_t widestRegister = 16;

/** The end of a stretch of n bins moved up to a multiple of widestRegister, or to n. */
inline constexpr std::size_t endOnWholeRegisters (std::size_t end, std::size_t n) noexcept
{
    const auto whole = (end + widestRegister - 1) / widestRegister * widestRegister;
    return whole < n ? whole : n;
}

/** Fixed windows planned for reading a register of them at a time (planWindows,
    planMaximumWindows): each window reads two entries, the running sums at lo and hi + 1 for
    a mean, its row of the table at lo and hi + 1 - 2^level for a maximum. Per window, the
    offsets of those entries from the first window's in its register; per register, whether
    they lie near enough to be read whole. Sized once, so planning again allocates nothing. */
struct WindowPlan
{
    std::vector<int32_t> firstOffset, secondOffset;
    std::vector<uint8_t> near;
    std::size_t lanes = 0; // values per register the plan was made for; 0 for none

    // The offsets of the near registers as lanes of a register of floats, ready to pick from
    // the two registers read at the first window's: two lanes per window for the means, whose
    // sums are doubles, one for the maxima. A byte each, since every one of them lies within
    // two registers: the loops read a quarter of what offsets as wide as the values would take.
    std::vector<uint8_t> firstLanes, secondLanes;
    bool firstInOneRegister = false; // every register's first sums lie in the register at its first window's
    bool allNear = false;            // every whole register of windows is near

    // For the maxima: where in the table each near register of windows begins its two reads.
    std::vector<int32_t> firstStart, secondStart;
};

/** What a pass's level scan found. */
struct PowerSummary
{
    bool gateShut; // every level worked out at or below -100 dB: the level gate zeroes every target
    bool allZero;  // every smoothed power is exactly zero
};

/** Shape of the reduction curve for one frame. */
struct TargetShape
{
    float threshold;            // dB of excess before reduction starts
    float knee;                 // dB
    float depth;                // dB, 0..24
    float tilt;                 // dB per decade around 1 kHz
    const float* sensitivityDb; // dB per bin added to the excess, or null for none
    bool hard;
};

/** How a bin's gain g becomes the factor its spectrum is multiplied by: through the mix, or
    with delta what the gain takes away, crossfaded with the dry signal for bypass (wet 0 gives
    exactly 1), and the output level. */
struct GainMix
{
    float wet;        // 0 bypassed .. 1 processing
    float mix;        // 0..1
    float outputGain; // linear
    bool delta;

    float factor (float g) const noexcept
    {
        const float dry = 1.0f - wet;
        const float level = dry + wet * outputGain;
        return delta ? (dry + wet * mix * (1.0f - g)) * level : (dry + wet * (1.0f - mix * (1.0f - g))) * level;
    }

    /** The factor as the kernels work it out, base + slope g in one multiply-add, the mix
        folded into two constants. */
    float base() const noexcept { return factor (0.0f); }
    float slope() const noexcept { return factor (1.0f) - base(); }

    /** Whether a bin with a gain of exactly one comes out untouched, worked out either way:
        processing at unity output with no delta, or bypassed. */
    bool leavesUncutBinsAlone() const noexcept { return factor (1.0f) == 1.0f && std::fma (1.0f, slope(), base()) == 1.0f; }
};

/** The per-bin arithmetic of a detection pass that costs logarithms, exponentials and
    wide maxima, as whole-spectrum kernels. The vectorised set runs on the widest instructions the machine
    has; the reference set is plain scalar code with the standard library's functions, the
    yardstick the vectorised one is held to. */
struct BinMaths
{
    /** smoothed[k] = q (1 - c) + smoothed[k] c, q = [1/4 1/2 1/4] over power (the end bins
        repeat themselves), restarting from q when the history is not finite; for the first
        `levels` bins, levelDb[k] = 10 log10 (smoothed[k] + 1e-14), the rest left alone, and
        the gate is shut when each of those levels is at or below -100 dB. */
    PowerSummary (*smoothPower) (const float* power, float* smoothed, float* levelDb, std::size_t n, std::size_t levels,
                                 float coeff);

    /** Replaces envelope[k] (a mean power) by its level in dB and writes
        target[k] = depth (knee (excess)) * gate (levelDb[k]) * bandWeight[k], with
        excess = levelDb - envelope - threshold + tilt * tiltDecades[k] (+ sensitivityDb[k]). */
    void (*targets) (const float* levelDb, float* envelope, const float* tiltDecades, const float* bandWeight,
                     float* target, std::size_t n, const TargetShape& shape);

    /** state[k] follows target[k] with the attack coefficient while the reduction grows and the
        release coefficient otherwise, restarting from the target when not finite;
        gain[k] = 10^(-state[k] / 20) unless gain is null. Returns whether every state is zero. */
    bool (*smoothReductions) (const float* target, float* state, float* gain, std::size_t n, float attack, float release);

    /** power[k] = (|a[k]|^2 + |b[k]|^2) * weight, the squared magnitudes of one or two spectra;
        b may be null. */
    void (*power) (const std::complex<float>* a, const std::complex<float>* b, float weight, float* power, std::size_t n);

    /** Multiplies bin k of one or two spectra (b may be null) by the factor of gain[k]. */
    void (*applyGains) (const float* gain, const GainMix& mix, std::complex<float>* a, std::complex<float>* b, std::size_t n);

    /** largest[k] = values[k] where that is larger; a NaN value leaves largest[k] standing.
        With floor not null, largest[k] starts from *floor rather than from what it holds. */
    void (*keepLarger) (const float* values, const float* floor, float* largest, std::size_t n);

    /** Rows 1 to levels - 1 of a range-maximum table (RangeMaximum.h), rows n apart, from the
        first `used` entries of its row 0: each row j from rowStart[j] on (whole rows when
        rowStart is null), as far as those entries reach. */
    void (*buildRangeMaximum) (float* table, std::size_t n, std::size_t used, int32_t levels, const int32_t* rowStart);

    /** out[k] for k < n = the largest of row 0 of the table over lo[k]..hi[k], read from row
        level[k]; rows are rowLength apart. The table's last row is followed by
        windowReadPadding readable values. */
    void (*windowMaximum) (const float* table, std::size_t rowLength, std::size_t n, const int32_t* level,
                           const int32_t* lo, const int32_t* hi, const WindowPlan* plan, float* out);

    /** Plans the windows of windowMaximum (may be null there). */
    void (*planMaximumWindows) (const int32_t* level, const int32_t* lo, const int32_t* hi, std::size_t n,
                                std::size_t rowLength, WindowPlan& plan);

    /** out[k] for k < n = the mean of the values over lo[k]..hi[k], scale[k] being
        1 / (hi[k] - lo[k] + 1), from running sums in double over the first `values` of them
        (prefix, values + 1 + windowReadPadding sums) so that the difference of two large sums
        stays accurate; every window lies within those values. The values are source[k], or
        min (source[k], 3 ceiling[k]) when ceiling is not null; out may be ceiling. A plan of
        these windows (may be null) saves working out how to read them. */
    void (*windowMeans) (const float* source, const float* ceiling, const int32_t* lo, const int32_t* hi,
                         const double* scale, const WindowPlan* plan, double* prefix, float* out, std::size_t n,
                         std::size_t values);

    /** Plans the windows lo[k]..hi[k] over n bins for windowMeans. */
    void (*planWindows) (const int32_t* lo, const int32_t* hi, std::size_t n, WindowPlan& plan);
};

const BinMaths& vectorBinMaths();
const BinMaths& referenceBinMaths();

/** The instruction set the vector kernels dispatch to, as Highway names it ("AVX2"). */
const char* vectorTargetName();

/** The scalar curves the kernels apply per bin. */
float kneeCurve (float excessDb, float kneeDb) noexcept;
float depthCurve (float kneeOutputDb, float depthDb, bool hard) noexcept;
float levelGate (float levelDb) noexcept;
} // namespace lumbrel
