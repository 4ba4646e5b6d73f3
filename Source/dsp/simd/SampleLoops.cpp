// The engine's per-sample loops on Google Highway, like the per-bin kernels: compiled once
// per instruction set and chosen at run time. Each sample is the same arithmetic as in
// scalar code.
#undef HWY_TARGET_INCLUDE
// The path must go on naming this file, since foreach_target.h includes whatever it names once for
// each further target, each time with another HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "dsp/simd/SampleLoops.cpp"
#include <hwy/foreach_target.h> // re-includes this file once per target

#include <hwy/highway.h>

#include "dsp/simd/SampleLoops.h"
#include "dsp/simd/EachRegister-inl.h"

#include <cstddef>

// From here to HWY_AFTER_NAMESPACE the code is compiled for the current target's instructions, so
// ordinary headers belong above this line.
HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Needs oldest within 0 to n. With n = 8 and oldest = 3, tail is 5: frame[0..4] comes from
// ring[3..7] and frame[5..7] from ring[0..2]. With oldest = 0 the second stretch has no samples.
void WindowFromRing (const float* ring, int oldest, const float* window, float* frame, int n)
{
    // Two stretches: the ring from the oldest sample to its end, then from its start.
    const auto tail = static_cast<std::size_t> (n - oldest);
    // Cutting at the wrap keeps each load contiguous, so no index needs a modulo. HWY_ATTR gives
    // the lambda the target's instruction set, which it does not reliably take from the function
    // around it.
    forEachRegister (0, tail, [&] (auto d, std::size_t j) HWY_ATTR {
        hn::StoreU (hn::Mul (hn::LoadU (d, ring + oldest + j), hn::LoadU (d, window + j)), d, frame + j);
    });
    forEachRegister (0, static_cast<std::size_t> (oldest), [&] (auto d, std::size_t j) HWY_ATTR {
        hn::StoreU (hn::Mul (hn::LoadU (d, ring + j), hn::LoadU (d, window + tail + j)), d, frame + tail + j);
    });
}

// Adds to what the ring already holds, so a cell must be zeroed once its sum has been read, as
// StereoOutOf does, or old output would pile up under the new.
void OverlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n)
{
    const auto tail = static_cast<std::size_t> (n - start);
    // The ring position comes apart from j because only the ring wraps: frame and window run
    // straight on from the first stretch into the second.
    auto add = [&] (auto d, float* to, std::size_t j) HWY_ATTR {
        const auto v = hn::Mul (hn::Mul (hn::LoadU (d, frame + j), hn::LoadU (d, window + j)), hn::Set (d, scale));
        hn::StoreU (hn::Add (hn::LoadU (d, to), v), d, to);
    };
    forEachRegister (0, tail, [&] (auto d, std::size_t j) HWY_ATTR { add (d, ring + start + j, j); });
    forEachRegister (0, static_cast<std::size_t> (start), [&] (auto d, std::size_t j) HWY_ATTR { add (d, ring + j, tail + j); });
}

// Both rings share one oldest position, and pair holds 2n floats. With n = 8 and oldest = 3, j = 5
// reads cell 0 of each ring and writes pair[10] and pair[11].
void WindowPairFromRings (const float* first, const float* second, int oldest, const float* window, float* pair, int n)
{
    const auto tail = static_cast<std::size_t> (n - oldest);
    auto windowed = [&] (auto d, std::size_t from, std::size_t j) HWY_ATTR {
        const auto w = hn::LoadU (d, window + j);
        hn::StoreInterleaved2 (hn::Mul (hn::LoadU (d, first + from), w), hn::Mul (hn::LoadU (d, second + from), w), d,
                               pair + 2 * j);
    };
    forEachRegister (0, tail, [&] (auto d, std::size_t j) HWY_ATTR { windowed (d, static_cast<std::size_t> (oldest) + j, j); });
    forEachRegister (0, static_cast<std::size_t> (oldest), [&] (auto d, std::size_t j) HWY_ATTR { windowed (d, j, tail + j); });
}

void OverlapAddPairToRings (const float* pair, const float* window, float scale, float* first, float* second, int start,
                            int n)
{
    const auto tail = static_cast<std::size_t> (n - start);
    auto add = [&] (auto d, std::size_t to, std::size_t j) HWY_ATTR {
        hn::Vec<decltype (d)> a, b;
        hn::LoadInterleaved2 (d, pair + 2 * j, a, b);
        const auto w = hn::LoadU (d, window + j);
        // The product is grouped as in OverlapAddToRing, frame by window and then by scale,
        // because float products can round differently when regrouped.
        hn::StoreU (hn::Add (hn::LoadU (d, first + to), hn::Mul (hn::Mul (a, w), hn::Set (d, scale))), d, first + to);
        hn::StoreU (hn::Add (hn::LoadU (d, second + to), hn::Mul (hn::Mul (b, w), hn::Set (d, scale))), d, second + to);
    };
    forEachRegister (0, tail, [&] (auto d, std::size_t j) HWY_ATTR { add (d, static_cast<std::size_t> (start) + j, j); });
    forEachRegister (0, static_cast<std::size_t> (start), [&] (auto d, std::size_t j) HWY_ATTR { add (d, j, tail + j); });
}

void ScaleInto (const float* in, const float* gain, float* out, int count)
{
    forEachRegister (0, static_cast<std::size_t> (count), [&] (auto d, std::size_t i) HWY_ATTR {
        hn::StoreU (hn::Mul (hn::LoadU (d, in + i), hn::LoadU (d, gain + i)), d, out + i);
    });
}

