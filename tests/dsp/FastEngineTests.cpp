// The fast arithmetic (FFTW, vectorised per-bin maths), the skipping of silent frames and of
// the display nobody watches or asks for, held against the plain path.
#include "dsp/simd/BinMaths.h"
#include "dsp/simd/PairedSpectra.h"
#include "support/EngineRun.h"
#include "support/InstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
constexpr double rate = 48000.0;

// Ringing resonances that swell and fade over noise, with sibilant bursts: the demo's kind
// of material, slightly different on the two channels.
Channels resonantMaterial (int channels, int length)
{
    auto b = silentChannels (channels, length);
    SeededRandom random (2026);
    const double twoPi = 2.0 * pi;
    for (size_t i = 0; i < static_cast<size_t> (length); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        double ring = 0.0;
        for (int r = 0; r < 3; ++r)
            ring += 0.12 * (0.6 + 0.4 * std::sin (twoPi * (0.3 + 0.2 * r) * t)) * std::sin (twoPi * (2500.0 + 1700.0 * r) * t);
        const double phase = std::fmod (t, 0.75);
        const double burst = phase < 0.12 ? std::sin (pi * phase / 0.12) : 0.0;
        for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
            b[ch][i] = static_cast<float> ((1.0 - 0.3 * static_cast<double> (ch)) * ring + 0.25 * burst * std::sin (twoPi * 7500.0 * t) + 0.08 * (random.nextDouble() * 2.0 - 1.0));
    }
    return b;
}

// Stereo material on the main bus, then a stereo sidechain carrying other tones over noise.
Channels materialWithSidechain (int length)
{
    auto b = resonantMaterial (4, length);
    for (size_t ch = 2; ch < 4; ++ch)
    {
        std::fill (b[ch].begin(), b[ch].end(), 0.0f);
        addNoise (b[ch], 0.05f, 40 + static_cast<int64_t> (ch));
        addSine (b[ch], ch == 2 ? 4400.0 : 1900.0, 0.3f, rate);
    }
    return b;
}

struct Settings
{
    StereoMode stereoMode = StereoMode::linked;
    bool hard = false, delta = false, sidechain = false;
};

lumbrel::EngineSettings engineSettings (const Settings& s)
{
    lumbrel::EngineSettings settings;
    settings.stereoMode = s.stereoMode;
    settings.mode = s.hard ? ReductionMode::hard : ReductionMode::soft;
    settings.delta = s.delta;
    settings.sidechain = s.sidechain;
    settings.depth = 12.0f;
    return settings;
}

// Each way the main bus and the detection are set up, as the display's tests run them.
struct ModeCase
{
    const char* what;
    int mainChannels;
    Settings settings;
};
const ModeCase everyMode[] = {
    { "mono", 1, { StereoMode::linked, false, false, false } },
    { "stereo linked", 2, { StereoMode::linked, false, false, false } },
    { "L / R, hard, delta", 2, { StereoMode::leftRight, true, true, false } },
    { "mid / side", 2, { StereoMode::midSide, false, false, false } },
    { "sidechain", 2, { StereoMode::linked, false, false, true } },
};

// The first two channels of `in` on the main bus, the next two on the sidechain when it is on.
Channels process (const Channels& in, const Settings& s, lumbrel::EngineOptions options, int blockSize = 512)
{
    const auto engine = preparedEngine (rate, engineSettings (s), options);
    return render (*engine, channelsOf (in, 0, 2), s.sidechain ? channelsOf (in, 2, 2) : Channels {}, blockSize);
}

// RMS of the difference of two renders, in dB relative to full scale.
double differenceDb (const Channels& a, const Channels& b)
{
    double sum = 0.0;
    for (size_t ch = 0; ch < a.size(); ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
        {
            const double d = static_cast<double> (a[ch][i]) - b[ch][i];
            sum += d * d;
        }
    return 10.0 * std::log10 (sum / static_cast<double> (a.size() * a[0].size()) + 1e-300);
}
} // namespace

