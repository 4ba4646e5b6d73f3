#include "dsp/Fft.h"
#include "dsp/ModeSwitchingEngine.h"
#include "support/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
constexpr LatencyMode allModes[] = { LatencyMode::live, LatencyMode::low, LatencyMode::standard, LatencyMode::high };

const char* nameOf (LatencyMode mode)
{
    switch (mode)
    {
        case LatencyMode::live:
            return "Live";
        case LatencyMode::low:
            return "Low";
        case LatencyMode::standard:
            return "Standard";
        case LatencyMode::high:
            return "High";
    }
    return "?";
}

EngineOptions optionsFor (LatencyMode mode)
{
    EngineOptions options;
    options.latency = mode;
    return options;
}

double decibels (double power) { return 10.0 * std::log10 (power + 1e-30); }

/** The power spectrum of `length` samples (a power of two) from `start`, one value per bin of
    rate / length. The window is sin^8, whose leakage falls by 54 dB an octave, so a loud
    tone leaks nothing measurable a few hundred bins away. */
std::vector<double> powerSpectrum (const std::vector<float>& signal, int start, int length)
{
    Fft fft;
    fft.prepare (length);
    AlignedVector<float> frame (static_cast<size_t> (length));
    AlignedVector<std::complex<float>> bins (static_cast<size_t> (length / 2 + 1));
    for (int i = 0; i < length; ++i)
    {
        const double w = std::pow (std::sin (pi * i / length), 8.0);
        frame[static_cast<size_t> (i)] = static_cast<float> (w * signal[static_cast<size_t> (start + i)]);
    }
    fft.forward (frame.data(), bins.data());
    std::vector<double> power (bins.size());
    for (size_t k = 0; k < bins.size(); ++k)
        power[k] = std::norm (std::complex<double> (bins[k]));
    return power;
}

/** The summed power of the bins from loHz to hiHz. */
double bandPower (const std::vector<double>& spectrum, double rate, double loHz, double hiHz)
{
    const double binHz = rate / (2.0 * static_cast<double> (spectrum.size() - 1));
    double sum = 0.0;
    for (auto k = static_cast<size_t> (std::ceil (loHz / binHz)); k <= static_cast<size_t> (hiHz / binHz) && k < spectrum.size(); ++k)
        sum += spectrum[k];
    return sum;
}
} // namespace

TEST (ModeSwitchingEngine, DryPathIsTheInputDelayedByTheModesLatency)
{
    // Bypassed, at depth 0 and at mix 0, every mode passes the input through unchanged, as
    // late as it reports: Live not at all, exactly to within -120 dB.
    struct Case
    {
        double rate;
        const char* how;
    };
    const Case cases[] = { { 44100.0, "bypass" }, { 48000.0, "depth 0" }, { 96000.0, "mix 0" }, { 192000.0, "bypass" } };

    for (const auto& c : cases)
        for (auto mode : allModes)
        {
            EngineSettings settings;
            settings.bypass = std::strcmp (c.how, "bypass") == 0;
            settings.depth = std::strcmp (c.how, "depth 0") == 0 ? 0.0f : 12.0f;
            settings.mix = std::strcmp (c.how, "mix 0") == 0 ? 0.0f : 1.0f;
            const auto engine = preparedEngine (c.rate, settings, optionsFor (mode));
            const int latency = latencyFor (c.rate, mode);
            ASSERT_EQ (engine->latencySamples(), latency);

            const int length = static_cast<int> (c.rate / 2);
            auto in = silentChannels (2, length);
            in[0][100] = 1.0f;
            addNoise (in[1], 0.5f, 7);
            addSine (in[1], 3000.0, 0.5f, c.rate);
            const auto out = render (*engine, in, {}, 333);

            double error = 0.0, signal = 0.0;
            for (size_t ch = 0; ch < 2; ++ch)
                for (int i = latency; i < length; ++i)
                {
                    const double expected = in[ch][static_cast<size_t> (i - latency)];
                    error += std::pow (out[ch][static_cast<size_t> (i)] - expected, 2.0);
                    signal += expected * expected;
                }
            EXPECT_LT (decibels (error / signal), -120.0) << nameOf (mode) << " at " << c.rate << ", " << c.how;
        }
}

