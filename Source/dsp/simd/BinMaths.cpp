// The per-bin kernels on Google Highway: compiled once per instruction set and chosen at
// run time for the machine's widest one. Each kernel is the loop of its scalar reference
// in BinMathsReference.cpp, a register of bins at a time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/simd/BinMaths.cpp"
#include <hwy/foreach_target.h> // re-includes this file once per target

#include <hwy/highway.h>

#include "dsp/simd/BinMaths.h"
#include "dsp/simd/EachRegister-inl.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Lane indices of a lookup within one register, from offsets that may reach into the next.
// Masked on every target: Highway's lookups take only indices within the register (its
// debug builds stop on any other), whatever bits the instruction itself reads.
template <class V>
HWY_INLINE V withinRegister (V offset, V lanesMinusOne)
{
    return hn::And (offset, lanesMinusOne);
}

// Windows that move up steadily with k: the entries one register of windows reads,
// table[index[k + i] + shift], mostly lie within two registers from the first lane's. Two
// loads and a lane shuffle fetch them, where a gather or lane-by-lane loads cost more.
template <class D>
struct NearReads
{
    using T = hn::TFromD<D>;
    const D d;
    const hn::RebindToSigned<D> di; // lane indices as wide as the values
    const T* table;
    std::size_t size; // entries in the table, before windowReadPadding more

    HWY_INLINE auto indices (const int32_t* index, std::size_t k) const
    {
        if constexpr (sizeof (T) == sizeof (int32_t))
            return hn::LoadU (di, index + k);
        else
            return hn::PromoteTo (di, hn::LoadU (hn::Rebind<int32_t, D>(), index + k));
    }

    /** Whether the register's entries lie within two registers from the first lane's, inside
        the table and its padding. */
    HWY_INLINE bool fit (const int32_t* index, std::size_t k, int32_t shift) const
    {
        using I = hn::TFromD<decltype (di)>;
        const auto lanes = static_cast<I> (hn::Lanes (d));
        const int64_t first = int64_t { index[k] } + shift;
        const auto offset = hn::Sub (indices (index, k), hn::Set (di, static_cast<I> (index[k])));
        return first >= 0 && first + 2 * lanes <= static_cast<int64_t> (size + windowReadPadding)
               && hn::AllTrue (di, hn::And (hn::Lt (hn::Set (di, I { -1 }), offset), hn::Lt (offset, hn::Set (di, 2 * lanes))));
    }

    HWY_INLINE hn::Vec<D> read (const int32_t* index, std::size_t k, int32_t shift) const
    {
        using I = hn::TFromD<decltype (di)>;
        return read (index[k] + shift, hn::Sub (indices (index, k), hn::Set (di, static_cast<I> (index[k]))));
    }

    /** The entries at first + offset[i], each offset within two registers. */
    template <class Offsets>
    HWY_INLINE hn::Vec<D> read (int32_t first, Offsets offset) const
    {
        using I = hn::TFromD<decltype (di)>;
        const auto lane = hn::IndicesFromVec (d, withinRegister (offset, hn::Set (di, static_cast<I> (hn::Lanes (d) - 1))));
        const auto nearer = hn::TableLookupLanes (hn::LoadU (d, table + first), lane);
        const auto further = hn::TableLookupLanes (hn::LoadU (d, table + first + hn::Lanes (d)), lane);
        return hn::IfThenElse (hn::RebindMask (d, hn::Lt (offset, hn::Set (di, static_cast<I> (hn::Lanes (d))))),
                               nearer, further);
    }
};

// 10 log10 (power + 1e-14) without a division: power = 2^e m with m in [sqrt 1/2, sqrt 2),
// and 10 log10 (m) = f q(f), f = m - 1, with q of degree 7 fitted to within 2e-7 dB. Infinity
// and NaN come back as themselves.
template <class D>
HWY_INLINE hn::Vec<D> decibels (D d, hn::Vec<D> power)
{
    const hn::RebindToSigned<D> di;
    const auto x = hn::Add (power, hn::Set (d, 1e-14f));
    const auto fromHalfRoot = hn::Sub (hn::BitCast (di, x), hn::Set (di, 0x3F3504F3)); // sqrt 1/2's bits
    const auto e = hn::ConvertTo (d, hn::ShiftRight<23> (fromHalfRoot));
    const auto m = hn::BitCast (d, hn::Add (hn::And (fromHalfRoot, hn::Set (di, 0x7FFFFF)), hn::Set (di, 0x3F3504F3)));
    const auto f = hn::Sub (m, hn::Set (d, 1.0f));

    auto q = hn::Set (d, -0.43054533223201036f);
    for (const float c : { 0.7095748304914202f, -0.7540720461709977f, 0.8636101995992725f, -1.0839026455574088f,
                           1.4477505416919962f, -2.1715026755925897f, 4.342944156576683f })
        q = hn::MulAdd (q, f, hn::Set (d, c));
    const auto db = hn::MulAdd (f, q, hn::Mul (e, hn::Set (d, 3.0102999566398120f))); // 10 log10 2 per octave
    return hn::IfThenElse (hn::IsFinite (x), db, x);
}