TEST (Fft, RealTransformMatchesTheRadix2Reference)
{
    for (int n : { 8, 2048, 4096, 8192 })
    {
        lumbrel::Fft fast, reference;
        fast.prepare (n, lumbrel::Fft::Kind::fftw);
        reference.prepare (n, lumbrel::Fft::Kind::radix2);

        SeededRandom random (n);
        lumbrel::AlignedVector<float> frame (static_cast<size_t> (n)), back (frame.size()), referenceBack (frame.size());
        for (auto& v : frame)
            v = random.nextFloat() * 2.0f - 1.0f;

        lumbrel::AlignedVector<std::complex<float>> bins (static_cast<size_t> (n / 2 + 1)), referenceBins (bins.size());
        fast.forward (frame.data(), bins.data());
        reference.forward (frame.data(), referenceBins.data());
        // Rounding of a sum of n terms of size 1: well under 1e-5 of the sqrt(n) spectrum.
        const float tolerance = 1e-5f * std::sqrt (static_cast<float> (n)) * 10.0f;
        for (size_t k = 0; k < bins.size(); ++k)
            ASSERT_LT (std::abs (bins[k] - referenceBins[k]), tolerance) << "n " << n << " bin " << k;

        fast.inverse (bins.data(), back.data());
        reference.inverse (referenceBins.data(), referenceBack.data());
        for (size_t i = 0; i < frame.size(); ++i)
        {
            ASSERT_NEAR (back[i] / n, frame[i], 1e-5f) << "n " << n << " at " << i;
            ASSERT_NEAR (referenceBack[i] / n, frame[i], 1e-5f) << "n " << n << " at " << i;
        }
    }
}

TEST (Fft, RealTransformThroughHalfItsLengthMatchesTheRadix2ReferenceOnEveryInstructionSet)
{
    // The halved kind runs a real frame as half as many complex values and parts their bins
    // itself: every bin of the frame must come out as the reference gives it, and back, from
    // lengths whose bins fill no register to the longest the engine designs filters on.
    struct Case
    {
        int length;
    };
    const Case cases[] = { { 8 }, { 64 }, { 128 }, { 512 }, { 2048 }, { 8192 } };
    for (const auto& c : cases)
    {
        const int n = c.length;
        lumbrel::Fft halved, reference;
        halved.prepare (n, lumbrel::Fft::Kind::fftwUnpaired);
        reference.prepare (n, lumbrel::Fft::Kind::radix2);

        SeededRandom random (n + 1);
        lumbrel::AlignedVector<float> frame (static_cast<size_t> (n)), back (frame.size());
        for (auto& v : frame)
            v = random.nextFloat() * 2.0f - 1.0f;
        lumbrel::AlignedVector<std::complex<float>> bins (static_cast<size_t> (n / 2 + 1)), referenceBins (bins.size());
        reference.forward (frame.data(), referenceBins.data());
        const float tolerance = 1e-5f * std::sqrt (static_cast<float> (n)) * 10.0f; // as for FFTW's real transform

        lumbrel::test::forEachInstructionSet ([&] {
            halved.forward (frame.data(), bins.data());
            for (size_t k = 0; k < bins.size(); ++k)
                ASSERT_LT (std::abs (bins[k] - referenceBins[k]), tolerance) << "n " << n << " bin " << k;

            // The imaginary parts of bins 0 and N/2 are ignored, as the real inverse ignores them.
            bins[0] += std::complex<float> (0.0f, 3.0f);
            bins[bins.size() - 1] += std::complex<float> (0.0f, -3.0f);
            halved.inverse (bins.data(), back.data());
            for (size_t i = 0; i < frame.size(); ++i)
                ASSERT_NEAR (back[i] / n, frame[i], 1e-5f) << "n " << n << " at " << i;
        });
    }
}