TEST (ModeSwitchingEngine, ResonancesAreReducedAsStandardReducesThem)
{
    // Steady resonances over a broadband bed: each mode finds and cuts them as Standard does,
    // and leaves the bed between them as Standard leaves it.
    const double rate = 48000.0;
    const int length = 3 * 48000;
    const double resonances[] = { 1200.0, 3100.0, 7300.0 };
    const double beds[][2] = { { 1600.0, 2600.0 }, { 4000.0, 6300.0 }, { 9000.0, 14000.0 } };

    auto in = silentChannels (1, length);
    addNoise (in[0], 0.05f, 9);
    for (double hz : resonances)
        addSine (in[0], hz, 0.25f, rate);

    struct Result
    {
        std::vector<double> cutDb, bedChangeDb;
    };
    auto measure = [&] (LatencyMode mode, float sharpness) {
        EngineSettings settings;
        settings.depth = 12.0f;
        settings.sharpness = sharpness;
        const auto engine = preparedEngine (rate, settings, optionsFor (mode));
        const auto out = render (*engine, in, {}, 512);
        const int latency = latencyFor (rate, mode);
        const int span = 65536, start = length - span - 16384;
        const auto before = powerSpectrum (in[0], start - latency, span);
        const auto after = powerSpectrum (out[0], start, span);
        Result r;
        for (double hz : resonances)
            r.cutDb.push_back (toneLevelDb (in[0], hz, rate, start - latency, start - latency + span)
                               - toneLevelDb (out[0], hz, rate, start, start + span));
        for (const auto& bed : beds)
            r.bedChangeDb.push_back (decibels (bandPower (before, rate, bed[0], bed[1]))
                                     - decibels (bandPower (after, rate, bed[0], bed[1])));
        return r;
    };

    // The default cut, and the narrowest, whose filter rings longest.
    for (float sharpness : { 4.0f, 10.0f })
    {
        const auto standard = measure (LatencyMode::standard, sharpness);
        for (double cut : standard.cutDb)
            ASSERT_GT (cut, 4.0); // the resonances are really cut

        for (auto mode : { LatencyMode::live, LatencyMode::low, LatencyMode::high })
        {
            const auto r = measure (mode, sharpness);
            for (size_t i = 0; i < r.cutDb.size(); ++i)
            {
                EXPECT_NEAR (r.cutDb[i], standard.cutDb[i], 1.5) << nameOf (mode) << " at " << resonances[i] << " Hz, sharpness " << sharpness;
                std::printf ("%s %g Hz: cut %.2f dB (Standard %.2f)\n", nameOf (mode), resonances[i], r.cutDb[i], standard.cutDb[i]);
            }
            for (size_t i = 0; i < r.bedChangeDb.size(); ++i)
            {
                EXPECT_LE (std::abs (r.bedChangeDb[i]), std::abs (standard.bedChangeDb[i]) + 0.5) << nameOf (mode) << " bed " << i;
                std::printf ("%s bed %zu: %.2f dB (Standard %.2f)\n", nameOf (mode), i, r.bedChangeDb[i], standard.bedChangeDb[i]);
            }
        }
    }
}

