#pragma once

#include <complex>
#include <cstddef>

namespace lumbrel
{
/** out[k] = ln (max (in[k], floor)). */
void naturalLogs (const float* in, float floor, float* out, std::size_t n) noexcept;

/** z[k] = scale * max (magnitude[k], floor) * e^(i Im z[k]): a magnitude and the phases in a
    log spectrum's imaginary parts to a spectrum. */
void polarSpectrum (const float* magnitude, float floor, float scale, std::complex<float>* z, std::size_t n) noexcept;

/** y[i] = sum over k < numTaps of taps[k] x[i - k], for i < count: x reaches numTaps - 1
    samples back. */
void firFilter (const float* taps, std::size_t numTaps, const float* x, float* y, std::size_t count) noexcept;

/** firFilter of one x through two filters at once: yA through tapsA, yB through tapsB. */
void firFilterPair (const float* tapsA, const float* tapsB, std::size_t numTaps, const float* x, float* yA, float* yB,
                    std::size_t count) noexcept;

/** y[k] = sum over j < partitions of h_j[k] x_m[k], m = (newest - j) mod partitions, over n bins:
    partition j of h (at j n, real and imaginary parts apart) meets the spectrum in the ring x
    j places before the newest. */
void partitionSums (const float* hRe, const float* hIm, const float* xRe, const float* xIm, std::size_t partitions,
                    std::size_t newest, std::size_t n, std::complex<float>* y) noexcept;

/** partitionSums of one ring x through two filters at once: yA through hA, yB through hB. */
void partitionSumsPair (const float* hARe, const float* hAIm, const float* hBRe, const float* hBIm, const float* xRe,
                        const float* xIm, std::size_t partitions, std::size_t newest, std::size_t n,
                        std::complex<float>* yA, std::complex<float>* yB) noexcept;
} // namespace lumbrel