TEST (Fft, TwoFramesThroughOneTransformMatchTheRadix2ReferenceOfEach)
{
    // A loud frame and one 40 dB quieter, as two channels of a mix often are: each must come
    // out as its own transform would give it, and back, on every instruction set the
    // processor has.
    constexpr int n = 2048;
    lumbrel::Fft fast, reference;
    fast.prepare (n, lumbrel::Fft::Kind::fftw);
    reference.prepare (n, lumbrel::Fft::Kind::radix2);
    ASSERT_TRUE (fast.pairs());
    EXPECT_FALSE (reference.pairs()); // the reference arithmetic keeps one transform per frame

    SeededRandom random (7);
    lumbrel::AlignedVector<std::complex<float>> frames (n), back (n);
    lumbrel::AlignedVector<float> a (n), b (n);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        a[i] = random.nextFloat() * 2.0f - 1.0f;
        b[i] = 0.01f * (random.nextFloat() * 2.0f - 1.0f);
        frames[i] = { a[i], b[i] };
    }

    const size_t bins = n / 2 + 1;
    lumbrel::AlignedVector<std::complex<float>> binsA (bins), binsB (bins), referenceA (bins), referenceB (bins);
    reference.forward (a.data(), referenceA.data());
    reference.forward (b.data(), referenceB.data());
    const float tolerance = 1e-5f * std::sqrt (static_cast<float> (n)) * 10.0f; // as for one real frame

    lumbrel::test::forEachInstructionSet ([&] {
        fast.forwardPair (frames.data(), binsA.data(), binsB.data());
        for (size_t k = 0; k < bins; ++k)
        {
            ASSERT_LT (std::abs (binsA[k] - referenceA[k]), tolerance) << "bin " << k;
            ASSERT_LT (std::abs (binsB[k] - referenceB[k]), tolerance) << "bin " << k;
        }

        // The imaginary parts of bins 0 and N/2 are ignored, as the real inverse ignores them.
        binsA[0] += std::complex<float> (0.0f, 3.0f);
        binsB[bins - 1] += std::complex<float> (0.0f, -3.0f);
        fast.inversePair (binsA.data(), binsB.data(), back.data());
        for (size_t i = 0; i < back.size(); ++i)
        {
            ASSERT_NEAR (back[i].real() / n, a[i], 1e-5f) << "at " << i;
            ASSERT_NEAR (back[i].imag() / n, b[i], 1e-5f) << "at " << i;
        }
    });
}

TEST (Fft, PairedSpectraComeApartTogetherAndToPowersBitForBitOnEveryInstructionSet)
{
    // Every output follows the split and join of a paired transform bit for bit, so each
    // instruction set must round every bin as the plain formula does, signed zeros included
    // (bins whose mirror is equal to them cancel to zero), and the powers taken straight from
    // the pair must be those of the split bins.
    struct Case
    {
        const char* what;
        int n;
        bool mirrored; // Z[n - k] = Z[k]
    };
    const Case cases[] = {
        { "noise, 2048", 2048, false },
        { "mirrored bins, 2048", 2048, true },
        { "noise, 64", 64, false },
    };
    auto sameBits = [] (float x, float y) { return std::memcmp (&x, &y, sizeof x) == 0; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto size = static_cast<size_t> (c.n), half = size / 2;
        std::vector<std::complex<float>> z (size);
        uint32_t seed = 12345;
        auto next = [&seed] { return static_cast<float> ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f; };
        for (auto& v : z)
            v = { next() * 1e3f, -next() };
        if (c.mirrored)
            for (size_t k = 1; k < half; ++k)
                z[size - k] = z[k];

        std::vector<std::complex<float>> expectedA (half + 1), expectedB (half + 1), expectedZ (size);
        for (size_t k = 0; k <= half; ++k)
        {
            const auto p = z[k], q = z[(size - k) & (size - 1)];
            expectedA[k] = { 0.5f * (p.real() + q.real()), 0.5f * (p.imag() - q.imag()) };
            expectedB[k] = { 0.5f * (p.imag() + q.imag()), 0.5f * (q.real() - p.real()) };
        }
        expectedZ[0] = { expectedA[0].real(), expectedB[0].real() };
        expectedZ[half] = { expectedA[half].real(), expectedB[half].real() };
        for (size_t k = 1; k < half; ++k)
        {
            const auto a = expectedA[k], b = expectedB[k];
            expectedZ[k] = { a.real() - b.imag(), a.imag() + b.real() };
            expectedZ[size - k] = { a.real() + b.imag(), b.real() - a.imag() };
        }

        lumbrel::test::forEachInstructionSet ([&] {
            std::vector<std::complex<float>> a (half + 1), b (half + 1), joined (size);
            lumbrel::splitPairedSpectrum (z.data(), a.data(), b.data(), c.n);
            lumbrel::joinPairedSpectrum (expectedA.data(), expectedB.data(), joined.data(), c.n);
            for (size_t k = 0; k <= half; ++k)
            {
                ASSERT_TRUE (sameBits (a[k].real(), expectedA[k].real()) && sameBits (a[k].imag(), expectedA[k].imag())) << "a, bin " << k;
                ASSERT_TRUE (sameBits (b[k].real(), expectedB[k].real()) && sameBits (b[k].imag(), expectedB[k].imag())) << "b, bin " << k;
            }
            for (size_t k = 0; k < size; ++k)
                ASSERT_TRUE (sameBits (joined[k].real(), expectedZ[k].real()) && sameBits (joined[k].imag(), expectedZ[k].imag()))
                    << "z, bin " << k;

            // The powers straight from the pair, as detection takes them from the split bins.
            struct Halves
            {
                lumbrel::PairHalves halves;
                const std::complex<float>* first;
                const std::complex<float>* second;
            };
            const Halves halves[] = {
                { lumbrel::PairHalves::first, a.data(), nullptr },
                { lumbrel::PairHalves::second, b.data(), nullptr },
                { lumbrel::PairHalves::both, a.data(), b.data() },
            };
            for (const auto& h : halves)
            {
                std::vector<float> fromSplit (half + 1), fromPair (half + 1);
                lumbrel::vectorBinMaths().power (h.first, h.second, 0.37f, fromSplit.data(), half + 1);
                lumbrel::pairedPower (z.data(), h.halves, 0.37f, fromPair.data(), c.n);
                for (size_t k = 0; k <= half; ++k)
                    ASSERT_TRUE (sameBits (fromPair[k], fromSplit[k])) << "power of halves " << static_cast<int> (h.halves) << ", bin " << k;
            }
        });
    }
}

