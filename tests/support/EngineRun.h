// The engine driven headless, as the plug-in's audio thread drives it, with nothing of JUCE:
// channels are plain vectors of samples, the material seeded noise and sines.
#pragma once

#include "dsp/ResonanceSuppressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace lumbrel::test
{
using Channels = std::vector<std::vector<float>>;

inline constexpr double pi = 3.14159265358979323846;

inline constexpr StereoMode allStereoModes[] = { StereoMode::linked, StereoMode::leftRight, StereoMode::midSide };

inline const char* nameOf (StereoMode mode)
{
    return mode == StereoMode::linked ? "linked" : mode == StereoMode::leftRight ? "L/R" : "M/S";
}

inline Channels silentChannels (int count, int length)
{
    return Channels (static_cast<std::size_t> (count), std::vector<float> (static_cast<std::size_t> (length), 0.0f));
}

/** Seeded uniform numbers from the 48-bit linear congruential recurrence of drand48, which
    the tests' material has always been drawn from: a seed gives the same noise on every
    machine, and the margins the tests were set with stay as they were. */
class SeededRandom
{
public:
    explicit SeededRandom (int64_t seed) noexcept : state (static_cast<uint64_t> (seed)) {}

    /** In [0, 1). */
    float nextFloat() noexcept
    {
        const float v = static_cast<float> (next32()) / 4294967296.0f;
        return v == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : v;
    }

    /** In [0, 1). */
    double nextDouble() noexcept { return next32() / 4294967296.0; }

private:
    uint32_t next32() noexcept
    {
        state = (state * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        return static_cast<uint32_t> (state >> 16);
    }

    uint64_t state;
};

/** Adds white noise of peak `level`, seeded, over `length` samples from `start` (all of them by default). */
inline void addNoise (std::vector<float>& channel, float level, int64_t seed, int start = 0, int length = -1)
{
    SeededRandom random (seed);
    const int end = length < 0 ? static_cast<int> (channel.size()) : start + length;
    for (int i = start; i < end; ++i)
        channel[static_cast<std::size_t> (i)] += level * (random.nextFloat() * 2.0f - 1.0f);
}

inline void addSine (std::vector<float>& channel, double hz, float level, double rate)
{
    for (std::size_t i = 0; i < channel.size(); ++i)
        channel[i] += level * static_cast<float> (std::sin (2.0 * pi * hz * static_cast<double> (i) / rate));
}

/** RMS level in dB of a sine's frequency within [start, end): the signal correlated with the
    frequency, so noise around it hardly counts. */
inline double toneLevelDb (const std::vector<float>& b, double hz, double rate, int start, int end)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double phase = 2.0 * pi * hz * i / rate;
        re += b[static_cast<std::size_t> (i)] * std::cos (phase);
        im += b[static_cast<std::size_t> (i)] * std::sin (phase);
    }
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / (end - start) + 1e-12);
}

/** Denormals flushed to zero while it lives, as the plug-in's processBlock runs the engine
    (and hosts their audio threads): the tests hear the arithmetic the plug-in runs. */
class FlushDenormals
{
public:
    FlushDenormals() noexcept
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040); // flush to zero, and read denormals as zero
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr"
                     : "=r"(saved));
        const uint64_t flushing = saved | (uint64_t { 1 } << 24);
        asm volatile("msr fpcr, %0"
                     :
                     : "r"(flushing));
#endif
    }

    ~FlushDenormals()
    {
#if defined(__SSE__)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0"
                     :
                     : "r"(saved));
#endif
    }

    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
#if defined(__SSE__)
    unsigned int saved = 0;
#else
    uint64_t saved = 0;
#endif
};

/** An engine with these settings and options, prepared at `rate` as the plug-in prepares it.
    Held by pointer, since an engine does not move. */
inline std::unique_ptr<ResonanceSuppressor> preparedEngine (double rate, const EngineSettings& settings = {},
                                                            const EngineOptions& options = {})
{
    auto engine = std::make_unique<ResonanceSuppressor>();
    engine->settings = settings;
    engine->options = options;
    prepare (*engine, rate);
    return engine;
}

/** One host block: `count` samples of the main channels (one or two) from `start`, in place,
    with the sidechain channels (none, one or two) from the same position. */
inline void processStretch (ResonanceSuppressor& engine, Channels& main, const Channels& sidechain, int start, int count)
{
    if (main.size() > 2 || sidechain.size() > 2)
        throw std::invalid_argument ("the plug-in's buses carry at most two channels each");

    float* mainAt[2] = {};
    const float* sidechainAt[2] = {};
    std::transform (main.begin(), main.end(), mainAt, [start] (std::vector<float>& c) { return c.data() + start; });
    std::transform (sidechain.begin(), sidechain.end(), sidechainAt, [start] (const std::vector<float>& c) { return c.data() + start; });

    const FlushDenormals flush;
    processBlock (engine, mainAt, static_cast<int> (main.size()), sidechainAt, static_cast<int> (sidechain.size()), count);
}

/** Runs `main` through the engine in blocks of `blockSize`, beside `sidechain`, and returns
    the main output. */
inline Channels render (ResonanceSuppressor& engine, Channels main, const Channels& sidechain, int blockSize)
{
    const int length = main.empty() ? 0 : static_cast<int> (main[0].size());
    for (int start = 0; start < length; start += blockSize)
        processStretch (engine, main, sidechain, start, std::min (blockSize, length - start));
    return main;
}

/** Channels `first` to `first + count - 1` of `c`. */
inline Channels channelsOf (const Channels& c, int first, int count)
{
    return Channels (c.begin() + first, c.begin() + first + count);
}
/** How far the engine takes a steady tone in noise down, in dB, with these settings: the
    tone's level over the second half of the input against the same stretch of the output,
    which lags by the engine's latency. One channel a second long, in blocks of 512 samples. */
inline double steadyToneCutDb (const EngineSettings& settings, double hz, float toneLevel, float noiseLevel,
                               double rate = 48000.0)
{
    const int length = static_cast<int> (rate);
    auto in = silentChannels (1, length);
    addNoise (in[0], noiseLevel, 5);
    addSine (in[0], hz, toneLevel, rate);

    const auto engine = preparedEngine (rate, settings);
    const auto out = render (*engine, in, {}, 512);
    const int latency = engine->latencySamples();
    return toneLevelDb (in[0], hz, rate, length / 2 - latency, length - latency) - toneLevelDb (out[0], hz, rate, length / 2, length);
}
} // namespace lumbrel::test
