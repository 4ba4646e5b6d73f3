#pragma once

#include <complex>

namespace lumbrel
{
/** The bins of two real frames a and b from the transform Z of a + ib (n values, n a power of
    two): a's and b's bins 0 to n/2. Runs on the machine's widest instructions. */
void splitPairedSpectrum (const std::complex<float>* z, std::complex<float>* a, std::complex<float>* b, int n) noexcept;

/** Which of the two frames of a paired transform a reader takes. */
enum class PairHalves
{
    first,
    second,
    both
};

/** power[k] = (|A[k]|^2 + |B[k]|^2) * weight for bins 0 to n/2 of the frames `halves` takes
    from Z, the transform of a + ib (n values), without writing either frame's bins: bit for
    bit the power of the bins splitPairedSpectrum gives, as BinMaths' power takes them. */
void pairedPower (const std::complex<float>* z, PairHalves halves, float weight, float* power, int n) noexcept;

/** The n values of Z = A + iB from the bins 0 to n/2 of two real frames, the upper half the
    conjugates of the lower; the imaginary parts of bins 0 and n/2 are left out, as a real
    inverse transform leaves them. */
void joinPairedSpectrum (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* z, int n) noexcept;

/** The bins 0 to n of a real frame of 2n samples from Z, the transform of its samples as n
    complex values (even samples real, odd ones imaginary): the even and odd samples are two
    real frames, whose bins meet through twiddles[k] = e^(i pi k / n), k <= n/2. z and x may
    be the same. */
void realSpectrumFromHalf (const std::complex<float>* z, const std::complex<float>* twiddles, std::complex<float>* x,
                           int n) noexcept;

/** The inverse of realSpectrumFromHalf: from the bins 0 to n of a real frame of 2n samples,
    the n complex values whose unnormalised inverse transform is the frame, as an inverse real
    transform gives it. The imaginary parts of bins 0 and n are left out. x and z may be the
    same. */
void halfFromRealSpectrum (const std::complex<float>* x, const std::complex<float>* twiddles, std::complex<float>* z,
                           int n) noexcept;
} // namespace lumbrel
