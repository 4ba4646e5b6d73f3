#pragma once

#include "AlignedVector.h"

#include <complex>
#include <cstdint>
#include <vector>

struct fftwf_plan_s;

namespace lumbrel
{
/** In-place complex FFT of a power-of-two length, unnormalised both ways:
    forward X[k] = sum x[n] e^(-2 pi i k n / N), inverse x[n] = sum X[k] e^(+2 pi i k n / N).
    Plain and portable: the reference the fast transform is checked against. */
class Radix2Fft
{
public:
    /** Builds the tables for length n (a power of two). Allocates. */
    void prepare (int n);

    void forward (std::complex<float>* data) const noexcept { transform (data, false); }
    void inverse (std::complex<float>* data) const noexcept { transform (data, true); }

    int length = 0;
    std::vector<int32_t> bitReverse;           // N entries
    std::vector<std::complex<float>> twiddles; // N/2 forward factors e^(-2 pi i k / N)

private:
    void transform (std::complex<float>* data, bool inverse) const noexcept;
};

/** The engine's transform: a real frame of N samples to its N/2 + 1 bins and back, with the
    conventions of Radix2Fft (unnormalised; the inverse treats the bins as the lower half of a
    conjugate-symmetric spectrum and ignores the imaginary parts of bins 0 and N/2).
    FFTW does the work; the radix-2 transform can stand in for it as the reference.
    Buffers passed in must come from an AlignedVector. */
class Fft
{
public:
    enum class Kind
    {
        fftw,
        radix2
    };

    Fft() = default;
    ~Fft();
    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    /** Makes the plans for length n (a power of two). Allocates and takes a process-wide
        lock: call it from preparation, never from the audio thread. */
    void prepare (int n, Kind kind = Kind::fftw);

    /** N samples in, N/2 + 1 bins out. */
    void forward (const float* frame, std::complex<float>* bins) noexcept;
    /** N/2 + 1 bins in (overwritten as work space), N samples out. */
    void inverse (std::complex<float>* bins, float* frame) noexcept;

    /** Whether two frames may go through forwardPair and inversePair: true where one complex
        transform of both costs less than two real ones (FFTW at N = 2048). */
    bool pairs() const noexcept { return pairForwardPlan != nullptr; }
    /** Two frames held as one complex frame of N values, a + ib, to the bins of each, as
        forward gives them to within rounding. */
    void forwardPair (const std::complex<float>* frames, std::complex<float>* binsA, std::complex<float>* binsB) noexcept;
    /** The bins of two frames to one complex frame of N values, a + ib, as inverse gives each
        to within rounding. */
    void inversePair (const std::complex<float>* binsA, const std::complex<float>* binsB,
                      std::complex<float>* frames) noexcept;

    int length = 0;

private:
    void releasePlans();

    Kind kind = Kind::fftw;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
    fftwf_plan_s* pairForwardPlan = nullptr;
    fftwf_plan_s* pairInversePlan = nullptr;
    AlignedVector<std::complex<float>> pairSpectrum; // the N bins of a paired transform
    Radix2Fft radix2;
    std::vector<std::complex<float>> work; // the full complex frame of the radix-2 path
};
} // namespace lumbrel