TEST (Fft, InstancesPreparedOnManyThreadsAtOnceTransformAlike)
{
    // Hosts prepare instances on several threads at once; every plan must come out whole.
    const auto in = resonantMaterial (2, 24000);
    const auto expected = process (in, {}, {});

    std::vector<Channels> outputs (4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < outputs.size(); ++t)
        threads.emplace_back ([&, t] {
            for (double r : { 96000.0, 192000.0, 44100.0 }) // re-planning at other lengths
            {
                lumbrel::ResonanceSuppressor e;
                lumbrel::prepare (e, r);
            }
            outputs[t] = process (in, {}, {});
        });
    for (auto& t : threads)
        t.join();

    for (const auto& out : outputs)
        EXPECT_EQ (differenceDb (out, expected), -3000.0);
}

TEST (Engine, FastArithmeticSoundsLikeTheReference)
{
    // Only rounding may differ: within -120 dBFS RMS in every mode, curve and listening mode.
    struct Case
    {
        const char* signal;
        Channels audio;
        bool sidechain;
    };
    const Case cases[] = { { "resonant stereo material", resonantMaterial (2, 72000), false },
                           { "stereo material with a stereo sidechain", materialWithSidechain (72000), true } };

    double worst = -3000.0;
    for (const auto& c : cases)
        for (auto stereoMode : allStereoModes)
            for (bool hard : { false, true })
                for (bool delta : { false, true })
                {
                    const Settings settings { stereoMode, hard, delta, c.sidechain };
                    const auto fast = process (c.audio, settings, {});
                    const auto reference = process (c.audio, settings, { true, false });
                    const double difference = differenceDb (fast, reference);
                    worst = std::max (worst, difference);
                    EXPECT_LT (difference, -120.0)
                        << c.signal << ", stereo mode " << nameOf (stereoMode) << (hard ? ", hard" : ", soft") << (delta ? ", delta" : "");
                }
    char worstText[32];
    std::snprintf (worstText, sizeof (worstText), "%.1f", worst);
    RecordProperty ("worstDifferenceDbfs", worstText); // in the XML report
}

