// The per-bin kernels on Google Highway: compiled once per instruction set and chosen at
// run time for the machine's widest one. Each kernel is the loop of its scalar reference
// in BinMathsReference.cpp, a register of bins at a time.
#undef HWY_TARGET_INCLUDE
// The file named here is compiled again on each pass with a different HWY_NAMESPACE, so the same
// kernel names can live side by side in one binary.
#define HWY_TARGET_INCLUDE "dsp/BinMaths.cpp"
#include <hwy/foreach_target.h>   // re-includes this file once per target

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "dsp/BinMaths.h"

// Turns on the target's instruction set for the functions up to HWY_AFTER_NAMESPACE. Lambdas may
// not inherit it, hence the HWY_ATTR on each one.
HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Runs body (d, k) over bins [0, n): whole registers, then the rest one lane at a time.
template <class Body>
HWY_INLINE void forEachBin (std::size_t begin, std::size_t end, const Body& body)
{
    // The range is begin up to but not including end. With 8 lanes, 1 to 20 runs registers at 1
    // and 9, then bins 17, 18 and 19 singly, so nothing past the end is touched. The body must be
    // generic, as it is called with two tag types.
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t k = begin;
    for (; k + lanes <= end; k += lanes)
        body (d, k);
    const hn::CappedTag<float, 1> one;
    for (; k < end; ++k)
        body (one, k);
}

// Power to decibels. The added 1e-14 keeps the logarithm finite and puts zero power at -140 dB,
// the value of silenceDb.
template <class D>
HWY_INLINE hn::Vec<D> decibels (D d, hn::Vec<D> power)
{
    return hn::Mul (hn::Set (d, 10.0f), hn::Log10 (d, hn::Add (power, hn::Set (d, 1e-14f))));
}

// Smooths each bin across its neighbours, then over time, and writes the result both as power and
// in decibels. n must be at least 1, and smoothed must not be the power row itself, because a
// bin's left neighbour is read after that neighbour's result was stored.
PowerSummary SmoothPower (const float* power, float* smoothed, float* levelDb, std::size_t n, float coeff)
{
    bool gateShut = true, allZero = true;

    auto update = [&] (auto d, std::size_t k, auto below, auto above) HWY_ATTR
    {
        // Weights 1/4, 1/2, 1/4 sum to one, so a flat spectrum keeps its level: powers 4, 8, 4
        // give 6 in the middle.
        const auto q = hn::Add (hn::Add (hn::Mul (hn::Set (d, 0.5f), hn::LoadU (d, power + k)),
                                         hn::Mul (hn::Set (d, 0.25f), below)),
                                hn::Mul (hn::Set (d, 0.25f), above));
        const auto history = hn::LoadU (d, smoothed + k);
        // coeff is the share of history kept: 0.9 with history 1 and a new value of 2 gives 1.1. A
        // NaN or infinite history is replaced by the new value, as it would otherwise persist in
        // every later frame.
        const auto next = hn::IfThenElse (hn::IsFinite (history),
                                          hn::Add (hn::Mul (q, hn::Set (d, 1.0f - coeff)), hn::Mul (history, hn::Set (d, coeff))),
                                          q);
        hn::StoreU (next, d, smoothed + k);
        const auto level = decibels (d, next);
        hn::StoreU (level, d, levelDb + k);
        // -100 dB is where the gate in Targets reaches zero, so gateShut means that gate would
        // zero every target for these levels.
        gateShut = gateShut && hn::AllTrue (d, hn::Le (level, hn::Set (d, -100.0f)));
        allZero = allZero && hn::AllTrue (d, hn::Eq (next, hn::Zero (d)));
    };

    // The end bins stand in for their missing neighbours.
    const hn::CappedTag<float, 1> one;
    // With a single bin both neighbours are the bin itself, and its power passes unchanged.
    update (one, 0, hn::Set (one, power[0]), hn::Set (one, power[n > 1 ? 1 : 0]));
    if (n > 2)
        forEachBin (1, n - 1, [&] (auto d, std::size_t k) HWY_ATTR { update (d, k, hn::LoadU (d, power + k - 1), hn::LoadU (d, power + k + 1)); });
    if (n > 1)
        update (one, n - 1, hn::Set (one, power[n - 2]), hn::Set (one, power[n - 1]));

    return { gateShut, allZero };
}