TEST (ModeSwitchingEngine, BlockSizeDoesNotChangeTheOutput)
{
    auto in = silentChannels (4, 48000 / 2);
    for (size_t ch = 0; ch < 4; ++ch)
        addNoise (in[ch], 0.3f, 11 + static_cast<int64_t> (ch));
    addSine (in[0], 3000.0, 0.5f, 48000.0);
    addSine (in[2], 5000.0, 0.5f, 48000.0);

    for (auto mode : { LatencyMode::live, LatencyMode::low, LatencyMode::high })
    {
        std::vector<Channels> outputs;
        for (int blockSize : { 1, 7, 480, 512, 4096 })
        {
            EngineSettings settings;
            settings.sidechain = true;
            settings.stereoMode = StereoMode::midSide;
            const auto engine = preparedEngine (48000.0, settings, optionsFor (mode));
            outputs.push_back (render (*engine, channelsOf (in, 0, 2), channelsOf (in, 2, 2), blockSize));
        }
        for (size_t k = 1; k < outputs.size(); ++k)
            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (outputs[0][ch].data(), outputs[k][ch].data(), sizeof (float) * in[0].size()), 0)
                    << nameOf (mode) << ", block size #" << k;
    }
}

TEST (ModeSwitchingEngine, ProcessedPlusDeltaIsTheInputTimesTheOutputGain)
{
    auto in = silentChannels (2, 48000 / 2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        addNoise (in[ch], 0.2f, 3 + static_cast<int64_t> (ch));
        addSine (in[ch], 2500.0 + 900.0 * static_cast<double> (ch), 0.6f, 48000.0);
    }

    for (auto mode : allModes)
        for (auto stereoMode : allStereoModes)
        {
            auto run = [&] (bool delta) {
                EngineSettings settings;
                settings.outputDb = -6.0f;
                settings.depth = 18.0f;
                settings.stereoMode = stereoMode;
                settings.delta = delta;
                const auto engine = preparedEngine (48000.0, settings, optionsFor (mode));
                return render (*engine, in, {}, 512);
            };
            const auto processed = run (false);
            const auto removed = run (true);
            const float gain = std::pow (10.0f, -6.0f / 20.0f);
            const int latency = latencyFor (48000.0, mode);

            double error = 0.0, signal = 0.0, removedPower = 0.0;
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = static_cast<size_t> (latency); i < in[ch].size(); ++i)
                {
                    const double expected = in[ch][i - static_cast<size_t> (latency)] * gain;
                    error += std::pow (processed[ch][i] + removed[ch][i] - expected, 2.0);
                    signal += expected * expected;
                    removedPower += removed[ch][i] * removed[ch][i];
                }
            EXPECT_LT (decibels (error / signal), -120.0) << nameOf (mode) << ", stereo mode " << nameOf (stereoMode);
            EXPECT_GT (decibels (removedPower / signal), -30.0) << nameOf (mode) << ": something was removed";
        }
}

namespace
{
/** A steady sine's fundamental fitted over whole cycles and taken out: the power of what is
    left over the fundamental's, in dB. */
double thdPlusNoiseDb (const std::vector<float>& b, double hz, double rate, int start, int length)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double phase = 2.0 * pi * hz * i / rate;
        re += b[static_cast<size_t> (i)] * std::cos (phase);
        im += b[static_cast<size_t> (i)] * std::sin (phase);
    }
    re *= 2.0 / length;
    im *= 2.0 / length;
    double residual = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double phase = 2.0 * pi * hz * i / rate;
        residual += std::pow (b[static_cast<size_t> (i)] - re * std::cos (phase) - im * std::sin (phase), 2.0);
    }
    return decibels (residual / length) - decibels ((re * re + im * im) / 2.0);
}

/** The input and the Live output of a -6 dBFS tone passing while a resonance comes and goes
    every 100 ms (on 30 ms, faded in and out over 20 ms each way), cut by up to 12 dB; the
    tone lies outside the band the engine treats. The fades follow the integral of a
    Blackman-Harris window, so the input holds about -133 dB of the tone's power more than
    1 kHz away from both. */
struct ComingAndGoing
{
    static double edge (double x)
    {
        const double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
        return (a0 * x - a1 * std::sin (2 * pi * x) / (2 * pi) + a2 * std::sin (4 * pi * x) / (4 * pi)
                - a3 * std::sin (6 * pi * x) / (6 * pi))
               / a0;
    }

