// Taking apart and putting together the spectrum of two real frames transformed as one
// complex frame, on Google Highway. With z = a + ib, Z[k] = A[k] + i B[k], and A and B are
// conjugate-symmetric, so A[k] = (Z[k] + conj Z[n - k]) / 2 and B[k] = (Z[k] - conj Z[n - k]) / 2i.
// A register of bins k.. pairs with a register of bins ..n - k, read or written reversed.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/simd/PairedSpectra.cpp"
#include <hwy/foreach_target.h> // re-includes this file once per target

#include <hwy/highway.h>

#include "dsp/simd/PairedSpectra.h"
#include "dsp/simd/EachRegister-inl.h"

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

    std::size_t k = 1;
#if HWY_TARGET != HWY_SCALAR
    // Bins as they lie, re and im side by side, without taking registers apart: conj Z[n - k]
    // is the mirrored register reversed by whole bins with its odd lanes negated, and the
    // division by 2i swaps each bin's parts. Adding a negated part rounds as subtracting does,
    // so every bin comes out bit for bit as split() has it.
    const hn::ScalableTag<float> d;
    const hn::Repartition<double, decltype (d)> bins;
    const std::size_t perRegister = hn::Lanes (d) / 2;
    const auto h = hn::Set (d, 0.5f);
    for (; k + perRegister <= half; k += perRegister)
    {
        const auto p = hn::LoadU (d, z + 2 * k);
        const auto q = hn::BitCast (d, hn::Reverse (bins, hn::BitCast (bins, hn::LoadU (d, z + 2 * (size - k - perRegister + 1)))));
        const auto ps = hn::Reverse2 (d, p), qs = hn::Reverse2 (d, q);
        hn::StoreU (hn::Mul (h, hn::Add (p, hn::OddEven (hn::Neg (q), q))), d, a + 2 * k);    // pr + qr, pi - qi
        hn::StoreU (hn::Mul (h, hn::Add (hn::OddEven (hn::Neg (ps), ps), qs)), d, b + 2 * k); // pi + qi, qr - pr
    }
#endif
    for (; k <= half; ++k)
        split (k);
    split (0);
}

// The split's arithmetic and then BinMaths' Power on the same registers of bins, each bin in
// a register of the same width as Power gives it, so that where the compiler fuses a multiply
// and add it fuses the same ones: the sums come out bit for bit, with no frame stored between.
void PairedPower (const float* z, PairHalves halves, float weight, float* power, int n)
{
    const auto size = static_cast<std::size_t> (n), bins = size / 2 + 1;
    forEachRegister (0, bins, [&] (auto d, std::size_t k) HWY_ATTR {
        const std::size_t lanes = hn::Lanes (d);
        hn::Vec<decltype (d)> pr, pi, qr, qi;
        if (k == 0)
        {
            // Bin 0 pairs with itself, not with bin n: the first register's mirror goes bin by bin.
            constexpr std::size_t most = hn::MaxLanes (decltype (d) {});
            HWY_ALIGN float parts[4][most];
            for (std::size_t j = 0; j < lanes; ++j)
            {
                const std::size_t m = (size - j) & (size - 1);
                parts[0][j] = z[2 * j];
                parts[1][j] = z[2 * j + 1];
                parts[2][j] = z[2 * m];
                parts[3][j] = z[2 * m + 1];
            }
            pr = hn::Load (d, parts[0]);
            pi = hn::Load (d, parts[1]);
            qr = hn::Load (d, parts[2]);
            qi = hn::Load (d, parts[3]);
        }
        else
        {
            hn::LoadInterleaved2 (d, z + 2 * k, pr, pi);
            hn::LoadInterleaved2 (d, z + 2 * (size - k - lanes + 1), qr, qi);
            qr = hn::Reverse (d, qr);
            qi = hn::Reverse (d, qi);
        }
        const auto h = hn::Set (d, 0.5f);
        const auto ar = hn::Mul (h, hn::Add (pr, qr)), ai = hn::Mul (h, hn::Sub (pi, qi));
        const auto br = hn::Mul (h, hn::Add (pi, qi)), bi = hn::Mul (h, hn::Sub (qr, pr));
        const bool second = halves == PairHalves::second;
        const auto re = second ? br : ar, im = second ? bi : ai;
        auto sum = hn::Add (hn::Mul (re, re), hn::Mul (im, im));
        if (halves == PairHalves::both)
            sum = hn::Add (sum, hn::Add (hn::Mul (br, br), hn::Mul (bi, bi)));
        hn::StoreU (hn::Mul (sum, hn::Set (d, weight)), d, power + k);
    });
}

