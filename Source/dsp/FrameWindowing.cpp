// The per-sample loops of a frame on Google Highway, like the per-bin kernels: compiled
// once per instruction set and chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/FrameWindowing.cpp"
#include <hwy/foreach_target.h>   // re-includes this file once per target

#include <hwy/highway.h>

#include "dsp/FrameWindowing.h"

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Runs body (d, j) over [0, count): whole registers, then the rest one lane at a time.
template <class Body>
HWY_INLINE void forEachSample (std::size_t count, const Body& body)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t j = 0;
    for (; j + lanes <= count; j += lanes)
        body (d, j);
    const hn::CappedTag<float, 1> one;
    for (; j < count; ++j)
        body (one, j);
}

void WindowFromRing (const float* ring, int oldest, const float* window, float* frame, int n)
{
    // Two stretches: the ring from the oldest sample to its end, then from its start.
    const auto tail = static_cast<std::size_t> (n - oldest);
    forEachSample (tail, [&] (auto d, std::size_t j) HWY_ATTR
    {
        hn::StoreU (hn::Mul (hn::LoadU (d, ring + oldest + j), hn::LoadU (d, window + j)), d, frame + j);
    });
    forEachSample (static_cast<std::size_t> (oldest), [&] (auto d, std::size_t j) HWY_ATTR
    {
        hn::StoreU (hn::Mul (hn::LoadU (d, ring + j), hn::LoadU (d, window + tail + j)), d, frame + tail + j);
    });
}

void OverlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n)
{
    const auto tail = static_cast<std::size_t> (n - start);
    auto add = [&] (auto d, float* to, std::size_t j) HWY_ATTR
    {
        const auto v = hn::Mul (hn::Mul (hn::LoadU (d, frame + j), hn::LoadU (d, window + j)), hn::Set (d, scale));
        hn::StoreU (hn::Add (hn::LoadU (d, to), v), d, to);
    };
    forEachSample (tail, [&] (auto d, std::size_t j) HWY_ATTR { add (d, ring + start + j, j); });
    forEachSample (static_cast<std::size_t> (start), [&] (auto d, std::size_t j) HWY_ATTR { add (d, ring + j, tail + j); });
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lumbrel
{
HWY_EXPORT (WindowFromRing);
HWY_EXPORT (OverlapAddToRing);

void windowFromRing (const float* ring, int oldest, const float* window, float* frame, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (WindowFromRing) (ring, oldest, window, frame, n);
}

void overlapAddToRing (const float* frame, const float* window, float scale, float* ring, int start, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (OverlapAddToRing) (frame, window, scale, ring, start, n);
}
} // namespace lumbrel
#endif