// 2^t for t <= 0, held at 2^-126 below: t = n + f with f in [0, 1), 2^f a polynomial of
// degree 6 fitted to within 2e-9, and n added to the exponent bits. 2^0 is exactly 1.
template <class D>
HWY_INLINE hn::Vec<D> powerOfTwo (D d, hn::Vec<D> t)
{
    const hn::RebindToSigned<D> di;
    t = hn::Min (hn::Max (t, hn::Set (d, -126.0f)), hn::Zero (d));
    const auto whole = hn::Floor (t);
    const auto f = hn::Sub (t, whole);
    auto p = hn::Set (d, 0.00021689731392748906f);
    for (const float c : { 0.0012443340834585352f, 0.009678443915496507f, 0.055483539239721755f, 0.24022979250774826f,
                           0.6931469873307471f, 1.0f })
        p = hn::MulAdd (p, f, hn::Set (d, c));
    // n's bits by adding 1.5 * 2^23: its low mantissa bits then hold n, and the shift leaves
    // just n << 23. One add, where a converting instruction is checked for overflow.
    const auto shifted = hn::ShiftLeft<23> (hn::BitCast (di, hn::Add (whole, hn::Set (d, 12582912.0f))));
    return hn::BitCast (d, hn::Add (hn::BitCast (di, p), shifted));
}

PowerSummary SmoothPower (const float* power, float* smoothed, float* levelDb, std::size_t n, std::size_t levels,
                          float coeff)
{
    // Two loops, the smoothing and then the levels, each with a short chain of dependent
    // steps, so the processor keeps more registers of bins in flight.
    bool allZero = true;
    auto smooth = [&] (auto d, std::size_t k, auto below, auto above) HWY_ATTR {
        const auto q = hn::Add (hn::Add (hn::Mul (hn::Set (d, 0.5f), hn::LoadU (d, power + k)),
                                         hn::Mul (hn::Set (d, 0.25f), below)),
                                hn::Mul (hn::Set (d, 0.25f), above));
        const auto history = hn::LoadU (d, smoothed + k);
        const auto next = hn::IfThenElse (hn::IsFinite (history),
                                          hn::Add (hn::Mul (q, hn::Set (d, 1.0f - coeff)), hn::Mul (history, hn::Set (d, coeff))),
                                          q);
        hn::StoreU (next, d, smoothed + k);
        allZero = allZero && hn::AllTrue (d, hn::Eq (next, hn::Zero (d)));
    };

    // The end bins stand in for their missing neighbours.
    const hn::CappedTag<float, 1> one;
    smooth (one, 0, hn::Set (one, power[0]), hn::Set (one, power[n > 1 ? 1 : 0]));
    if (n > 2)
        forEachRegister (1, n - 1, [&] (auto d, std::size_t k) HWY_ATTR {
            smooth (d, k, hn::LoadU (d, power + k - 1), hn::LoadU (d, power + k + 1));
        });
    if (n > 1)
        smooth (one, n - 1, hn::Set (one, power[n - 2]), hn::Set (one, power[n - 1]));

    // The levels run in the registers of a loop over every bin, the one where they end whole
    // and stored under a mask: a bin's level never depends on how many were asked for.
    bool gateShut = true;
    auto level = [&] (auto d, std::size_t k) HWY_ATTR {
        const auto db = decibels (d, hn::LoadU (d, smoothed + k));
        hn::StoreU (db, d, levelDb + k);
        gateShut = gateShut && hn::AllTrue (d, hn::Le (db, hn::Set (d, -100.0f)));
    };
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    levels = std::min (levels, n);
    std::size_t k = 0;
    for (; k + lanes <= levels; k += lanes)
        level (d, k);
    if (k < levels && k + lanes <= n)
    {
        const auto wanted = hn::FirstN (d, levels - k);
        const auto db = decibels (d, hn::LoadU (d, smoothed + k));
        hn::BlendedStore (db, wanted, d, levelDb + k);
        gateShut = gateShut && hn::AllTrue (d, hn::Or (hn::Le (db, hn::Set (d, -100.0f)), hn::Not (wanted)));
    }
    else
    {
        for (; k < levels; ++k)
            level (one, k);
    }

    return { gateShut, allZero };
}