void JoinPairedSpectrum (const float* a, const float* b, float* z, int n)
{
    const auto half = static_cast<std::size_t> (n / 2), size = static_cast<std::size_t> (n);
    z[0] = a[0];
    z[1] = b[0];
    z[2 * half] = a[2 * half];
    z[2 * half + 1] = b[2 * half];

    std::size_t k = 1;
#if HWY_TARGET != HWY_SCALAR
    // As the split, on bins as they lie: each bin of b with its parts swapped, one of them
    // negated, makes Z[k] and Z[n - k] with a; the loop below has them bit for bit.
    const hn::ScalableTag<float> d;
    const hn::Repartition<double, decltype (d)> bins;
    const std::size_t perRegister = hn::Lanes (d) / 2;
    for (; k + perRegister <= half; k += perRegister)
    {
        const auto va = hn::LoadU (d, a + 2 * k);
        const auto bs = hn::Reverse2 (d, hn::LoadU (d, b + 2 * k));
        const auto low = hn::Add (va, hn::OddEven (bs, hn::Neg (bs)));  // ar - bi, ai + br
        const auto high = hn::Add (hn::OddEven (hn::Neg (va), va), bs); // ar + bi, br - ai
        hn::StoreU (low, d, z + 2 * k);
        hn::StoreU (hn::BitCast (d, hn::Reverse (bins, hn::BitCast (bins, high))), d, z + 2 * (size - k - perRegister + 1));
    }
#endif
    for (; k < half; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
        z[2 * k] = ar - bi;
        z[2 * k + 1] = ai + br;
        z[2 * (size - k)] = ar + bi;
        z[2 * (size - k) + 1] = br - ai;
    }
}
// A register of bins k.. pairs with one of bins ..n - k; the last pair of registers meets at
// bin n/2, which pairs with itself and comes out alike from either side, so every bin but 0
// and n goes a register at a time.
//
// Bins k and n - k of the real frame from Z[k] and Z[n - k], with w = e^(-i pi k / n):
// E = (Z[k] + conj Z[n - k]) / 2 and O = (Z[k] - conj Z[n - k]) / 2i are the even and odd
// samples' bins, X[k] = E + w O and X[n - k] = conj (E - w O).
void RealSpectrumFromHalf (const float* z, const float* twiddles, float* x, int n)
{
    const auto half = static_cast<std::size_t> (n / 2), size = static_cast<std::size_t> (n);
    auto one = [&] (std::size_t k) {
        const std::size_t m = size - k;
        const float a = z[2 * k], b = z[2 * k + 1], c = z[2 * m], d = z[2 * m + 1];
        const float er = 0.5f * (a + c), ei = 0.5f * (b - d), orr = 0.5f * (b + d), oi = 0.5f * (c - a);
        const float wr = twiddles[2 * k], wi = -twiddles[2 * k + 1];
        const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        x[2 * k] = er + tr;
        x[2 * k + 1] = ei + ti;
        x[2 * m] = er - tr;
        x[2 * m + 1] = ti - ei;
    };

    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    const auto h = hn::Set (d, 0.5f);
    std::size_t k = 1;
    for (; k + lanes <= half + 1; k += lanes)
    {
        hn::Vec<decltype (d)> a, b, c, e, wr, wi;
        hn::LoadInterleaved2 (d, z + 2 * k, a, b);
        hn::LoadInterleaved2 (d, z + 2 * (size - k - lanes + 1), c, e);
        c = hn::Reverse (d, c);
        e = hn::Reverse (d, e);
        hn::LoadInterleaved2 (d, twiddles + 2 * k, wr, wi);
        const auto er = hn::Mul (h, hn::Add (a, c)), ei = hn::Mul (h, hn::Sub (b, e));
        const auto orr = hn::Mul (h, hn::Add (b, e)), oi = hn::Mul (h, hn::Sub (c, a));
        // w = wr - i wi
        const auto tr = hn::MulAdd (wi, oi, hn::Mul (wr, orr)), ti = hn::NegMulAdd (wi, orr, hn::Mul (wr, oi));
        hn::StoreInterleaved2 (hn::Add (er, tr), hn::Add (ei, ti), d, x + 2 * k);
        hn::StoreInterleaved2 (hn::Reverse (d, hn::Sub (er, tr)), hn::Reverse (d, hn::Sub (ti, ei)), d,
                               x + 2 * (size - k - lanes + 1));
    }
    for (; k <= half; ++k)
        one (k);
    const float a = z[0], b = z[1];
    x[0] = a + b;
    x[1] = 0.0f;
    x[2 * size] = a - b;
    x[2 * size + 1] = 0.0f;
}

