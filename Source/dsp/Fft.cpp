#include "Fft.h"
#include "dsp/simd/PairedSpectra.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace lumbrel
{
void Radix2Fft::prepare (int n)
{
    length = n;
    int log2 = 0;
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

namespace
{
// FFTW's planner keeps global state and is not thread-safe, while hosts prepare several
// instances on several threads at once. Each binary of ours links its own copy of FFTW and
// keeps its symbols to itself, so no other binary or plug-in plans through it, and this lock
// covers every plan it makes. Executing a plan needs no lock.
//
// That copy also keeps the tables its plans share in globals of its own. A host that unloads
// the plug-in would lose them unfreed, each time; once no plan is left, they are freed as the
// module (or the program) ends.
struct Planner
{
    std::mutex lock;
    int lengthsWithPlans = 0;

    ~Planner()
    {
        if (lengthsWithPlans == 0)
            fftwf_cleanup();
    }
};

Planner& planner()
{
    static Planner p;
    return p;
}
} // namespace

// Two real frames of 2048 as one complex frame, a + ib: one complex plan each way.
struct Fft::Plans
{
    fftwf_plan_s* pairForward = nullptr;
    fftwf_plan_s* pairInverse = nullptr;

    explicit Plans (int n)
    {
        auto& p = planner();
        const std::lock_guard<std::mutex> guard (p.lock);

        // Plans are made on buffers aligned as the engine's are, so the new-array execute
        // functions may run them on any of the engine's buffers. Estimating keeps preparation
        // in the order of a millisecond; measuring would take seconds per instance, and the
        // last bits of a render would depend on the wisdom a machine has.
        AlignedVector<std::complex<float>> pair (static_cast<size_t> (n)), pairBins (static_cast<size_t> (n));
        auto* in = reinterpret_cast<fftwf_complex*> (pair.data());
        auto* out = reinterpret_cast<fftwf_complex*> (pairBins.data());
        pairForward = fftwf_plan_dft_1d (n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        pairInverse = fftwf_plan_dft_1d (n, out, in, FFTW_BACKWARD, FFTW_ESTIMATE);
        ++p.lengthsWithPlans;
    }

    ~Plans()
    {
        auto& p = planner();
        const std::lock_guard<std::mutex> guard (p.lock);
        fftwf_destroy_plan (pairForward);
        fftwf_destroy_plan (pairInverse);
        --p.lengthsWithPlans;
    }

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;
};

// The halved kind: a real frame of N samples is N/2 complex values, even samples real and odd
// ones imaginary, through FFTW's complex transforms of N/2, with the twiddles e^(i pi k / (N/2))
// that join and part the two halves' bins.
struct Fft::HalfPlans
{
    fftwf_plan_s* forward = nullptr;
    fftwf_plan_s* inverse = nullptr;
    AlignedVector<std::complex<float>> twiddles;

    explicit HalfPlans (int n)
    {
        const int h = n / 2;
        constexpr double pi = 3.14159265358979323846;
        twiddles.resize (static_cast<size_t> (h / 2 + 1));
        for (int k = 0; k <= h / 2; ++k)
            twiddles[static_cast<size_t> (k)] = { static_cast<float> (std::cos (pi * k / h)), static_cast<float> (std::sin (pi * k / h)) };

        auto& p = planner();
        const std::lock_guard<std::mutex> guard (p.lock);
        AlignedVector<std::complex<float>> a (static_cast<size_t> (h)), b (static_cast<size_t> (h));
        auto* in = reinterpret_cast<fftwf_complex*> (a.data());
        auto* out = reinterpret_cast<fftwf_complex*> (b.data());
        forward = fftwf_plan_dft_1d (h, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_1d (h, out, in, FFTW_BACKWARD, FFTW_ESTIMATE);
        ++p.lengthsWithPlans;
    }

    ~HalfPlans()
    {
        auto& p = planner();
        const std::lock_guard<std::mutex> guard (p.lock);
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        --p.lengthsWithPlans;
    }

    HalfPlans (const HalfPlans&) = delete;
    HalfPlans& operator= (const HalfPlans&) = delete;
};

Fft::~Fft() = default;

void Fft::prepare (int n, Kind newKind)
{
    kind = newKind;
    length = n;

    if (kind == Kind::radix2)
    {
        radix2.prepare (n);
        work.assign (static_cast<size_t> (n), {});
        plans = nullptr;
        return;
    }

    // A single real frame goes through FFTW's complex transform of half its length: its
    // estimated real plans take about twice as long at every length the engine runs.
    halfPlans = halfHeld.hold (n, [n] { return std::make_unique<const HalfPlans> (n); }).get();
    plans = nullptr;

    // Two frames of 2048 as one complex frame cost less than two single ones.
    if (kind == Kind::fftw && n == 2048)
    {
        pairSpectrum.assign (static_cast<size_t> (n), {});
        plans = held.hold (n, [n] { return std::make_unique<const Plans> (n); }).get();
    }
}

bool Fft::pairs() const noexcept
{
    return plans != nullptr;
}

void Fft::forward (const float* frame, std::complex<float>* bins) noexcept
{
    if (kind != Kind::radix2)
    {
        // An out-of-place complex transform leaves its input alone; its N/2 values are taken
        // apart into the N/2 + 1 bins where they lie.
        fftwf_execute_dft (halfPlans->forward, reinterpret_cast<fftwf_complex*> (const_cast<float*> (frame)),
                           reinterpret_cast<fftwf_complex*> (bins));
        realSpectrumFromHalf (bins, halfPlans->twiddles.data(), bins, length / 2);
        return;
    }

    for (int i = 0; i < length; ++i)
        work[static_cast<size_t> (i)] = { frame[i], 0.0f };
    radix2.forward (work.data());
    std::copy (work.begin(), work.begin() + length / 2 + 1, bins);
}

void Fft::inverse (std::complex<float>* bins, float* frame) noexcept
{
    if (kind != Kind::radix2)
    {
        halfFromRealSpectrum (bins, halfPlans->twiddles.data(), bins, length / 2);
        fftwf_execute_dft (halfPlans->inverse, reinterpret_cast<fftwf_complex*> (bins), reinterpret_cast<fftwf_complex*> (frame));
        return;
    }

    const int half = length / 2;
    work[0] = { bins[0].real(), 0.0f };
    work[static_cast<size_t> (half)] = { bins[half].real(), 0.0f };
    for (int k = 1; k < half; ++k)
    {
        work[static_cast<size_t> (k)] = bins[k];
        work[static_cast<size_t> (length - k)] = std::conj (bins[k]);
    }
    radix2.inverse (work.data());
    for (int i = 0; i < length; ++i)
        frame[i] = work[static_cast<size_t> (i)].real();
}

void Fft::forwardPair (const std::complex<float>* frames, std::complex<float>* binsA, std::complex<float>* binsB) noexcept
{
    forwardPairJoined (frames, pairSpectrum.data());
    splitPairedSpectrum (pairSpectrum.data(), binsA, binsB, length);
}

void Fft::forwardPairJoined (const std::complex<float>* frames, std::complex<float>* z) noexcept
{
    fftwf_execute_dft (plans->pairForward, reinterpret_cast<fftwf_complex*> (const_cast<std::complex<float>*> (frames)),
                       reinterpret_cast<fftwf_complex*> (z));
}

void Fft::inversePair (const std::complex<float>* binsA, const std::complex<float>* binsB,
                       std::complex<float>* frames) noexcept
{
    auto* z = pairSpectrum.data();
    joinPairedSpectrum (binsA, binsB, z, length);
    fftwf_execute_dft (plans->pairInverse, reinterpret_cast<fftwf_complex*> (z), reinterpret_cast<fftwf_complex*> (frames));
}
} // namespace lumbrel