void Targets (const float* levelDb, float* envelope, const float* tiltDecades, const float* bandWeight,
              float* target, std::size_t n, const TargetShape& shape)
{
    const float halfKnee = shape.knee * 0.5f;
    const float kneeScale = 1.0f / (2.0f * shape.knee);
    const float softScale = -0.8f / shape.depth * 1.4426950408889634f; // e^x as 2^(x log2 e)
    const bool anyDepth = shape.depth > 0.0f;

    // The shape's fields as values of the loop's own: read through the reference, each store
    // to the envelope might have changed them, and every register would read them again.
    const float threshold = shape.threshold, tilt = shape.tilt, depth = shape.depth;
    const float* sensitivityDb = shape.sensitivityDb;
    const bool hard = shape.hard;

    // Two loops, each with its own short chain of dependent steps, so the processor keeps
    // more registers of bins in flight: the excess through the knee, then the depth curve.
    // Between them the target holds the kneed excess where it can cut, zero elsewhere.
    forEachRegister (0, n, [=] (auto d, std::size_t k) HWY_ATTR {
        const auto level = hn::LoadU (d, levelDb + k);
        const auto envelopeDb = decibels (d, hn::LoadU (d, envelope + k));
        hn::StoreU (envelopeDb, d, envelope + k);

        auto excess = hn::Add (hn::Sub (hn::Sub (level, envelopeDb), hn::Set (d, threshold)),
                               hn::Mul (hn::Set (d, tilt), hn::LoadU (d, tiltDecades + k)));
        if (sensitivityDb != nullptr)
            excess = hn::Add (excess, hn::LoadU (d, sensitivityDb + k));

        // Knee: nothing below -knee/2, a parabola across the knee, the excess itself above.
        const auto lifted = hn::Add (excess, hn::Set (d, halfKnee));
        const auto kneed = hn::IfThenElse (hn::Lt (excess, hn::Set (d, halfKnee)),
                                           hn::Mul (hn::Mul (lifted, lifted), hn::Set (d, kneeScale)), excess);
        const auto cuts = hn::And (hn::Gt (kneed, hn::Set (d, 0.0f)), hn::Gt (excess, hn::Set (d, -halfKnee)));
        hn::StoreU (hn::IfThenElseZero (cuts, kneed), d, target + k);
    });

    forEachRegister (0, n, [=] (auto d, std::size_t k) HWY_ATTR {
        const auto kneed = hn::LoadU (d, target + k);
        const auto positive = hn::Gt (kneed, hn::Set (d, 0.0f));
        auto reduction = hn::Zero (d);
        if (anyDepth && ! hn::AllFalse (d, positive))
        {
            const auto curved = hard ? hn::Min (kneed, hn::Set (d, depth))
                                     : hn::Mul (hn::Set (d, depth),
                                                hn::Sub (hn::Set (d, 1.0f), powerOfTwo (d, hn::Mul (kneed, hn::Set (d, softScale)))));
            reduction = hn::IfThenElseZero (positive, curved);
        }

        const auto level = hn::LoadU (d, levelDb + k);
        const auto gate = hn::Min (hn::Max (hn::Mul (hn::Add (level, hn::Set (d, 100.0f)), hn::Set (d, 0.05f)), hn::Zero (d)),
                                   hn::Set (d, 1.0f));
        hn::StoreU (hn::Mul (hn::Mul (reduction, gate), hn::LoadU (d, bandWeight + k)), d, target + k);
    });
}

bool SmoothReductions (const float* target, float* state, float* gain, std::size_t n, float attack, float release)
{
    // 10^(-r/20) as 2^(-r log2 10 / 20).
    const float gainExponent = -0.05f * 3.3219280948873623f;
    bool allZero = true;

    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        const auto t = hn::LoadU (d, target + k);
        const auto r = hn::LoadU (d, state + k);
        const auto alpha = hn::IfThenElse (hn::Lt (r, t), hn::Set (d, attack), hn::Set (d, release));
        const auto next = hn::IfThenElse (hn::IsFinite (r),
                                          hn::Add (hn::Mul (hn::Sub (hn::Set (d, 1.0f), alpha), t), hn::Mul (alpha, r)), t);
        hn::StoreU (next, d, state + k);
        allZero = allZero && hn::AllTrue (d, hn::Eq (next, hn::Zero (d)));
    });

    // The gains in a loop of their own, whose short chain keeps more registers in flight.
    if (gain != nullptr)
        forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
            hn::StoreU (powerOfTwo (d, hn::Mul (hn::LoadU (d, state + k), hn::Set (d, gainExponent))), d, gain + k);
        });
    return allZero;
}
void Power (const std::complex<float>* a, const std::complex<float>* b, float weight, float* power, std::size_t n)
{
    // Real and imaginary parts, interleaved.
    const auto* x = reinterpret_cast<const float*> (a);
    const auto* y = reinterpret_cast<const float*> (b);
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        hn::Vec<decltype (d)> re, im;
        hn::LoadInterleaved2 (d, x + 2 * k, re, im);
        auto sum = hn::Add (hn::Mul (re, re), hn::Mul (im, im));
        if (y != nullptr)
        {
            hn::LoadInterleaved2 (d, y + 2 * k, re, im);
            sum = hn::Add (sum, hn::Add (hn::Mul (re, re), hn::Mul (im, im)));
        }
        hn::StoreU (hn::Mul (sum, hn::Set (d, weight)), d, power + k);
    });
}