TEST (Engine, SkippingSilenceChangesNeitherOutputNorDisplay)
{
    // Material, a silence long enough for every state to decay to zero, material again: the
    // skipped frames must leave the output and the published display bit for bit as full
    // processing does. The sidechain cases silence one bus while the other plays.
    struct Case
    {
        const char* what;
        int mainChannels;
        Settings settings;
        bool silenceMain, silenceSidechain;
    };
    const Case cases[] = {
        { "mono", 1, { StereoMode::linked, false, false, false }, true, false },
        { "stereo linked", 2, { StereoMode::linked, false, false, false }, true, false },
        { "L / R, hard, delta", 2, { StereoMode::leftRight, true, true, false }, true, false },
        { "mid / side", 2, { StereoMode::midSide, false, false, false }, true, false },
        { "sidechain, both buses silent", 2, { StereoMode::linked, false, false, true }, true, true },
        { "sidechain silent, main playing", 2, { StereoMode::leftRight, false, false, true }, false, true },
        { "main silent, sidechain playing", 2, { StereoMode::midSide, false, false, true }, true, false },
    };

    const int length = static_cast<int> (rate * 9.0);
    const int silenceStart = static_cast<int> (rate), silenceEnd = static_cast<int> (rate * 8.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto in = materialWithSidechain (length);
        for (size_t ch = 0; ch < 4; ++ch)
            if ((ch < 2 && c.silenceMain) || (ch >= 2 && c.silenceSidechain))
                std::fill (in[ch].begin() + silenceStart, in[ch].begin() + silenceEnd, 0.0f);

        lumbrel::EngineOptions skippingOptions, fullOptions;
        fullOptions.skipSilence = false;
        const auto skipping = preparedEngine (rate, engineSettings (c.settings), skippingOptions);
        const auto full = preparedEngine (rate, engineSettings (c.settings), fullOptions);

        auto a = channelsOf (in, 0, c.mainChannels), b = a;
        const auto sidechain = c.settings.sidechain ? channelsOf (in, 2, 2) : Channels {};
        bool rested = false;
        for (int start = 0; start + 480 <= length; start += 480)
        {
            processStretch (*skipping, a, sidechain, start, 480);
            processStretch (*full, b, sidechain, start, 480);
            rested = rested || (skipping->passAtRest[0] && skipping->stft.slot (0).inputSilent);

            for (size_t ch = 0; ch < a.size(); ++ch)
                ASSERT_EQ (std::memcmp (a[ch].data() + start, b[ch].data() + start, 480 * sizeof (float)), 0)
                    << "block at " << start;
            for (size_t j = 0; j < lumbrel::displayPoints; ++j)
            {
                ASSERT_EQ (skipping->snapshot.spectrumDb[j].load(), full->snapshot.spectrumDb[j].load()) << "block at " << start;
                ASSERT_EQ (skipping->snapshot.reductionDb[j].load(), full->snapshot.reductionDb[j].load()) << "block at " << start;
            }
            ASSERT_EQ (skipping->snapshot.maxReductionDb.load(), full->snapshot.maxReductionDb.load());
        }
        // Where nothing reached the detectors, the silence was long enough for every state to
        // come to rest, so the cheapest frames were compared too.
        const bool detectorsHeardSilence = c.silenceMain && (! c.settings.sidechain || c.silenceSidechain);
        EXPECT_EQ (rested, detectorsHeardSilence);
    }
}