// Nothing wraps here: first and second are written straight on for count samples, so a stretch
// that crosses a ring's end has to be split by the caller.
void StereoInto (const float* left, const float* right, const float* gain, bool midSide, float* first, float* second,
                 int count)
{
    forEachRegister (0, static_cast<std::size_t> (count), [&] (auto d, std::size_t i) HWY_ATTR {
        const auto g = hn::LoadU (d, gain + i);
        const auto l = hn::Mul (hn::LoadU (d, left + i), g), r = hn::Mul (hn::LoadU (d, right + i), g);
        if (midSide)
        {
            // The halving sits on this side only, so StereoOutOf decodes with a plain sum and
            // difference: gained samples 0.75 and 0.25 become 0.5 and 0.25, and come back as 0.5 +
            // 0.25 and 0.5 - 0.25.
            hn::StoreU (hn::Mul (hn::Add (l, r), hn::Set (d, 0.5f)), d, first + i);
            hn::StoreU (hn::Mul (hn::Sub (l, r), hn::Set (d, 0.5f)), d, second + i);
        }
        else
        {
            hn::StoreU (l, d, first + i);
            hn::StoreU (r, d, second + i);
        }
    });
}

void StereoOutOf (float* first, float* second, bool midSide, float* left, float* right, int count)
{
    forEachRegister (0, static_cast<std::size_t> (count), [&] (auto d, std::size_t i) HWY_ATTR {
        const auto a = hn::LoadU (d, first + i), b = hn::LoadU (d, second + i);
        hn::StoreU (midSide ? hn::Add (a, b) : a, d, left + i);
        hn::StoreU (midSide ? hn::Sub (a, b) : b, d, right + i);
        // Cleared only after a and b have been loaded, as both outputs need both values when
        // decoding.
        hn::StoreU (hn::Zero (d), d, first + i);
        hn::StoreU (hn::Zero (d), d, second + i);
    });
}

// The accumulators carry over from register to register, so the loop is written out here with a
// single tag. The lanes add up in float, grouped by register width, so the last digits can differ
// between targets. For left {1, 2} and right {1, 0} the sums are 4 + 4 = 8 and 0 + 4 = 4.
void SumAndDifferencePower (const float* left, const float* right, int count, double* sums)
{
    const hn::ScalableTag<float> d;
    auto plus = hn::Zero (d), minus = hn::Zero (d);
    const auto lanes = hn::Lanes (d);
    std::size_t i = 0;
    // Whole registers only, so nothing is read past count: with 4 lanes and count = 10, samples 0
    // to 7 go here and 8 and 9 below. count must not be negative, as the cast would make it huge.
    for (; i + lanes <= static_cast<std::size_t> (count); i += lanes)
    {
        const auto l = hn::LoadU (d, left + i), r = hn::LoadU (d, right + i);
        const auto p = hn::Add (l, r), m = hn::Sub (l, r);
        plus = hn::MulAdd (p, p, plus);
        minus = hn::MulAdd (m, m, minus);
    }
    double totalPlus = static_cast<double> (hn::GetLane (hn::SumOfLanes (d, plus)));
    double totalMinus = static_cast<double> (hn::GetLane (hn::SumOfLanes (d, minus)));
    for (; i < static_cast<std::size_t> (count); ++i)
    {
        // Leftover samples are widened before they are added or subtracted, so their share is
        // reckoned in double throughout.
        const double p = static_cast<double> (left[i]) + static_cast<double> (right[i]),
                     m = static_cast<double> (left[i]) - static_cast<double> (right[i]);
        totalPlus += p * p;
        totalMinus += m * m;
    }
    sums[0] = totalPlus;
    sums[1] = totalMinus;
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// The formatter would part each dispatched call from its arguments.
// clang-format off
namespace lumbrel
{
// Each export builds the table of one kernel's per-target versions, from which
// HWY_DYNAMIC_DISPATCH picks by the running CPU. It must stand inside HWY_ONCE and ahead of the
// call that uses it; a new kernel needs its own line here.
HWY_EXPORT (WindowFromRing);
HWY_EXPORT (OverlapAddToRing);
HWY_EXPORT (WindowPairFromRings);
HWY_EXPORT (OverlapAddPairToRings);
HWY_EXPORT (ScaleInto);
HWY_EXPORT (StereoInto);
HWY_EXPORT (StereoOutOf);
HWY_EXPORT (SumAndDifferencePower);

void windowFromRing (const float* ring, int oldest, const float* window, float* frame, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (WindowFromRing) (ring, oldest, window, frame, n);
}

void overlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (OverlapAddToRing) (frame, window, scale, ring, start, n);
}

void windowPairFromRings (const float* first, const float* second, int oldest, const float* window, float* pair, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (WindowPairFromRings) (first, second, oldest, window, pair, n);
}

void overlapAddPairToRings (const float* pair, const float* window, float scale, float* first, float* second, int start, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (OverlapAddPairToRings) (pair, window, scale, first, second, start, n);
}

void scaleInto (const float* in, const float* gain, float* out, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (ScaleInto) (in, gain, out, count);
}

void stereoInto (const float* left, const float* right, const float* gain, bool midSide, float* first, float* second,
                 int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (StereoInto) (left, right, gain, midSide, first, second, count);
}

void stereoOutOf (float* first, float* second, bool midSide, float* left, float* right, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (StereoOutOf) (first, second, midSide, left, right, count);
}

void sumAndDifferencePower (const float* left, const float* right, int count, double& sumPower, double& differencePower) noexcept
{
    // The kernel returns both sums through one pointer, the sum's power at 0 and the difference's
    // at 1; an empty stretch gives zero for both.
    double sums[2] = {};
    HWY_DYNAMIC_DISPATCH (SumAndDifferencePower) (left, right, count, sums);
    sumPower = sums[0];
    differencePower = sums[1];
}
} // namespace lumbrel
// clang-format on
#endif