void ApplyGains (const float* gain, const GainMix& mix, std::complex<float>* a, std::complex<float>* b, std::size_t n)
{
    const float base = mix.base(), slope = mix.slope();
    auto* x = reinterpret_cast<float*> (a);
    auto* y = reinterpret_cast<float*> (b);
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        const auto f = hn::MulAdd (hn::LoadU (d, gain + k), hn::Set (d, slope), hn::Set (d, base));
        if constexpr (hn::MaxLanes (decltype (d) {}) > 1)
        {
            // Each factor twice over, for a bin's re and im as they lie: two lane permutes
            // instead of taking both spectra apart and putting them together again.
            const hn::RebindToSigned<decltype (d)> di;
            const auto lanes = static_cast<int32_t> (hn::Lanes (d));
            const auto lower = hn::TableLookupLanes (f, hn::IndicesFromVec (d, hn::ShiftRight<1> (hn::Iota (di, 0))));
            const auto upper = hn::TableLookupLanes (f, hn::IndicesFromVec (d, hn::ShiftRight<1> (hn::Iota (di, lanes))));
            for (auto* spectrum : { x, y })
            {
                if (spectrum == nullptr)
                    continue;
                float* at = spectrum + 2 * k;
                hn::StoreU (hn::Mul (hn::LoadU (d, at), lower), d, at);
                hn::StoreU (hn::Mul (hn::LoadU (d, at + lanes), upper), d, at + lanes);
            }
        }
        else
        {
            hn::Vec<decltype (d)> re, im;
            hn::LoadInterleaved2 (d, x + 2 * k, re, im);
            hn::StoreInterleaved2 (hn::Mul (re, f), hn::Mul (im, f), d, x + 2 * k);
            if (y != nullptr)
            {
                hn::LoadInterleaved2 (d, y + 2 * k, re, im);
                hn::StoreInterleaved2 (hn::Mul (re, f), hn::Mul (im, f), d, y + 2 * k);
            }
        }
    });
}

void KeepLarger (const float* values, const float* floor, float* largest, std::size_t n)
{
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        const auto v = hn::LoadU (d, values + k);
        const auto l = floor != nullptr ? hn::Set (d, *floor) : hn::LoadU (d, largest + k);
        hn::StoreU (hn::IfThenElse (hn::Lt (l, v), v, l), d, largest + k);
    });
}

void BuildRangeMaximum (float* table, std::size_t n, std::size_t used, int32_t levels, const int32_t* rowStart)
{
    for (int32_t j = 1; j < levels; ++j)
    {
        const float* below = table + static_cast<std::size_t> (j - 1) * n;
        float* row = table + static_cast<std::size_t> (j) * n;
        const std::size_t span = std::size_t { 1 } << (j - 1);
        const std::size_t first = rowStart != nullptr ? static_cast<std::size_t> (rowStart[j]) : 0;
        if (used >= 2 * span + first)
            forEachRegister (first, used - 2 * span + 1, [&] (auto d, std::size_t k) HWY_ATTR {
                hn::StoreU (hn::Max (hn::LoadU (d, below + k), hn::LoadU (d, below + k + span)), d, row + k);
            });
    }
}

