#include "Fft.h"

#include <cmath>
#include <utility>

namespace lumbrel
{
void Radix2Fft::prepare (int n)
{
    length = n;
    log2 = 0;
    while ((1 << log2) < n)
        ++log2;

    bitReverse.assign (static_cast<size_t> (n), 0);
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < log2; ++b)
            r |= ((i >> b) & 1) << (log2 - 1 - b);
        bitReverse[static_cast<size_t> (i)] = r;
    }

    constexpr double twoPi = 6.283185307179586476925286766559;
    twiddles.assign (static_cast<size_t> (n / 2), {});
    for (int k = 0; k < n / 2; ++k)
    {
        const double theta = (k * -twoPi) / n;
        twiddles[static_cast<size_t> (k)] = { static_cast<float> (std::cos (theta)),
                                              static_cast<float> (std::sin (theta)) };
    }
}

void Radix2Fft::transform (std::complex<float>* x, bool inverse) const noexcept
{
    const int n = length;

    for (int i = 0; i < n; ++i)
        if (i < bitReverse[static_cast<size_t> (i)])
            std::swap (x[i], x[bitReverse[static_cast<size_t> (i)]]);

    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len / 2;
        const int step = n / len;

        for (int b = 0; b < n; b += len)
        {
            for (int j = 0; j < half; ++j)
            {
                auto w = twiddles[static_cast<size_t> (j * step)];
                if (inverse)
                    w = std::conj (w);

                // Plain complex product: the library's operator* adds NaN recovery that
                // costs a call per butterfly and changes nothing for finite input.
                const auto v = x[b + j + half];
                const std::complex<float> t { w.real() * v.real() - w.imag() * v.imag(),
                                              w.real() * v.imag() + w.imag() * v.real() };
                const auto u = x[b + j];
                x[b + j] = u + t;
                x[b + j + half] = u - t;
            }
        }
    }
}
} // namespace lumbrel