// Turns the height of each level above its envelope into a reduction in decibels. The envelope
// arrives as power and is overwritten in decibels, so a second call on the same row would convert
// it twice.
void Targets (const float* levelDb, float* envelope, const float* tiltDecades, const float* bandWeight,
              float* target, std::size_t n, const TargetShape& shape)
{
    const float halfKnee = shape.knee * 0.5f;
    // Infinite for a zero knee, which then acts as a hard corner: the parabola is chosen only for
    // an excess below 0, and the mask on the reduction drops those bins.
    const float kneeScale = 1.0f / (2.0f * shape.knee);
    const float softScale = -0.8f / shape.depth;
    // Zero depth makes softScale a division by zero; this flag keeps it from being used.
    const bool anyDepth = shape.depth > 0.0f;

    forEachBin (0, n, [&] (auto d, std::size_t k) HWY_ATTR
    {
        const auto level = hn::LoadU (d, levelDb + k);
        const auto envelopeDb = decibels (d, hn::LoadU (d, envelope + k));
        hn::StoreU (envelopeDb, d, envelope + k);

        // A level of -30 over an envelope of -42 with threshold 6 and no tilt leaves an excess of
        // 6.
        const auto excess = hn::Add (hn::Sub (hn::Sub (level, envelopeDb), hn::Set (d, shape.threshold)),
                                     hn::Mul (hn::Set (d, shape.tilt), hn::LoadU (d, tiltDecades + k)));

        // Knee: nothing below -knee/2, a parabola across the knee, the excess itself above.
        const auto lifted = hn::Add (excess, hn::Set (d, halfKnee));
        // With knee 6, an excess of 0 gives 9 / 12 = 0.75, and an excess of 3 gives 36 / 12 = 3,
        // where the parabola meets the straight line.
        const auto kneed = hn::IfThenElse (hn::Lt (excess, hn::Set (d, halfKnee)),
                                           hn::Mul (hn::Mul (lifted, lifted), hn::Set (d, kneeScale)), excess);
        const auto positive = hn::Gt (kneed, hn::Set (d, 0.0f));   // false also below the knee
        auto reduction = hn::Zero (d);
        if (anyDepth && ! hn::AllFalse (d, positive))
        {
            // Hard follows the excess and stops at depth. Soft approaches depth without a corner:
            // an excess of 6 with depth 12 gives 12 * (1 - e^-0.4), about 3.96.
            const auto curved = shape.hard ? hn::Min (kneed, hn::Set (d, shape.depth))
                                           : hn::Mul (hn::Set (d, shape.depth),
                                                      hn::Sub (hn::Set (d, 1.0f), hn::Exp (d, hn::Mul (kneed, hn::Set (d, softScale)))));
            // The parabola rises again left of -knee/2, so the second test is needed: with knee 6,
            // an excess of -5 would otherwise yield 4 / 12 = 0.33.
            reduction = hn::IfThenElseZero (hn::And (positive, hn::Gt (excess, hn::Set (d, -halfKnee))), curved);
        }

        // Fades the reduction out on quiet bins: 0 at -100 dB, 0.5 at -90 and 1 from -80 up.
        const auto gate = hn::Min (hn::Max (hn::Mul (hn::Add (level, hn::Set (d, 100.0f)), hn::Set (d, 0.05f)), hn::Zero (d)),
                                   hn::Set (d, 1.0f));
        hn::StoreU (hn::Mul (hn::Mul (reduction, gate), hn::LoadU (d, bandWeight + k)), d, target + k);
    });
}

// Moves each stored reduction towards its target and optionally writes the matching linear gain.
// The result is true only if every new state is exactly zero.
bool SmoothReductions (const float* target, float* state, float* gain, std::size_t n, float attack, float release)
{
    // 10^(-r/20) as e^(-r ln 10 / 20).
    const float gainExponent = -0.05f * 2.302585092994046f;
    bool allZero = true;

    forEachBin (0, n, [&] (auto d, std::size_t k) HWY_ATTR
    {
        const auto t = hn::LoadU (d, target + k);
        const auto r = hn::LoadU (d, state + k);
        // A rising reduction uses attack, a falling or steady one release. Either is the share of
        // the old state kept, so larger is slower: 0.5 takes 0 towards 6 as far as 3.
        const auto alpha = hn::IfThenElse (hn::Lt (r, t), hn::Set (d, attack), hn::Set (d, release));
        const auto next = hn::IfThenElse (hn::IsFinite (r),
                                          hn::Add (hn::Mul (hn::Sub (hn::Set (d, 1.0f), alpha), t), hn::Mul (alpha, r)), t);
        hn::StoreU (next, d, state + k);
        // A null gain updates the state alone. A reduction of 6 dB gives a gain of about 0.501.
        if (gain != nullptr)
            hn::StoreU (hn::Exp (d, hn::Mul (next, hn::Set (d, gainExponent))), d, gain + k);
        allZero = allZero && hn::AllTrue (d, hn::Eq (next, hn::Zero (d)));
    });
    return allZero;
}
// Adds squared magnitudes to what power already holds, 25 for 3 + 4i, so several spectra can be
// summed and the caller must clear the row first.
void AddPower (const std::complex<float>* x, float* power, std::size_t n)
{
    const auto* parts = reinterpret_cast<const float*> (x);   // real and imaginary parts, interleaved
    forEachBin (0, n, [&] (auto d, std::size_t k) HWY_ATTR
    {
        hn::Vec<decltype (d)> re, im;
        hn::LoadInterleaved2 (d, parts + 2 * k, re, im);
        hn::StoreU (hn::Add (hn::LoadU (d, power + k), hn::Add (hn::Mul (re, re), hn::Mul (im, im))), d, power + k);
    });
}