void WindowMaximum (const float* table, std::size_t rowLength, std::size_t n, const int32_t* level, const int32_t* lo,
                    const int32_t* hi, const WindowPlan* plan, float* out)
{
    // A register of windows on one row of the table is read with two near reads; the rest,
    // and the last few windows, one by one.
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const std::size_t lanes = hn::Lanes (d);
    auto one = [&] (std::size_t k) {
        const float* row = table + static_cast<std::size_t> (level[k]) * rowLength;
        const float first = row[lo[k]], second = row[hi[k] - (int32_t { 1 } << level[k]) + 1];
        out[k] = first > second ? first : second;
    };
    auto rowOf = [&] (std::size_t k) HWY_ATTR {
        return NearReads<decltype (d)> { d, di, table + static_cast<std::size_t> (level[k]) * rowLength, rowLength };
    };

    std::size_t k = 0;
    if (plan != nullptr && plan->lanes == lanes && plan->near.size() * lanes >= n && plan->firstStart.size() * lanes >= n
        && plan->firstLanes.size() >= n)
    {
        // Where each register's two reads begin in the table is planned too: the loop only
        // reads and picks.
        const int32_t* HWY_RESTRICT firstStart = plan->firstStart.data();
        const int32_t* HWY_RESTRICT secondStart = plan->secondStart.data();
        const uint8_t* HWY_RESTRICT firstLanes = plan->firstLanes.data();
        const uint8_t* HWY_RESTRICT secondLanes = plan->secondLanes.data();
        const uint8_t* HWY_RESTRICT near = plan->near.data();
        const bool allNear = plan->allNear;
        const auto inRegister = hn::Set (di, static_cast<int32_t> (lanes) - 1);
        const auto whole = hn::Set (di, static_cast<int32_t> (lanes));
        const hn::Rebind<uint8_t, decltype (di)> dl;
        auto fromTwo = [&] (const float* at, const uint8_t* offset) HWY_ATTR {
            const auto index = hn::PromoteTo (di, hn::LoadU (dl, offset));
            const auto lane = hn::IndicesFromVec (d, withinRegister (index, inRegister));
            const auto nearer = hn::TableLookupLanes (hn::LoadU (d, at), lane);
            const auto further = hn::TableLookupLanes (hn::LoadU (d, at + lanes), lane);
            return hn::IfThenElse (hn::RebindMask (d, hn::Lt (index, whole)), nearer, further);
        };
        for (std::size_t r = 0; k + lanes <= n; k += lanes, ++r)
        {
            if (! allNear && near[r] == 0)
            {
                for (std::size_t i = k; i < k + lanes; ++i)
                    one (i);
                continue;
            }
            hn::StoreU (hn::Max (fromTwo (table + firstStart[r], firstLanes + k), fromTwo (table + secondStart[r], secondLanes + k)),
                        d, out + k);
        }
    }
    for (; k + lanes <= n; k += lanes)
    {
        const auto row = rowOf (k);
        const int32_t back = 1 - (int32_t { 1 } << level[k]);
        if (hn::AllTrue (di, hn::Eq (hn::LoadU (di, level + k), hn::Set (di, level[k]))) && row.fit (lo, k, 0)
            && row.fit (hi, k, back))
            hn::StoreU (hn::Max (row.read (lo, k, 0), row.read (hi, k, back)), d, out + k);
        else
            for (std::size_t i = k; i < k + lanes; ++i)
                one (i);
    }
    for (; k < n; ++k)
        one (k);
}

void PlanMaximumWindows (const int32_t* level, const int32_t* lo, const int32_t* hi, std::size_t n,
                         std::size_t rowLength, WindowPlan& plan)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    const std::size_t lanes = hn::Lanes (d);
    const NearReads<decltype (d)> row { d, di, nullptr, rowLength };
    plan.lanes = lanes;
    plan.firstOffset.resize (n);
    plan.secondOffset.resize (n);
    plan.firstLanes.resize (n);
    plan.secondLanes.resize (n);
    plan.near.resize (n / lanes + 1);
    plan.firstStart.resize (plan.near.size());
    plan.secondStart.resize (plan.near.size());
    auto second = [&] (std::size_t k) { return hi[k] + 1 - (int32_t { 1 } << level[k]); };
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t first = k / lanes * lanes;
        plan.firstOffset[k] = lo[k] - lo[first];
        plan.secondOffset[k] = second (k) - second (first);
        // Read only in near registers, where each lies within two registers.
        plan.firstLanes[k] = static_cast<uint8_t> (plan.firstOffset[k]);
        plan.secondLanes[k] = static_cast<uint8_t> (plan.secondOffset[k]);
    }
    plan.allNear = true;
    for (std::size_t r = 0; r < plan.near.size(); ++r)
    {
        const std::size_t k = r * lanes;
        bool oneRow = k + lanes <= n;
        for (std::size_t i = k; oneRow && i < k + lanes; ++i)
            oneRow = level[i] == level[k];
        plan.near[r] = oneRow && row.fit (lo, k, 0) && row.fit (hi, k, 1 - (int32_t { 1 } << level[k])) ? 1 : 0;
        plan.allNear = plan.allNear && (plan.near[r] != 0 || k + lanes > n);
        const auto rowAt = plan.near[r] != 0 ? level[k] * static_cast<int32_t> (rowLength) : 0;
        plan.firstStart[r] = plan.near[r] != 0 ? rowAt + lo[k] : 0;
        plan.secondStart[r] = plan.near[r] != 0 ? rowAt + second (k) : 0;
    }
}

