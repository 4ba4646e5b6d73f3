#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** In-place complex FFT of a power-of-two length, unnormalised both ways:
    forward X[k] = sum x[n] e^(-2 pi i k n / N), inverse x[n] = sum X[k] e^(+2 pi i k n / N).
    Any transform with this interface and these conventions can stand in for it. */
class Radix2Fft
{
public:
    /** Builds the tables for length n (a power of two). Allocates. */
    void prepare (int n);

    void forward (std::complex<float>* data) const noexcept { transform (data, false); }
    void inverse (std::complex<float>* data) const noexcept { transform (data, true); }

    int length = 0;
    int log2 = 0;
    std::vector<int32_t> bitReverse;             // N entries
    std::vector<std::complex<float>> twiddles;   // N/2 forward factors e^(-2 pi i k / N)

private:
    void transform (std::complex<float>* data, bool inverse) const noexcept;
};

using Fft = Radix2Fft;
} // namespace lumbrel
