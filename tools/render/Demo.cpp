/*
 * Synthesises a six-second stereo test signal, renders a copy of it through the plug-in's
 * processor, writes both as WAV files and prints how far each resonance dropped. The two paths are
 * checked against the state and preset files before anything is synthesised or written. The
 * untouched input stays in memory beside the rendered copy, so the table is measured on the float
 * buffers, not on the 24-bit files.
 */
#include "Demo.h"
#include "plugin/PluginProcessor.h"
#include "ProcessorSettings.h"
#include "RenderLoop.h"
#include "SafePaths.h"
#include "TemporaryFileSndfile.h"

#include <cmath>
#include <vector>

namespace lumbrel::render
{
namespace
{
constexpr double demoRate = 48000.0;
constexpr double resonances[] = { 2500.0, 3700.0, 6200.0, 7500.0 };

// Noise with three ringing resonances that swell and fade, and short sibilant bursts at
// 7.5 kHz: the kind of harshness the plug-in is for.
juce::AudioBuffer<float> synthesise()
{
    const int length = static_cast<int> (demoRate * 6.0);
    juce::AudioBuffer<float> audio (2, length);
    // The fixed seed gives the same noise on every run, so tables from two settings can be
    // compared.
    juce::Random random (2026);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / demoRate;
        double ring = 0.0;
        // Only the first three resonances ring throughout; the fourth is kept for the bursts
        // below. Each swells between 0.024 and 0.12, at 0.3, 0.5 and 0.7 Hz.
        for (int r = 0; r < 3; ++r)
            ring += 0.12 * (0.6 + 0.4 * std::sin (twoPi * (0.3 + 0.2 * r) * t)) * std::sin (twoPi * resonances[r] * t);

        // A burst fills the first 0.12 s of every 0.75 s. Its half-sine envelope is zero at both
        // ends, so it starts and stops without a click.
        const double burstPhase = std::fmod (t, 0.75);
        const double burst = burstPhase < 0.12 ? std::sin (juce::MathConstants<double>::pi * burstPhase / 0.12) : 0.0;
        const double sibilance = 0.25 * burst * std::sin (twoPi * resonances[3] * t);

        // The noise is drawn per channel while the tones are shared. The peaks add up to at most
        // 0.36 + 0.25 + 0.08 = 0.69, below full scale.
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, static_cast<float> (ring + sibilance + 0.08 * (random.nextDouble() * 2.0 - 1.0)));
    }
    return audio;
}

double toneDb (const juce::AudioBuffer<float>& b, double hz, int start, int end)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / demoRate;
        re += b.getSample (0, i) * std::cos (phase);
        im += b.getSample (0, i) * std::sin (phase);
    }
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / (end - start) + 1e-12);
}

// Writes `audio` as a 24-bit WAV file, whole or not at all.
void writeWavFile (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& target)
{
    TemporaryFile file (target, "output");
    SF_INFO info {};
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = audio.getNumChannels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    auto* handle = openSndfileWriting (file, info);
    // With no handle to ask, a null argument gets libsndfile's error from the failed open.
    if (handle == nullptr)
        throw Failure ("cannot write output (" + juce::String (sf_strerror (nullptr)) + "): " + target.getFullPathName());

    std::vector<float> interleaved (static_cast<size_t> (audio.getNumSamples() * info.channels));
    for (int ch = 0; ch < info.channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            interleaved[static_cast<size_t> (i * info.channels + ch)] = audio.getSample (ch, i);
    sf_command (handle, SFC_SET_CLIPPING, nullptr, SF_TRUE); // full scale is the largest code, never a wrap
    // The count is in frames, not in single values as the vector's size is.
    sf_writef_float (handle, interleaved.data(), audio.getNumSamples());
    closeSndfileWriting (handle, file);
    file.commit();
}

} // namespace

void runDemo (const juce::File& folder, const Settings& settings)
{
    if (! folder.createDirectory())
        throw Failure ("cannot create folder " + folder.getFullPathName());
    const auto inputFile = folder.getChildFile ("demo-input.wav"), outputFile = folder.getChildFile ("demo-output.wav");
    // Checked as every render's files are, before any work: a protected file stays as it is.
    checkWrites ({ { settings.state, "state file" }, { presetFileOf (settings), "preset file" } },
                 { { inputFile, "demo input" }, { outputFile, "demo output" } });

    const auto input = synthesise();
    auto output = input;

    LumbrelProcessor processor;
    configure (processor, settings);
    const float largest = renderBuffer (processor, output, demoRate, settings.blockSize);

    writeWavFile (input, demoRate, inputFile);
    writeWavFile (output, demoRate, outputFile);

    // Leaves the first second out of both measurements; the remaining 240000 samples hold whole
    // cycles of all four frequencies.
    const int start = static_cast<int> (demoRate), end = input.getNumSamples();
    std::printf ("%10s  %9s  %9s  %9s\n", "frequency", "input", "output", "reduction");
    for (double hz : resonances)
    {
        const double in = toneDb (input, hz, start, end), out = toneDb (output, hz, start, end);
        std::printf ("%7.0f Hz  %6.1f dB  %6.1f dB  %6.1f dB\n", hz, in, out, in - out);
    }
    std::printf ("largest reduction seen: %.1f dB\n", largest);
    std::printf ("wrote %s and %s\n", inputFile.getFullPathName().toRawUTF8(), outputFile.getFullPathName().toRawUTF8());
}
} // namespace lumbrel::render