    static constexpr double rate = 48000.0;
    static constexpr double resonanceHz = 3150.0;
    Channels in, out;

    explicit ComingAndGoing (double toneHz)
    {
        const int length = 3 * 48000;
        in = silentChannels (1, length);
        addSine (in[0], toneHz, 0.5f, rate);
        for (int i = 0; i < length; ++i)
        {
            const double t = std::fmod (i / rate, 0.1);
            const double fade = t < 0.02 ? edge (t / 0.02) : (t < 0.05 ? 1.0 : (t < 0.07 ? 1.0 - edge ((t - 0.05) / 0.02) : 0.0));
            in[0][static_cast<size_t> (i)] += static_cast<float> (0.5 * fade * std::sin (2.0 * pi * resonanceHz * i / rate));
        }
        EngineSettings settings;
        settings.depth = 12.0f;
        settings.mode = ReductionMode::hard;
        settings.lowFreq = 2000.0f;
        const auto engine = preparedEngine (rate, settings, optionsFor (LatencyMode::live));
        out = render (*engine, in, {}, 512);
    }
};
} // namespace

TEST (LiveMode, SteadySineUnderSteadyReductionStaysClean)
{
    // A -6 dBFS sine is itself the resonance: cut steadily, it must come out a sine.
    const double rate = 48000.0;
    for (double hz : { 1000.0, 3000.0, 8000.0 })
    {
        auto in = silentChannels (1, 3 * 48000);
        addSine (in[0], hz, 0.5f, rate);
        EngineSettings settings;
        settings.depth = 12.0f;
        const auto engine = preparedEngine (rate, settings, optionsFor (LatencyMode::live));
        const auto out = render (*engine, in, {}, 512);

        const double cut = toneLevelDb (in[0], hz, rate, 96000, 144000) - toneLevelDb (out[0], hz, rate, 96000, 144000);
        EXPECT_GT (cut, 3.0) << hz << " Hz";
        const double thd = thdPlusNoiseDb (out[0], hz, rate, 96000, 48000);
        EXPECT_LT (thd, -80.0) << hz << " Hz";
        std::printf ("THD+N at %g Hz: %.1f dB (cut %.1f dB)\n", hz, thd, cut);
    }
}

TEST (LiveMode, SettledFilterRingsOnlyAfterTheSound)
{
    // An impulse added to a steadily cut signal: what it adds to the output is the filter's
    // response, which starts at the impulse and peaks there; a linear-phase cut would ring
    // ahead of it, and any latency would move it.
    const double rate = 48000.0;
    auto in = silentChannels (1, 2 * 48000);
    addNoise (in[0], 0.05f, 21);
    addSine (in[0], 3000.0, 0.5f, rate);
    auto withImpulse = in;
    const int at = 48000 + 512 * 40 + 5; // inside a hop, after a second to settle
    withImpulse[0][static_cast<size_t> (at)] += 0.25f;

    EngineSettings settings;
    settings.depth = 12.0f;
    auto run = [&] (const Channels& input) {
        const auto engine = preparedEngine (rate, settings, optionsFor (LatencyMode::live));
        return render (*engine, input, {}, 256);
    };
    const auto plain = run (in), impulse = run (withImpulse);

    int peakAt = 0;
    float peak = 0.0f, ahead = 0.0f;
    for (int i = 0; i < at + 400; ++i)
    {
        const float d = std::abs (impulse[0][static_cast<size_t> (i)] - plain[0][static_cast<size_t> (i)]);
        if (i < at)
            ahead = std::max (ahead, d);
        if (d > peak)
        {
            peak = d;
            peakAt = i;
        }
    }
    EXPECT_EQ (ahead, 0.0f);
    EXPECT_EQ (peakAt, at);
    EXPECT_GT (peak, 0.2f); // a cut at 3 kHz leaves most of a broadband click
}