#if HWY_TARGET != HWY_SCALAR
// The means of the registers of windows a plan has lanes for (WindowPlan::firstLanes): each
// sum picked out of the two registers at its register's first entry, a sum being two lanes of
// floats moved together, nothing worked out per window. With `firstInOne`, the first sums all
// lie in the one register at the first window's. Returns where the whole registers end.
template <bool firstInOne, class DD>
HWY_INLINE std::size_t PlannedMeans (DD dd, const double* HWY_RESTRICT prefix, const int32_t* HWY_RESTRICT lo,
                                     const int32_t* HWY_RESTRICT hi, const double* HWY_RESTRICT scale, const WindowPlan& plan,
                                     float* HWY_RESTRICT out, std::size_t n)
{
    const hn::Rebind<float, DD> df;
    const hn::Repartition<float, DD> dp;
    const hn::RebindToSigned<decltype (dp)> dpi;
    const std::size_t lanes = hn::Lanes (dd);
    const auto pairLanes = hn::Set (dpi, static_cast<int32_t> (hn::Lanes (dp)));
    const auto inRegister = hn::Set (dpi, static_cast<int32_t> (hn::Lanes (dp)) - 1);
    const uint8_t* HWY_RESTRICT firstLanes = plan.firstLanes.data();
    const uint8_t* HWY_RESTRICT secondLanes = plan.secondLanes.data();
    const hn::Rebind<uint8_t, decltype (dpi)> dl;
    const uint8_t* HWY_RESTRICT near = plan.near.data();
    const bool allNear = plan.allNear;

    auto fromTwo = [&] (const double* at, const uint8_t* laneIndex) HWY_ATTR {
        const auto index = hn::PromoteTo (dpi, hn::LoadU (dl, laneIndex));
        const auto lane = hn::IndicesFromVec (dp, withinRegister (index, inRegister));
        const auto nearer = hn::TableLookupLanes (hn::BitCast (dp, hn::LoadU (dd, at)), lane);
        const auto further = hn::TableLookupLanes (hn::BitCast (dp, hn::LoadU (dd, at + lanes)), lane);
        return hn::BitCast (dd, hn::IfThenElse (hn::RebindMask (dp, hn::Lt (index, pairLanes)), nearer, further));
    };
    auto fromOne = [&] (const double* at, const uint8_t* laneIndex) HWY_ATTR {
        const auto lane = hn::IndicesFromVec (dp, hn::PromoteTo (dpi, hn::LoadU (dl, laneIndex)));
        return hn::BitCast (dd, hn::TableLookupLanes (hn::BitCast (dp, hn::LoadU (dd, at)), lane));
    };

    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes)
    {
        if (! allNear && near[k / lanes] == 0)
        {
            for (std::size_t j = k; j < k + lanes; ++j)
                out[j] = static_cast<float> ((prefix[hi[j] + 1] - prefix[lo[j]]) * scale[j]);
            continue;
        }
        const auto second = fromTwo (prefix + hi[k] + 1, secondLanes + 2 * k);
        const auto first = firstInOne ? fromOne (prefix + lo[k], firstLanes + 2 * k) : fromTwo (prefix + lo[k], firstLanes + 2 * k);
        hn::StoreU (hn::DemoteTo (df, hn::Mul (hn::Sub (second, first), hn::LoadU (dd, scale + k))), df, out + k);
    }
    return k;
}
#endif

