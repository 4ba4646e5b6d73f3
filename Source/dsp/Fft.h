#pragma once

#include "AlignedVector.h"
#include "SharedTables.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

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
    Buffers passed in must come from an AlignedVector.

    FFTW's plans of a length are made once in the process and shared by every transform of
    that length while any holds them: executing a plan is thread-safe, and the same estimated
    plan gives the same bits whichever instance made it. A transform keeps the plans of the
    last few lengths it was prepared for, so preparing it again for one of those allocates
    nothing and takes no lock. */
class Fft
{
public:
    enum class Kind
    {
        fftw,         // FFTW's complex transform of N/2 and our own pass (faster than its estimated real
                      // plans), and two frames of 2048 at once as one complex frame
        fftwUnpaired, // the same for single frames, pairing none
        radix2
    };

    Fft() = default;
    ~Fft();
    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    /** Makes the plans for length n (a power of two), or finds them among those shared.
        Allocates and takes a process-wide lock unless this transform still holds the plans
        of n from an earlier preparation (the radix-2 kind: was prepared for n or longer):
        call it from preparation. */
    void prepare (int n, Kind kind = Kind::fftw);

    /** N samples in, N/2 + 1 bins out. */
    void forward (const float* frame, std::complex<float>* bins) noexcept;
    /** N/2 + 1 bins in (overwritten as work space), N samples out. */
    void inverse (std::complex<float>* bins, float* frame) noexcept;

    /** Whether two frames may go through forwardPair and inversePair: true where one complex
        transform of both costs less than two real ones (FFTW at N = 2048). */
    bool pairs() const noexcept;
    /** Two frames held as one complex frame of N values, a + ib, to the bins of each, as
        forward gives them to within rounding. */
    void forwardPair (const std::complex<float>* frames, std::complex<float>* binsA, std::complex<float>* binsB) noexcept;
    /** The N values of the same transform, not taken apart, for a reader that needs less
        than both frames' bins (PairedSpectra.h). `z` is aligned as an AlignedVector is. */
    void forwardPairJoined (const std::complex<float>* frames, std::complex<float>* z) noexcept;
    /** The bins of two frames to one complex frame of N values, a + ib, as inverse gives each
        to within rounding. */
    void inversePair (const std::complex<float>* binsA, const std::complex<float>* binsB,
                      std::complex<float>* frames) noexcept;

    int length = 0;

    struct Plans;     // FFTW's plans of one length, shared by every transform of that length (Fft.cpp)
    struct HalfPlans; // the complex transforms of half a length and their twiddles, shared alike

private:
    Kind kind = Kind::fftw;
    SharedTables<int, std::unique_ptr<const Plans>> held; // by length; a plan stays where FFTW made it
    const Plans* plans = nullptr;                         // of this length
    AlignedVector<std::complex<float>> pairSpectrum;      // the N bins of a paired transform
    SharedTables<int, std::unique_ptr<const HalfPlans>> halfHeld; // by length, for the halved kind
    const HalfPlans* halfPlans = nullptr;
    Radix2Fft radix2;
    std::vector<std::complex<float>> work; // the full complex frame of the radix-2 path
};
} // namespace lumbrel