TEST (LiveMode, FilterChangesLeaveNoSteps)
{
    // Everything more than 1 kHz away from both tones: the input holds almost nothing there,
    // so what the output holds comes from the filter moving.
    const ComingAndGoing run (1000.0);
    const int span = 65536, start = 48000;
    const auto inSpectrum = powerSpectrum (run.in[0], start, span);
    const auto outSpectrum = powerSpectrum (run.out[0], start, span);
    auto away = [&] (const std::vector<double>& s) {
        return bandPower (s, run.rate, 2000.0, 2150.0) + bandPower (s, run.rate, 4150.0, run.rate / 2);
    };
    const double tone = bandPower (outSpectrum, run.rate, 990.0, 1010.0);
    const double inputAway = decibels (away (inSpectrum) / tone);
    const double outputAway = decibels (away (outSpectrum) / tone);
    std::printf ("away from the tones: input %.1f dB, output %.1f dB\n", inputAway, outputAway);
    EXPECT_LT (inputAway, -125.0);
    EXPECT_LT (outputAway, -100.0);

    // And the resonance really came and went cut.
    const double cut = toneLevelDb (run.in[0], run.resonanceHz, run.rate, start, start + span)
                       - toneLevelDb (run.out[0], run.resonanceHz, run.rate, start, start + span);
    EXPECT_GT (cut, 4.0);
}

TEST (LiveMode, PhaseModulationOfATonePastTheResonanceStaysLow)
{
    // A causal filter whose magnitude moves must move its phase too: a tone elsewhere is
    // slightly phase-modulated while the resonance comes and goes. The largest sideband within
    // 200 Hz of the tone, for a tone two and 1.5 octaves below the resonance.
    struct Case
    {
        double octaves;
        double limitDb;
    };
    const Case cases[] = { { 2.0, -40.0 }, { 1.5, -40.0 }, { 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        const double toneHz = ComingAndGoing::resonanceHz / std::pow (2.0, c.octaves);
        const ComingAndGoing run (toneHz);
        const int span = 65536, start = 48000;
        const auto spectrum = powerSpectrum (run.out[0], start, span);
        const double binHz = run.rate / span;
        const auto toneBin = static_cast<size_t> (std::lround (toneHz / binHz));
        double tone = 0.0, sideband = 0.0;
        for (size_t k = toneBin - 4; k <= toneBin + 4; ++k)
            tone = std::max (tone, spectrum[k]);
        for (size_t k = toneBin - static_cast<size_t> (200.0 / binHz); k <= toneBin + static_cast<size_t> (200.0 / binHz); ++k)
            if (std::abs (static_cast<double> (k) - static_cast<double> (toneBin)) * binHz >= 8.0)
                sideband = std::max (sideband, spectrum[k]);
        const double db = decibels (sideband / tone);
        std::printf ("tone %.2f octaves from the resonance: largest sideband %.1f dB\n", c.octaves, db);
        EXPECT_LT (db, c.limitDb) << c.octaves << " octaves";
    }
}

TEST (ModeSwitchingEngine, AModeSoundsTheSameWhicheverModeRanBeforeIt)
{
    // Every mode runs on the one engine, prepared again for it at each change: nothing the
    // mode before left in it may reach the sound. Two runs reach the same mode at the same
    // sample, one from the mode with the longest frame and one from the shortest, and from
    // then on their outputs are the same bit for bit. L/R with a sidechain, the display
    // watched, so that every buffer of both passes is used.
    struct Case
    {
        LatencyMode to, fromLongest, fromShortest;
    };
    const Case cases[] = {
        { LatencyMode::standard, LatencyMode::high, LatencyMode::low },
        { LatencyMode::live, LatencyMode::high, LatencyMode::low },
        { LatencyMode::high, LatencyMode::standard, LatencyMode::low },
        { LatencyMode::low, LatencyMode::high, LatencyMode::live },
    };
    const double rate = 48000.0;
    const int length = rate, change = 20000, blockSize = 480;
    auto in = silentChannels (4, length);
    for (size_t ch = 0; ch < 4; ++ch)
        addNoise (in[ch], 0.3f, 21 + static_cast<int64_t> (ch));
    addSine (in[0], 3000.0, 0.5f, rate);
    addSine (in[2], 7000.0, 0.5f, rate);

    for (const auto& c : cases)
    {
        auto run = [&] (LatencyMode from) {
            ModeSwitchingEngine modes;
            modes.settings.stereoMode = StereoMode::leftRight;
            modes.settings.sidechain = true;
            modes.settings.sharpness = 0.0f; // the widest spread: the most of every table
            prepare (modes, rate, from);
            auto main = channelsOf (in, 0, 2);
            const auto sidechain = channelsOf (in, 2, 2);
            for (int start = 0; start < length; start += blockSize)
            {
                float* mainAt[2] = { main[0].data() + start, main[1].data() + start };
                const float* sidechainAt[2] = { sidechain[0].data() + start, sidechain[1].data() + start };
                const FlushDenormals flush;
                processBlock (modes, start < change ? from : c.to, mainAt, 2, sidechainAt, 2, blockSize);
            }
            EXPECT_EQ (modes.running.load(), c.to);
            return main;
        };
        const auto longest = run (c.fromLongest);
        const auto shortest = run (c.fromShortest);

        // The fade out of either lasts 5 ms from the change; the new mode starts after it.
        const auto settled = static_cast<size_t> (change + blockSize + 240);
        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (longest[ch].data() + settled, shortest[ch].data() + settled,
                                    sizeof (float) * (static_cast<size_t> (length) - settled)),
                       0)
                << nameOf (c.to) << " after " << nameOf (c.fromLongest) << " and after " << nameOf (c.fromShortest);
    }
}