// Z[k] = A + iB and Z[n - k] = conj A + i conj B, with A = X[k] + conj X[n - k] and
// B = (X[k] - conj X[n - k]) e^(i pi k / n).
void HalfFromRealSpectrum (const float* x, const float* twiddles, float* z, int n)
{
    const auto half = static_cast<std::size_t> (n / 2), size = static_cast<std::size_t> (n);
    auto one = [&] (std::size_t k) {
        const std::size_t m = size - k;
        const float a = x[2 * k], b = x[2 * k + 1], c = x[2 * m], d = x[2 * m + 1];
        const float ar = a + c, ai = b - d, dr = a - c, di = b + d;
        const float vr = twiddles[2 * k], vi = twiddles[2 * k + 1];
        const float br = dr * vr - di * vi, bi = dr * vi + di * vr;
        z[2 * k] = ar - bi;
        z[2 * k + 1] = ai + br;
        z[2 * m] = ar + bi;
        z[2 * m + 1] = br - ai;
    };

    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t k = 1;
    for (; k + lanes <= half + 1; k += lanes)
    {
        hn::Vec<decltype (d)> a, b, c, e, vr, vi;
        hn::LoadInterleaved2 (d, x + 2 * k, a, b);
        hn::LoadInterleaved2 (d, x + 2 * (size - k - lanes + 1), c, e);
        c = hn::Reverse (d, c);
        e = hn::Reverse (d, e);
        hn::LoadInterleaved2 (d, twiddles + 2 * k, vr, vi);
        const auto ar = hn::Add (a, c), ai = hn::Sub (b, e), dr = hn::Sub (a, c), di = hn::Add (b, e);
        const auto br = hn::NegMulAdd (di, vi, hn::Mul (dr, vr)), bi = hn::MulAdd (di, vr, hn::Mul (dr, vi));
        hn::StoreInterleaved2 (hn::Sub (ar, bi), hn::Add (ai, br), d, z + 2 * k);
        hn::StoreInterleaved2 (hn::Reverse (d, hn::Add (ar, bi)), hn::Reverse (d, hn::Sub (br, ai)), d,
                               z + 2 * (size - k - lanes + 1));
    }
    for (; k <= half; ++k)
        one (k);
    const float p = x[0], q = x[2 * size];
    z[0] = p + q;
    z[1] = p - q;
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
HWY_EXPORT (PairedPower);
HWY_EXPORT (RealSpectrumFromHalf);
HWY_EXPORT (HalfFromRealSpectrum);

void splitPairedSpectrum (const std::complex<float>* z, std::complex<float>* a, std::complex<float>* b, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (SplitPairedSpectrum) (reinterpret_cast<const float*> (z), reinterpret_cast<float*> (a), reinterpret_cast<float*> (b), n);
}

void pairedPower (const std::complex<float>* z, PairHalves halves, float weight, float* power, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (PairedPower) (reinterpret_cast<const float*> (z), halves, weight, power, n);
}

void joinPairedSpectrum (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* z, int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (JoinPairedSpectrum) (reinterpret_cast<const float*> (a), reinterpret_cast<const float*> (b), reinterpret_cast<float*> (z), n);
}

void realSpectrumFromHalf (const std::complex<float>* z, const std::complex<float>* twiddles, std::complex<float>* x,
                           int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (RealSpectrumFromHalf) (reinterpret_cast<const float*> (z), reinterpret_cast<const float*> (twiddles), reinterpret_cast<float*> (x), n);
}

void halfFromRealSpectrum (const std::complex<float>* x, const std::complex<float>* twiddles, std::complex<float>* z,
                           int n) noexcept
{
    HWY_DYNAMIC_DISPATCH (HalfFromRealSpectrum) (reinterpret_cast<const float*> (x), reinterpret_cast<const float*> (twiddles), reinterpret_cast<float*> (z), n);
}
} // namespace lumbrel
// clang-format on
#endif