TEST (Engine, DetectingOnlyInTheRangeChangesNeitherOutputNorDisplay)
{
    // The envelope, the targets and their spread are worked out only as far as the range's
    // bins need them, the levels as far as the range and the display read them; everywhere
    // else they are zero or silence either way. Against an engine that works
    // out every bin, bit for bit, while the range narrows, widens and moves mid-run, at the
    // rates where most of the spectrum lies above it, with the widest spread and a drawn curve,
    // on every instruction set: each runs the bins in registers of its own width. With a low
    // tone alone on the right and a short release, the right's faint cuts above the narrowed
    // range fade to nothing while the left's still fade: the gains each channel gets must stay
    // its own.
    struct Range
    {
        float low, high;
    };
    struct Case
    {
        const char* what;
        double sampleRate;
        int mainChannels;
        Settings settings;
        float sharpness;
        Range before, after;
        bool lowToneOnTheRight = false;
        float releaseMs = 60.0f;
        LatencyMode latency = LatencyMode::standard;
    };
    const Case cases[] = {
        { "96 kHz linked, the default range, then narrowed", 96000.0, 2, { StereoMode::linked, false, false, false }, 4.0f, { 40.0f, 20000.0f }, { 1000.0f, 8000.0f } },
        { "192 kHz L / R, the widest spread", 192000.0, 2, { StereoMode::leftRight, false, false, false }, 0.0f, { 40.0f, 20000.0f }, { 20.0f, 12000.0f } },
        { "48 kHz mono, hard, a de-esser's range, then widened", 48000.0, 1, { StereoMode::linked, true, false, false }, 6.0f, { 4000.0f, 10000.0f }, { 40.0f, 20000.0f } },
        { "96 kHz mid / side on the sidechain, the range moved down", 96000.0, 2, { StereoMode::midSide, false, true, true }, 2.0f, { 2000.0f, 12000.0f }, { 200.0f, 5000.0f } },
        { "96 kHz L / R, a low tone alone on the right, the range narrowed", 96000.0, 2, { StereoMode::leftRight, false, false, false }, 4.0f, { 40.0f, 20000.0f }, { 40.0f, 4000.0f }, true, 5.0f },
        { "48 kHz L / R at Low, hard, 1.5 to 9 kHz, then the whole range", 48000.0, 2, { StereoMode::leftRight, true, false, false }, 5.0f, { 1500.0f, 9000.0f }, { 40.0f, 20000.0f }, false, 80.0f, LatencyMode::low },
    };

    forEachInstructionSet ([&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const int length = static_cast<int> (c.sampleRate * 1.5), block = 480, change = static_cast<int> (c.sampleRate * 0.75);
            auto in = materialWithSidechain (length);
            if (c.lowToneOnTheRight)
            {
                std::fill (in[1].begin(), in[1].end(), 0.0f);
                addSine (in[1], 300.0, 0.3f, c.sampleRate);
            }

            auto settings = engineSettings (c.settings);
            settings.sharpness = c.sharpness;
            settings.releaseMs = c.releaseMs;
            settings.lowFreq = c.before.low;
            settings.highFreq = c.before.high;
            settings.sensitivity[4].gainDb = 9.0f; // a bell at 7 kHz, where some ranges end
            lumbrel::EngineOptions inRangeOnly, everyBin;
            inRangeOnly.latency = everyBin.latency = c.latency;
            everyBin.detectOnlyInRange = false;
            const auto inRange = preparedEngine (c.sampleRate, settings, inRangeOnly);
            const auto full = preparedEngine (c.sampleRate, settings, everyBin);

            auto a = channelsOf (in, 0, c.mainChannels), b = a;
            const auto sidechain = c.settings.sidechain ? channelsOf (in, 2, 2) : Channels {};
            for (int start = 0; start + block <= length; start += block)
            {
                if (start >= change)
                    for (auto* e : { inRange.get(), full.get() })
                    {
                        e->settings.lowFreq = c.after.low;
                        e->settings.highFreq = c.after.high;
                    }
                processStretch (*inRange, a, sidechain, start, block);
                processStretch (*full, b, sidechain, start, block);

                for (size_t ch = 0; ch < a.size(); ++ch)
                    ASSERT_EQ (std::memcmp (a[ch].data() + start, b[ch].data() + start, block * sizeof (float)), 0)
                        << "block at " << start;
                for (size_t j = 0; j < lumbrel::displayPoints; ++j)
                {
                    ASSERT_EQ (inRange->snapshot.spectrumDb[j].load(), full->snapshot.spectrumDb[j].load()) << "block at " << start;
                    ASSERT_EQ (inRange->snapshot.reductionDb[j].load(), full->snapshot.reductionDb[j].load()) << "block at " << start;
                }
            }
            // Something was cut, or the comparison says nothing.
            EXPECT_GT (inRange->snapshot.maxReductionDb.load(), 1.0f);
        }
    });
}

