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

void PolarSpectrum (const float* magnitude, float floor, float scale, float* z, std::size_t n)
{
    forEachRegister (0, n, [&] (auto d, std::size_t k) HWY_ATTR {
        hn::Vec<decltype (d)> re, im;
        hn::LoadInterleaved2 (d, z + 2 * k, re, im);
        const auto m = hn::Mul (hn::Max (hn::LoadU (d, magnitude + k), hn::Set (d, floor)), hn::Set (d, scale));
        hn::StoreInterleaved2 (hn::Mul (m, hn::Cos (d, im)), hn::Mul (m, hn::Sin (d, im)), d, z + 2 * k);
    });
}

// Four registers of outputs at a time, each summed over the taps in the register: no sum
// across lanes, and four chains of multiply-adds in flight where one would wait on its own
// latency. With `both`, the second filter's outputs come from the same loads of x. Every
// output is summed over the taps in the same order either way.
template <bool both>
HWY_INLINE void FirFilters (const float* tapsA, const float* tapsB, std::size_t numTaps, const float* x, float* yA,
                            float* yB, std::size_t count)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t i = 0;
    for (; i + 4 * lanes <= count; i += 4 * lanes)
    {
        auto a0 = hn::Zero (d), a1 = hn::Zero (d), a2 = hn::Zero (d), a3 = hn::Zero (d);
        auto b0 = hn::Zero (d), b1 = hn::Zero (d), b2 = hn::Zero (d), b3 = hn::Zero (d);
        const float* newest = x + i;
        for (std::size_t k = 0; k < numTaps; ++k)
        {
            const float* at = newest - k;
            const auto x0 = hn::LoadU (d, at), x1 = hn::LoadU (d, at + lanes);
            const auto x2 = hn::LoadU (d, at + 2 * lanes), x3 = hn::LoadU (d, at + 3 * lanes);
            const auto tapA = hn::Set (d, tapsA[k]);
            a0 = hn::MulAdd (tapA, x0, a0);
            a1 = hn::MulAdd (tapA, x1, a1);
            a2 = hn::MulAdd (tapA, x2, a2);
            a3 = hn::MulAdd (tapA, x3, a3);
            if constexpr (both)
            {
                const auto tapB = hn::Set (d, tapsB[k]);
                b0 = hn::MulAdd (tapB, x0, b0);
                b1 = hn::MulAdd (tapB, x1, b1);
                b2 = hn::MulAdd (tapB, x2, b2);
                b3 = hn::MulAdd (tapB, x3, b3);
            }
        }
        hn::StoreU (a0, d, yA + i);
        hn::StoreU (a1, d, yA + i + lanes);
        hn::StoreU (a2, d, yA + i + 2 * lanes);
        hn::StoreU (a3, d, yA + i + 3 * lanes);
        if constexpr (both)
        {
            hn::StoreU (b0, d, yB + i);
            hn::StoreU (b1, d, yB + i + lanes);
            hn::StoreU (b2, d, yB + i + 2 * lanes);
            hn::StoreU (b3, d, yB + i + 3 * lanes);
        }
    }
    auto rest = [&] (const float* taps, float* y) HWY_ATTR {
        forEachRegister (i, count, [&] (auto dd, std::size_t j) HWY_ATTR {
            auto sum = hn::Zero (dd);
            const float* newest = x + j;
            for (std::size_t k = 0; k < numTaps; ++k)
                sum = hn::MulAdd (hn::Set (dd, taps[k]), hn::LoadU (dd, newest - k), sum);
            hn::StoreU (sum, dd, y + j);
        });
    };
    rest (tapsA, yA);
    if constexpr (both)
        rest (tapsB, yB);
}

// One filter alone has four chains where the pair has eight, too few to hide the latency
// of a multiply-add behind the others: eight registers of outputs at a time, each summed
// over the taps in the same order, then the rest as FirFilters does it.
void FirFilter (const float* taps, std::size_t numTaps, const float* x, float* y, std::size_t count)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    constexpr std::size_t registers = 8;
    std::size_t i = 0;
    for (; i + registers * lanes <= count; i += registers * lanes)
    {
        hn::Vec<decltype (d)> sums[registers];
        for (auto& sum : sums)
            sum = hn::Zero (d);
        const float* newest = x + i;
        for (std::size_t k = 0; k < numTaps; ++k)
        {
            const float* at = newest - k;
            const auto tap = hn::Set (d, taps[k]);
            for (std::size_t r = 0; r < registers; ++r)
                sums[r] = hn::MulAdd (tap, hn::LoadU (d, at + r * lanes), sums[r]);
        }
        for (std::size_t r = 0; r < registers; ++r)
            hn::StoreU (sums[r], d, y + i + r * lanes);
    }
    FirFilters<false> (taps, nullptr, numTaps, x + i, y + i, nullptr, count - i);
}

