// Taking apart and putting together the spectrum of two real frames transformed as one
// complex frame, on Google Highway. With z = a + ib, Z[k] = A[k] + i B[k], and A and B are
// conjugate-symmetric, so A[k] = (Z[k] + conj Z[n - k]) / 2 and B[k] = (Z[k] - conj Z[n - k]) / 2i.
// A register of bins k.. pairs with a register of bins ..n - k, read or written reversed.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/simd/PairedSpectra.cpp"
#include <hwy/foreach_target.h> // re-includes this file once per target

#include <hwy/highway.h>

#include "dsp/simd/PairedSpectra.h"

#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace lumbrel
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void SplitPairedSpectrum (const float* z, float* a, float* b, int n)
{
    const auto half = static_cast<std::size_t> (n / 2), size = static_cast<std::size_t> (n);
    auto split = [&] (std::size_t k) {
        const std::size_t m = (size - k) & (size - 1);
        const float pr = z[2 * k], pi = z[2 * k + 1], qr = z[2 * m], qi = z[2 * m + 1];
        a[2 * k] = 0.5f * (pr + qr);
        a[2 * k + 1] = 0.5f * (pi - qi);
        b[2 * k] = 0.5f * (pi + qi);
        b[2 * k + 1] = 0.5f * (qr - pr);
    };

    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    const auto h = hn::Set (d, 0.5f);
    std::size_t k = 1;
    for (; k + lanes <= half; k += lanes)
    {
        hn::Vec<decltype (d)> pr, pi, qr, qi;
        hn::LoadInterleaved2 (d, z + 2 * k, pr, pi);
        hn::LoadInterleaved2 (d, z + 2 * (size - k - lanes + 1), qr, qi);
        qr = hn::Reverse (d, qr);
        qi = hn::Reverse (d, qi);
        hn::StoreInterleaved2 (hn::Mul (h, hn::Add (pr, qr)), hn::Mul (h, hn::Sub (pi, qi)), d, a + 2 * k);
        hn::StoreInterleaved2 (hn::Mul (h, hn::Add (pi, qi)), hn::Mul (h, hn::Sub (qr, pr)), d, b + 2 * k);
    }
    for (; k <= half; ++k)
        split (k);
    split (0);
}

void JoinPairedSpectrum (const float* a, const float* b, float* z, int n)
{
    const auto half = static_cast<std::size_t> (n / 2), size = static_cast<std::size_t> (n);
    z[0] = a[0];
    z[1] = b[0];
    z[2 * half] = a[2 * half];
    z[2 * half + 1] = b[2 * half];

    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t k = 1;
    for (; k + lanes <= half; k += lanes)
    {
        hn::Vec<decltype (d)> ar, ai, br, bi;
        hn::LoadInterleaved2 (d, a + 2 * k, ar, ai);
        hn::LoadInterleaved2 (d, b + 2 * k, br, bi);
        hn::StoreInterleaved2 (hn::Sub (ar, bi), hn::Add (ai, br), d, z + 2 * k);
        hn::StoreInterleaved2 (hn::Reverse (d, hn::Add (ar, bi)), hn::Reverse (d, hn::Sub (br, ai)), d,
                               z + 2 * (size - k - lanes + 1));
    }
    for (; k < half; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        z[2 * k] = ar - bi;
        z[2 * k + 1] = ai + br;
        z[2 * (size - k)] = ar + bi;
        z[2 * (size - k) + 1] = br - ai;
    }
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// The formatter would break each dispatched call away from its arguments.
// clang-format off
namespace lumbrel
{
HWY_EXPORT (SplitPairedSpectrum);
HWY_EXPORT (JoinPairedSpectrum);

void splitPairedSpectrum (const std::complex<float>* z, std::complex<float>* a, std::complex<float>* b, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitPairedSpectrum) (reinterpret_cast<const float*> (z), reinterpret_cast<float*> (a), reinterpret_cast<float*> (b), n);
}

void joinPairedSpectrum (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* z, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (JoinPairedSpectrum) (reinterpret_cast<const float*> (a), reinterpret_cast<const float*> (b), reinterpret_cast<float*> (z), n);
}
} // namespace lumbrel
// clang-format on
#endif