TEST (Engine, AnUnwatchedDisplayChangesNoSampleAndComesBackWhole)
{
    // One engine stops publishing for a while, as when the editor is closed, and starts again;
    // its output must stay bit for bit that of an engine always published, and the first frame
    // it publishes again must show exactly what that engine shows.
    const int length = static_cast<int> (rate * 3.0), block = 480;
    const int unwatchedFrom = static_cast<int> (rate), unwatchedTo = static_cast<int> (rate * 2.0);
    const auto in = materialWithSidechain (length);

    for (const auto& c : everyMode)
    {
        SCOPED_TRACE (c.what);
        const auto toggled = preparedEngine (rate, engineSettings (c.settings), {});
        const auto always = preparedEngine (rate, engineSettings (c.settings), {});
        auto a = channelsOf (in, 0, c.mainChannels), b = a;
        const auto sidechain = c.settings.sidechain ? channelsOf (in, 2, 2) : Channels {};

        bool sameDisplay = true; // false from switching off until a frame is published again
        int32_t framesAtSwitch = 0;
        int comparedAfterReturn = 0;
        for (int start = 0; start + block <= length; start += block)
        {
            const bool watched = start < unwatchedFrom || start >= unwatchedTo;
            if (watched != toggled->snapshot.watched.load())
            {
                toggled->snapshot.watched.store (watched);
                framesAtSwitch = toggled->snapshot.frameCounter.load();
                sameDisplay = false;
            }

            processStretch (*toggled, a, sidechain, start, block);
            processStretch (*always, b, sidechain, start, block);
            for (size_t ch = 0; ch < a.size(); ++ch)
                ASSERT_EQ (std::memcmp (a[ch].data() + start, b[ch].data() + start, block * sizeof (float)), 0)
                    << "block at " << start;

            const bool published = toggled->snapshot.frameCounter.load() != framesAtSwitch;
            if (! watched)
            {
                ASSERT_FALSE (published) << "published unwatched in the block at " << start;
                continue;
            }
            if (! sameDisplay && ! published)
                continue;
            if (! sameDisplay)
                ++comparedAfterReturn;
            sameDisplay = true;
            for (size_t j = 0; j < lumbrel::displayPoints; ++j)
            {
                ASSERT_EQ (toggled->snapshot.spectrumDb[j].load(), always->snapshot.spectrumDb[j].load()) << "block at " << start;
                ASSERT_EQ (toggled->snapshot.reductionDb[j].load(), always->snapshot.reductionDb[j].load()) << "block at " << start;
            }
            ASSERT_EQ (toggled->snapshot.maxReductionDb.load(), always->snapshot.maxReductionDb.load()) << "block at " << start;
        }
        EXPECT_EQ (comparedAfterReturn, 1); // the display came back, and was compared as it did
    }
}