void WindowMeans (const float* source, const float* ceiling, const int32_t* lo, const int32_t* hi,
                  const double* scale, const WindowPlan* plan, double* prefix, float* out, std::size_t n,
                  std::size_t values)
{
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype (dd)> df;
    const hn::RebindToSigned<decltype (dd)> di;
    const std::size_t lanes = hn::Lanes (dd);

    // The value summed: the source, or the source held under three times the ceiling.
    auto value = [&] (auto d, std::size_t k) HWY_ATTR {
        const auto x = hn::LoadU (d, source + k);
        if (ceiling == nullptr)
            return x;
        const auto limit = hn::Mul (hn::Set (d, 3.0f), hn::LoadU (d, ceiling + k));
#if HWY_ARCH_X86
        return hn::Min (x, limit); // minps: the limit unless x is below it, a NaN either way giving the limit
#else
        return hn::IfThenElse (hn::Lt (x, limit), x, limit);
#endif
    };

    // Running sums a register at a time: an in-register scan in log2 (lanes) shifted adds,
    // then the total so far. Only the last add chains from one register to the next.
    using Index = decltype (hn::IndicesFromVec (dd, hn::Zero (di)));
    using Mask = decltype (hn::FirstN (dd, 0));
    Index shiftBy[4];
    Mask keep[4];
    int steps = 0;
    const auto iota = hn::Iota (di, 0);
    for (std::size_t s = 1; s < lanes && steps < 4; s *= 2, ++steps)
    {
        const auto by = hn::Set (di, static_cast<int64_t> (s));
        const auto below = hn::Lt (iota, by);
        shiftBy[steps] = hn::IndicesFromVec (dd, hn::IfThenElse (below, hn::Zero (di), hn::Sub (iota, by)));
        keep[steps] = hn::RebindMask (dd, hn::Not (below));
    }
    const auto lastLane = hn::IndicesFromVec (dd, hn::Set (di, static_cast<int64_t> (lanes - 1)));

    prefix[0] = 0.0;
    auto carry = hn::Zero (dd);
    std::size_t k = 0;
    for (; k + lanes <= values; k += lanes)
    {
        auto x = hn::PromoteTo (dd, value (df, k));
#if HWY_TARGET == HWY_AVX2
        // Four sums as two pairs: each pair's scan stays within its half of the register, and
        // the lower pair's total reaches the upper by one move of halves. Shuffles within a
        // half cost less than the lane lookups of the general scan.
        const auto zero = hn::Zero (dd);
        x = hn::Add (x, hn::InterleaveLower (dd, zero, x));
        x = hn::Add (x, hn::ConcatLowerLower (dd, hn::DupOdd (x), zero));
        hn::StoreU (hn::Add (x, carry), dd, prefix + k + 1);
        carry = hn::Add (carry, hn::TableLookupLanes (x, lastLane)); // one lookup where two moves of halves cost more
#elif HWY_TARGET == HWY_SSE4
        // Two sums: the second takes the first by one shuffle, and its total is the carry's.
        x = hn::Add (x, hn::InterleaveLower (dd, hn::Zero (dd), x));
        hn::StoreU (hn::Add (x, carry), dd, prefix + k + 1);
        carry = hn::Add (carry, hn::DupOdd (x));
#else
        for (int step = 0; step < steps; ++step)
            x = hn::Add (x, hn::IfThenElseZero (keep[step], hn::TableLookupLanes (x, shiftBy[step])));
        hn::StoreU (hn::Add (x, carry), dd, prefix + k + 1);
        carry = hn::Add (carry, hn::TableLookupLanes (x, lastLane));
#endif
    }
    const hn::CappedTag<float, 1> one;
    for (double sum = prefix[k]; k < values; ++k)
    {
        sum += static_cast<double> (hn::GetLane (value (one, k)));
        prefix[k + 1] = sum;
    }

    const NearReads<decltype (dd)> sums { dd, {}, prefix, values + 1 };
    auto store = [&] (std::size_t at, hn::Vec<decltype (dd)> sum) HWY_ATTR {
        hn::StoreU (hn::DemoteTo (df, hn::Mul (sum, hn::LoadU (dd, scale + at))), df, out + at);
    };
    auto oneByOne = [&] (std::size_t from) {
        for (std::size_t j = from; j < from + lanes; ++j)
            out[j] = static_cast<float> ((prefix[hi[j] + 1] - prefix[lo[j]]) * scale[j]);
    };
    if (plan != nullptr && plan->lanes == lanes && plan->near.size() * lanes >= n && plan->firstLanes.size() >= 2 * n)
    {
#if HWY_TARGET == HWY_SCALAR
        for (k = 0; k + lanes <= n; k += lanes)
            oneByOne (k);
#else
        k = plan->firstInOneRegister ? PlannedMeans<true> (dd, prefix, lo, hi, scale, *plan, out, n)
                                     : PlannedMeans<false> (dd, prefix, lo, hi, scale, *plan, out, n);
#endif
    }
    else
    {
        for (k = 0; k + lanes <= n; k += lanes)
        {
            if (sums.fit (lo, k, 0) && sums.fit (hi, k, 1))
                store (k, hn::Sub (sums.read (hi, k, 1), sums.read (lo, k, 0)));
            else
                oneByOne (k);
        }
    }
    for (; k < n; ++k)
        out[k] = static_cast<float> ((prefix[hi[k] + 1] - prefix[lo[k]]) * scale[k]);
}

