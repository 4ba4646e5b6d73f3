// The arithmetic of the live filter on Google Highway, compiled once per instruction set and
// chosen at run time, like the engine's other kernels.
#undef HWY_TARGET_INCLUDE
// Must be this file's own path, because foreach_target.h includes it again for each target. Every
// pass compiles the capitalised kernels into that target's namespace; the lower-case functions at
// the end are compiled once and pass their arguments to the kernel picked for the running machine.
#define HWY_TARGET_INCLUDE "dsp/simd/FilterMaths.cpp"
#include <hwy/foreach_target.h> // re-includes this file once per target

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "dsp/simd/EachRegister-inl.h"
#include "dsp/simd/FilterMaths.h"

HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The floor is applied before the logarithm, so zero and negative inputs come out as ln (floor);
// that needs a floor above zero to be finite.
void NaturalLogs (const float* in, float floor, float* out, std::size_t n)
{
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        hn::StoreU (hn::Log (d, hn::Max (hn::LoadU (d, in + k), hn::Set (d, floor))), d, out + k);
    });
}

// Works in place, n counting complex values: bin k lies at floats 2k and 2k + 1. Both parts are
// loaded before either is stored.
void ComplexExponentials (float* z, float scale, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    auto one = [&] (auto dd, std::size_t k) HWY_ATTR {
        hn::Vec<decltype (dd)> re, im;
        hn::LoadInterleaved2 (dd, z + 2 * k, re, im);
        // The real part sets only the magnitude and the imaginary part only the angle: z = 0 with
        // scale 0.5 becomes (0.5, 0).
        const auto magnitude = hn::Mul (hn::Exp (dd, re), hn::Set (dd, scale));
        hn::StoreInterleaved2 (hn::Mul (magnitude, hn::Cos (dd, im)), hn::Mul (magnitude, hn::Sin (dd, im)), dd, z + 2 * k);
    };
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes)
        one (d, k);
    // The remaining bins go one lane at a time, so nothing past z[n - 1] is read or written.
    const hn::CappedTag<float, 1> single;
    for (; k < n; ++k)
        one (single, k);
}

// y must not overlap the part of x still to be read: later outputs reach back to earlier inputs
// and would pick up filtered values instead.
void FirFilter (const float* taps, std::size_t numTaps, const float* x, float* y, std::size_t count)
{
    // A register of outputs at a time, summed over the taps in the register: no sum across lanes.
    forEachRegister (0, count, [&] (auto d, std::size_t i) HWY_ATTR {
        auto sum = hn::Zero (d);
        const float* newest = x + i;
        // Tap k needs the inputs k samples earlier, so the whole register slides back by one per
        // tap: with 3 taps, output 0 sums x[0], x[-1] and x[-2].
        for (std::size_t k = 0; k < numTaps; ++k)
            sum = hn::MulAdd (hn::Set (d, taps[k]), hn::LoadU (d, newest - k), sum);
        hn::StoreU (sum, d, y + i);
    });
}

void MultiplyAccumulate (const float* hRe, const float* hIm, const float* xRe, const float* xIm, float* yRe, float* yIm,
                         std::size_t n)
{
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        const auto hr = hn::LoadU (d, hRe + k), hi = hn::LoadU (d, hIm + k);
        const auto xr = hn::LoadU (d, xRe + k), xi = hn::LoadU (d, xIm + k);
        // NegMulAdd subtracts its product, giving yRe + hRe xRe - hIm xIm. For h = x = i that adds
        // -1 to the real part and nothing to the imaginary one.
        hn::StoreU (hn::NegMulAdd (hi, xi, hn::MulAdd (hr, xr, hn::LoadU (d, yRe + k))), d, yRe + k);
        hn::StoreU (hn::MulAdd (hi, xr, hn::MulAdd (hr, xi, hn::LoadU (d, yIm + k))), d, yIm + k);
    });
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// clang-format off
namespace lumbrel
{
// Each export builds the table of per-target versions that HWY_DYNAMIC_DISPATCH picks from, so a
// new kernel needs its line here.
HWY_EXPORT (NaturalLogs);
HWY_EXPORT (ComplexExponentials);
HWY_EXPORT (FirFilter);
HWY_EXPORT (MultiplyAccumulate);

void naturalLogs (const float* in, float floor, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (NaturalLogs) (in, floor, out, n);
}

void complexExponentials (std::complex<float>* z, float scale, std::size_t n) noexcept
{
    // The standard lets an array of std::complex<float> be read as floats in re, im order, which
    // the kernel's interleaved loads rely on. n stays a count of complex values.
    HWY_DYNAMIC_DISPATCH (ComplexExponentials) (reinterpret_cast<float*> (z), scale, n);
}

void firFilter (const float* taps, std::size_t numTaps, const float* x, float* y, std::size_t count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FirFilter) (taps, numTaps, x, y, count);
}

void multiplyAccumulate (const float* hRe, const float* hIm, const float* xRe, const float* xIm, float* yRe, float* yIm,
                         std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (MultiplyAccumulate) (hRe, hIm, xRe, xIm, yRe, yIm, n);
}
} // namespace lumbrel
// clang-format on
#endif