TEST (Engine, ADisplayAskedForAtTheEditorsPaceIsTheFrameAfterEachRequestAndChangesNoSample)
{
    // A reader asks for a display every 25 ms, as the editor does at each refresh. Its engine
    // must sound bit for bit like one that publishes every frame, publish exactly one display
    // per request, in the first frame after it, showing exactly what that engine shows then,
    // and leave it standing until the next request is answered.
    struct Case
    {
        const char* what;
        int mainChannels;
        Settings settings;
        int block;
    };
    const Case cases[] = {
        { "mono", 1, { StereoMode::linked, false, false, false }, 480 },
        { "stereo linked", 2, { StereoMode::linked, false, false, false }, 480 },
        { "L / R, hard, delta", 2, { StereoMode::leftRight, true, true, false }, 480 },
        { "mid / side, blocks of a few samples", 2, { StereoMode::midSide, false, false, false }, 37 },
        { "sidechain", 2, { StereoMode::linked, false, false, true }, 480 },
    };

    const int length = static_cast<int> (rate * 2.0), refresh = static_cast<int> (rate / 40.0);
    const auto in = materialWithSidechain (length);
    using Display = std::vector<float>;
    auto displayOf = [] (const AnalysisSnapshot& s) {
        Display d;
        for (size_t j = 0; j < lumbrel::displayPoints; ++j)
            d.insert (d.end(), { s.spectrumDb[j].load(), s.reductionDb[j].load() });
        d.push_back (s.maxReductionDb.load());
        return d;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto asking = preparedEngine (rate, engineSettings (c.settings), {});
        const auto always = preparedEngine (rate, engineSettings (c.settings), {});
        auto a = channelsOf (in, 0, c.mainChannels), b = a;
        const auto sidechain = c.settings.sidechain ? channelsOf (in, 2, 2) : Channels {};

        asking->snapshot.askForDisplay();
        bool asked = true;
        int answered = 0, sinceRefresh = 0;
        Display shown = displayOf (asking->snapshot);
        for (int start = 0; start + c.block <= length; start += c.block)
        {
            // Blocks of a few samples run a frame at most in each; those of 480, one or none.
            const auto framesBefore = always->snapshot.frameCounter.load();
            const auto answersBefore = asking->snapshot.frameCounter.load();
            processStretch (*asking, a, sidechain, start, c.block);
            processStretch (*always, b, sidechain, start, c.block);
            for (size_t ch = 0; ch < a.size(); ++ch)
                ASSERT_EQ (std::memcmp (a[ch].data() + start, b[ch].data() + start, c.block * sizeof (float)), 0)
                    << "block at " << start;

            const bool frameRan = always->snapshot.frameCounter.load() != framesBefore;
            const auto answers = asking->snapshot.frameCounter.load() - answersBefore;
            ASSERT_EQ (answers, frameRan && asked ? 1 : 0) << "block at " << start;
            if (answers == 1)
            {
                shown = displayOf (asking->snapshot);
                ASSERT_EQ (shown, displayOf (always->snapshot)) << "block at " << start;
                asked = false;
                ++answered;
            }
            ASSERT_EQ (displayOf (asking->snapshot), shown) << "block at " << start;

            sinceRefresh += c.block;
            if (sinceRefresh >= refresh)
            {
                sinceRefresh -= refresh;
                asking->snapshot.askForDisplay();
                asked = true;
            }
        }
        EXPECT_GE (answered, 2 * 40 - 2); // about every refresh of the two seconds was answered
        EXPECT_GT (asking->snapshot.maxReductionDb.load(), 1.0f);
    }
}

TEST (Engine, AfterSilenceTheFirstFrameOfSoundIsShownUnasked)
{
    // An editor at rest looks rarely, and asks for a display only when it looks: what it reads
    // after silence must already hold the sound that came since, once, and nothing after it
    // unasked.
    const int half = static_cast<int> (rate / 2.0), block = 480;
    auto in = materialWithSidechain (2 * half);
    for (auto& channel : in)
        std::fill (channel.begin(), channel.begin() + half, 0.0f);

    for (const auto& c : everyMode)
    {
        SCOPED_TRACE (c.what);
        const auto engine = preparedEngine (rate, engineSettings (c.settings), {});
        auto main = channelsOf (in, 0, c.mainChannels);
        const auto sidechain = c.settings.sidechain ? channelsOf (in, 2, 2) : Channels {};
        const auto& snapshot = engine->snapshot;
        snapshot.askForDisplay();

        // Silence shows as silence, every frame, at no cost worth a request.
        processStretch (*engine, main, sidechain, 0, block);
        const auto first = snapshot.frameCounter.load();
        for (int start = block; start + block <= half; start += block)
            processStretch (*engine, main, sidechain, start, block);
        EXPECT_GE (snapshot.frameCounter.load() - first, half / 512 - 2);

        const auto beforeSound = snapshot.frameCounter.load();
        for (int start = half / block * block; start + block <= 2 * half; start += block)
            processStretch (*engine, main, sidechain, start, block);
        EXPECT_EQ (snapshot.frameCounter.load() - beforeSound, 1);
        // The sound's first hop, through the frame's window and 20 ms of smoothing, is faint but there.
        float loudest = silenceDb;
        for (const auto& level : snapshot.spectrumDb)
            loudest = std::max (loudest, level.load());
        EXPECT_GT (loudest, -100.0f);
    }
}