void PlanWindows (const int32_t* lo, const int32_t* hi, std::size_t n, WindowPlan& plan)
{
    // The checks and offsets windowMeans would otherwise work out in every call.
    const hn::ScalableTag<double> dd;
    const std::size_t lanes = hn::Lanes (dd);
    const NearReads<decltype (dd)> sums { dd, {}, nullptr, n + 1 };
    plan.lanes = lanes;
    plan.firstOffset.resize (n);
    plan.secondOffset.resize (n);
    plan.firstLanes.resize (2 * n);
    plan.secondLanes.resize (2 * n);
    plan.near.resize (n / lanes + 1);
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t first = k / lanes * lanes;
        plan.firstOffset[k] = lo[k] - lo[first];
        plan.secondOffset[k] = hi[k] - hi[first];
        // An offset of o sums is float lanes 2o and 2o + 1 of the two registers read.
        for (int32_t half = 0; half < 2; ++half)
        {
            plan.firstLanes[2 * k + static_cast<std::size_t> (half)] = static_cast<uint8_t> (2 * plan.firstOffset[k] + half);
            plan.secondLanes[2 * k + static_cast<std::size_t> (half)] = static_cast<uint8_t> (2 * plan.secondOffset[k] + half);
        }
    }
    plan.firstInOneRegister = true;
    plan.allNear = true;
    for (std::size_t r = 0; r < plan.near.size(); ++r)
    {
        const std::size_t k = r * lanes;
        plan.near[r] = k + lanes <= n && sums.fit (lo, k, 0) && sums.fit (hi, k, 1) ? 1 : 0;
        plan.allNear = plan.allNear && (plan.near[r] != 0 || k + lanes > n);
        for (std::size_t i = k; plan.near[r] != 0 && i < k + lanes; ++i)
            plan.firstInOneRegister = plan.firstInOneRegister && plan.firstOffset[i] < static_cast<int32_t> (lanes);
    }
}
// The instruction set this copy of the kernels was compiled for.
int64_t TargetInUse()
{
    return HWY_TARGET;
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// The formatter would part each dispatched call from its arguments.
// clang-format off
namespace lumbrel
{
HWY_EXPORT (SmoothPower);
HWY_EXPORT (Targets);
HWY_EXPORT (SmoothReductions);
HWY_EXPORT (Power);
HWY_EXPORT (ApplyGains);
HWY_EXPORT (KeepLarger);
HWY_EXPORT (BuildRangeMaximum);
HWY_EXPORT (WindowMaximum);
HWY_EXPORT (WindowMeans);
HWY_EXPORT (PlanWindows);
HWY_EXPORT (PlanMaximumWindows);
HWY_EXPORT (TargetInUse);

namespace
{
PowerSummary smoothPower (const float* power, float* smoothed, float* levelDb, std::size_t n, std::size_t levels, float coeff)
{
    return HWY_DYNAMIC_DISPATCH (SmoothPower) (power, smoothed, levelDb, n, levels, coeff);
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
void power (const std::complex<float>* a, const std::complex<float>* b, float weight, float* out, std::size_t n)
{
    HWY_DYNAMIC_DISPATCH (Power) (a, b, weight, out, n);
}

void applyGains (const float* gain, const GainMix& mix, std::complex<float>* a, std::complex<float>* b, std::size_t n)
{
    HWY_DYNAMIC_DISPATCH (ApplyGains) (gain, mix, a, b, n);
}

void keepLarger (const float* values, const float* floor, float* largest, std::size_t n)
{
    HWY_DYNAMIC_DISPATCH (KeepLarger) (values, floor, largest, n);
}

void buildRangeMaximum (float* table, std::size_t n, std::size_t used, int32_t levels, const int32_t* rowStart)
{
    HWY_DYNAMIC_DISPATCH (BuildRangeMaximum) (table, n, used, levels, rowStart);
}

void windowMaximum (const float* table, std::size_t rowLength, std::size_t n, const int32_t* level, const int32_t* lo,
                    const int32_t* hi, const WindowPlan* plan, float* out)
{
    HWY_DYNAMIC_DISPATCH (WindowMaximum) (table, rowLength, n, level, lo, hi, plan, out);
}

void planMaximumWindows (const int32_t* level, const int32_t* lo, const int32_t* hi, std::size_t n,
                         std::size_t rowLength, WindowPlan& plan)
{
    HWY_DYNAMIC_DISPATCH (PlanMaximumWindows) (level, lo, hi, n, rowLength, plan);
}

void windowMeans (const float* source, const float* ceiling, const int32_t* lo, const int32_t* hi,
                  const double* scale, const WindowPlan* plan, double* prefix, float* out, std::size_t n,
                  std::size_t values)
{
    HWY_DYNAMIC_DISPATCH (WindowMeans) (source, ceiling, lo, hi, scale, plan, prefix, out, n, values);
}

void planWindows (const int32_t* lo, const int32_t* hi, std::size_t n, WindowPlan& plan)
{
    HWY_DYNAMIC_DISPATCH (PlanWindows) (lo, hi, n, plan);
}
} // namespace

const BinMaths& vectorBinMaths()
{
    // Settle the choice of instruction set here, in preparation, rather than on the first
    // call from the audio thread.
    static const bool chosen = [] { hwy::GetChosenTarget().Update (hwy::SupportedTargets()); return true; }();
    (void) chosen;
    static constexpr BinMaths maths { smoothPower, targets, smoothReductions, power, applyGains, keepLarger, buildRangeMaximum,
                                     windowMaximum, planMaximumWindows, windowMeans, planWindows };
    return maths;
}

const char* vectorTargetName()
{
    return hwy::TargetName (HWY_DYNAMIC_DISPATCH (TargetInUse)());
}
} // namespace lumbrel
// clang-format on
#endif
