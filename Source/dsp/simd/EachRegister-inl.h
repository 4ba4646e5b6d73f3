// Runs a body over a stretch of floats a register at a time, for the Highway units of the
// engine (BinMaths.cpp, SampleLoops.cpp). Included once per target, after <hwy/highway.h>.
#if defined(LUMBREL_DSP_EACH_REGISTER_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef LUMBREL_DSP_EACH_REGISTER_INL_H
#undef LUMBREL_DSP_EACH_REGISTER_INL_H
#else
#define LUMBREL_DSP_EACH_REGISTER_INL_H
#endif

#include <hwy/highway.h>

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
/** Runs body (d, i) over [begin, end): whole registers of floats, then the rest one lane at a time. */
template <class Body>
HWY_INLINE void forEachRegister (std::size_t begin, std::size_t end, const Body& body)
{
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t i = begin;
    for (; i + lanes <= end; i += lanes)
        body (d, i);
    const hn::CappedTag<float, 1> one;
    for (; i < end; ++i)
        body (one, i);
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#endif