void FirFilterPair (const float* tapsA, const float* tapsB, std::size_t numTaps, const float* x, float* yA, float* yB,
                    std::size_t count)
{
    FirFilters<true> (tapsA, tapsB, numTaps, x, yA, yB, count);
}

// A register of bins at a time summed over every partition, the sum kept in registers
// rather than stored and loaded again for each partition; partitions added in order. With
// `both`, the second filter's sums come from the same loads of x.
template <bool both>
HWY_INLINE void PartitionSumsOf (const float* hARe, const float* hAIm, const float* hBRe, const float* hBIm,
                                 const float* xRe, const float* xIm, std::size_t partitions, std::size_t newest,
                                 std::size_t n, float* yA, float* yB)
{
    forEachRegister (0, n, [&] (auto dd, std::size_t k) HWY_ATTR {
        auto aRe = hn::Zero (dd), aIm = hn::Zero (dd), bRe = hn::Zero (dd), bIm = hn::Zero (dd);
        std::size_t m = newest;
        for (std::size_t j = 0; j < partitions; ++j, m = (m == 0 ? partitions : m) - 1)
        {
            const std::size_t h = j * n + k, x = m * n + k;
            const auto xr = hn::LoadU (dd, xRe + x), xi = hn::LoadU (dd, xIm + x);
            const auto ar = hn::LoadU (dd, hARe + h), ai = hn::LoadU (dd, hAIm + h);
            aRe = hn::NegMulAdd (ai, xi, hn::MulAdd (ar, xr, aRe));
            aIm = hn::MulAdd (ai, xr, hn::MulAdd (ar, xi, aIm));
            if constexpr (both)
            {
                const auto br = hn::LoadU (dd, hBRe + h), bi = hn::LoadU (dd, hBIm + h);
                bRe = hn::NegMulAdd (bi, xi, hn::MulAdd (br, xr, bRe));
                bIm = hn::MulAdd (bi, xr, hn::MulAdd (br, xi, bIm));
            }
        }
        hn::StoreInterleaved2 (aRe, aIm, dd, yA + 2 * k);
        if constexpr (both)
            hn::StoreInterleaved2 (bRe, bIm, dd, yB + 2 * k);
    });
}

void PartitionSums (const float* hRe, const float* hIm, const float* xRe, const float* xIm, std::size_t partitions,
                    std::size_t newest, std::size_t n, float* y)
{
    PartitionSumsOf<false> (hRe, hIm, nullptr, nullptr, xRe, xIm, partitions, newest, n, y, nullptr);
}

void PartitionSumsPair (const float* hARe, const float* hAIm, const float* hBRe, const float* hBIm, const float* xRe,
                        const float* xIm, std::size_t partitions, std::size_t newest, std::size_t n, float* yA, float* yB)
{
    PartitionSumsOf<true> (hARe, hAIm, hBRe, hBIm, xRe, xIm, partitions, newest, n, yA, yB);
}
} // namespace HWY_NAMESPACE
} // namespace lumbrel
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// clang-format off
namespace lumbrel
{
HWY_EXPORT (NaturalLogs);
HWY_EXPORT (PolarSpectrum);
HWY_EXPORT (FirFilter);
HWY_EXPORT (FirFilterPair);
HWY_EXPORT (PartitionSums);
HWY_EXPORT (PartitionSumsPair);

void naturalLogs (const float* in, float floor, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (NaturalLogs) (in, floor, out, n);
}

void polarSpectrum (const float* magnitude, float floor, float scale, std::complex<float>* z, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (PolarSpectrum) (magnitude, floor, scale, reinterpret_cast<float*> (z), n);
}

void firFilter (const float* taps, std::size_t numTaps, const float* x, float* y, std::size_t count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FirFilter) (taps, numTaps, x, y, count);
}

void firFilterPair (const float* tapsA, const float* tapsB, std::size_t numTaps, const float* x, float* yA, float* yB,
                    std::size_t count) noexcept
{
    HWY_DYNAMIC_DISPATCH (FirFilterPair) (tapsA, tapsB, numTaps, x, yA, yB, count);
}

void partitionSums (const float* hRe, const float* hIm, const float* xRe, const float* xIm, std::size_t partitions,
                    std::size_t newest, std::size_t n, std::complex<float>* y) noexcept
{
    HWY_DYNAMIC_DISPATCH (PartitionSums) (hRe, hIm, xRe, xIm, partitions, newest, n, reinterpret_cast<float*> (y));
}

void partitionSumsPair (const float* hARe, const float* hAIm, const float* hBRe, const float* hBIm, const float* xRe,
                        const float* xIm, std::size_t partitions, std::size_t newest, std::size_t n,
                        std::complex<float>* yA, std::complex<float>* yB) noexcept
{
    HWY_DYNAMIC_DISPATCH (PartitionSumsPair) (hARe, hAIm, hBRe, hBIm, xRe, xIm, partitions, newest, n, reinterpret_cast<float*> (yA), reinterpret_cast<float*> (yB));
}
} // namespace lumbrel
// clang-format on
#endif