TEST (LiveMode, CutsReachThreeDecibelsElevenMillisecondsAfterAResonanceBegins)
{
    // The one figure the editor and the manual give for Live: a 3 kHz tone starting in noise
    // is cut by 3 dB about 11 ms after its onset, at every rate (a frame lasts as long at
    // each). The frame its cut comes from is centred half a frame back; the attack does the rest.
    struct Case
    {
        double rate;
    };
    const Case cases[] = { { 48000.0 }, { 96000.0 }, { 192000.0 } };
    for (const auto& c : cases)
    {
        const int length = static_cast<int> (1.5 * c.rate), onset = static_cast<int> (0.75 * c.rate);
        auto in = silentChannels (1, length);
        addNoise (in[0], 0.05f, 3);
        auto tone = silentChannels (1, length - onset);
        addSine (tone[0], 3000.0, 0.25f, c.rate);
        for (int i = onset; i < length; ++i)
            in[0][static_cast<size_t> (i)] += tone[0][static_cast<size_t> (i - onset)];

        EngineSettings settings;
        settings.depth = 12.0f;
        const auto engine = preparedEngine (c.rate, settings, optionsFor (LatencyMode::live));
        const auto out = render (*engine, in, {}, 256);

        // The cut over windows of 2 ms stepped by a quarter of one, from the onset.
        const int window = static_cast<int> (0.002 * c.rate), step = window / 4;
        double reachedMs = -1.0;
        for (int at = onset; at + window < length && reachedMs < 0.0; at += step)
        {
            const double cut = toneLevelDb (in[0], 3000.0, c.rate, at, at + window) - toneLevelDb (out[0], 3000.0, c.rate, at, at + window);
            if (cut >= 3.0)
                reachedMs = 1000.0 * (at + window / 2 - onset) / c.rate;
        }
        std::printf ("Live at %g Hz: 3 dB of cut %.1f ms after the onset\n", c.rate, reachedMs);
        EXPECT_NEAR (reachedMs, 11.0, 1.0) << c.rate;
    }
}