// Entry k of row j becomes the maximum of the 2^j bins starting at k, taken from two neighbouring
// halves in the row below. Row 0 must hold the data beforehand, and levels counts it.
void BuildRangeMaximum (float* table, std::size_t n, int32_t levels)
{
    for (int32_t j = 1; j < levels; ++j)
    {
        const float* below = table + static_cast<std::size_t> (j - 1) * n;
        float* row = table + static_cast<std::size_t> (j) * n;
        const std::size_t span = std::size_t { 1 } << (j - 1);
        // Entries whose span would pass the end are not written: with n = 10, row 2 has entries 0
        // to 6. The test also keeps the unsigned subtraction from wrapping.
        if (n >= 2 * span)
            forEachBin (0, n - 2 * span + 1, [&] (auto d, std::size_t k) HWY_ATTR
            {
                hn::StoreU (hn::Max (hn::LoadU (d, below + k), hn::LoadU (d, below + k + span)), d, row + k);
            });
    }
}

// Covers each window lo..hi with two reads of 2^level bins, one starting at lo and one ending at
// hi. Overlap does no harm to a maximum: 3..8 is six wide, level 2, and reads 3..6 and 5..8. level
// must be the floor of log2 of the width, or bins are missed or read from outside the window.
void WindowMaximum (const float* table, std::size_t n, const int32_t* level, const int32_t* lo, const int32_t* hi, float* out)
{
    // Whole vectors only: Highway 1.0.3 gathers every lane of the register for a one-lane
    // vector, and its one-lane shift leaves the unused lanes' indices pointing outside the
    // table (a crash at 8192-point frames). The last few bins are read one by one.
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes)
    {
        const auto row = hn::LoadU (di, level + k);
        // Indices are 32-bit, so the level times n plus the bin must fit in an int32_t.
        const auto rowStart = hn::Mul (row, hn::Set (di, static_cast<int32_t> (n)));
        const auto first = hn::Add (rowStart, hn::LoadU (di, lo + k));
        const auto second = hn::Add (rowStart, hn::Sub (hn::Add (hn::LoadU (di, hi + k), hn::Set (di, 1)),
                                                         hn::Set (di, 1) << row));
        hn::StoreU (hn::Max (hn::GatherIndex (d, table, first), hn::GatherIndex (d, table, second)), d, out + k);
    }
    for (; k < n; ++k)
    {
        const float* row = table + static_cast<std::size_t> (level[k]) * n;
        const float first = row[lo[k]], second = row[hi[k] - (int32_t { 1 } << level[k]) + 1];
        out[k] = first > second ? first : second;
    }
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lumbrel
{
// Each export builds a table of one kernel's versions by target. HWY_ONCE limits this part to a
// single pass, so the tables are defined once.
HWY_EXPORT (SmoothPower);
HWY_EXPORT (Targets);
HWY_EXPORT (SmoothReductions);
HWY_EXPORT (AddPower);
HWY_EXPORT (BuildRangeMaximum);
HWY_EXPORT (WindowMaximum);

namespace
{
// Plain functions with fixed signatures, so their addresses can go in the BinMaths table; the
// version for the chosen target is looked up inside, at each call.
PowerSummary smoothPower (const float* power, float* smoothed, float* levelDb, std::size_t n, float coeff)
{
    return HWY_DYNAMIC_DISPATCH (SmoothPower) (power, smoothed, levelDb, n, coeff);
}

void targets (const float* levelDb, float* envelope, const float* tiltDecades, const float* bandWeight,
              float* target, std::size_t n, const TargetShape& shape)
{
    HWY_DYNAMIC_DISPATCH (Targets) (levelDb, envelope, tiltDecades, bandWeight, target, n, shape);
}

bool smoothReductions (const float* target, float* state, float* gain, std::size_t n, float attack, float release)
{
    return HWY_DYNAMIC_DISPATCH (SmoothReductions) (target, state, gain, n, attack, release);
}
void addPower (const std::complex<float>* x, float* power, std::size_t n)
{
    HWY_DYNAMIC_DISPATCH (AddPower) (x, power, n);
}

void buildRangeMaximum (float* table, std::size_t n, int32_t levels)
{
    HWY_DYNAMIC_DISPATCH (BuildRangeMaximum) (table, n, levels);
}

void windowMaximum (const float* table, std::size_t n, const int32_t* level, const int32_t* lo, const int32_t* hi, float* out)
{
    HWY_DYNAMIC_DISPATCH (WindowMaximum) (table, n, level, lo, hi, out);
}
} // namespace

const BinMaths& vectorBinMaths()
{
    // Settle the choice of instruction set here, in preparation, rather than on the first
    // call from the audio thread.
    static const bool chosen = [] { hwy::GetChosenTarget().Update (hwy::SupportedTargets()); return true; }();
    (void) chosen;
    // Filled by position, so the order must match the fields of BinMaths. The static lifetime
    // keeps the returned reference valid.
    static constexpr BinMaths maths { smoothPower, targets, smoothReductions, addPower, buildRangeMaximum, windowMaximum };
    return maths;
}
} // namespace lumbrel
#endif
