#pragma once

#include "SoundFileReader.h"
#include "SoundFileWriter.h"

#include <functional>

namespace lumbrel
{
class LumbrelProcessor;
}

namespace lumbrel::render
{
/** Input samples of one kind the engine is not given: how many, and where the first was. */
struct SamplesFound
{
    juce::int64 count = 0;
    juce::int64 first = -1; // the first one's sample index
    int firstChannel = 0;

    void note (juce::int64 sample, int channel)
    {
        if (count++ == 0)
        {
            first = sample;
            firstChannel = channel;
        }
    }
};

/** A float sample beyond this (+120 dBFS) is no sound, whatever wrote it: the engine's
    spectra of it overflow, and silence whole frames on both channels. */
constexpr float farPastAnySound = 1.0e6f;

/** What a render saw, for the summary line. */
struct RenderStats
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    float largestReductionDb = 0.0f;
    float peak = 0.0f;             // largest magnitude written, after rounding and clipping; a lossy file's as decoded
    juce::int64 overFullScale = 0; // integer outputs: samples clipped to the largest code; float ones: over 0 dBFS
    bool integerOutput = true;
    SamplesFound nonFinite;    // input samples that were NaN or infinite
    SamplesFound farPastLimit; // finite ones beyond farPastAnySound
    juce::String lossy;        // the lossy format written, if any
};

/** How rendered floats become the output's samples. */
struct Conversion
{
    SampleFormat source, target;
    bool dither = false;   // TPDF dither of one step when rounding to an integer depth
    bool identity = false; // the settings leave the sound unchanged: write the input, not the processed
};

/** Whether every value stored in `source` goes into `target` unchanged: what a render that
    leaves the sound unchanged writes, neither rounded nor dithered. */
inline bool keepsStoredValues (const SampleFormat& source, const SampleFormat& target)
{
    return source.isFloat ? (target.isFloat && source.bits == 32) : (! target.isFloat && target.bits >= source.bits);
}

/** Reports how far a render has got, from 0 to 1. */
using Progress = std::function<void (double)>;

/** Renders `length` samples of `main`, with `sidechain` (may be null) as the detector's
    input, through the processor into `writer`, one block at a time so that memory stays
    the same whatever the length. Per block:

      1. readInput       the next block of the main file, its exact stored values kept
      2. readSidechain   the same span of the sidechain file, silence past its end
      3. process         the processor's processBlock, as a host calls it
      4. alignLatency    output sample t carries input t - latency: the first `latency`
                         samples out are dropped, `latency` samples of silence go in at the end
      5. convert         to the output's depth, rounding to nearest (never truncating);
                         when the settings leave the sound unchanged, the input's own values
                         are written instead, so such a render returns every bit
      6. write           to the writer

    Fails, with what went wrong, if the writer does. */
RenderStats renderStream (LumbrelProcessor&, juce::AudioFormatReader& main, juce::int64 length,
                          juce::AudioFormatReader* sidechain, juce::AudioFormatWriter& writer,
                          const Conversion&, int blockSize, const Progress& = {});

/** Copies `length` frames of 64-bit floats from `main` to `writer` as they are stored, block
    by block: what a render that leaves the sound unchanged writes when input and output both
    hold 64-bit floats, which the engine's 32-bit path would round. Measures what a render does. */
RenderStats copyStream (SoundFileReader& main, juce::int64 length, SoundFileWriter& writer, int blockSize,
                        const Progress& = {});

/** Renders a buffer in memory, same length out as in, latency removed: for the demo and
    the editor snapshot. Returns the largest reduction seen. */
float renderBuffer (LumbrelProcessor&, juce::AudioBuffer<float>& audio, double sampleRate, int blockSize);
} // namespace lumbrel::render
