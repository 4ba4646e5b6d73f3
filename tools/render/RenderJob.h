#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <utility>
#include <vector>

class LumbrelProcessor;

namespace lumbrel::render
{
/** A failure with the one line the user sees. */
struct Failure : std::runtime_error
{
    explicit Failure (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

struct Settings
{
    juce::String preset;                                  // name, empty for none
    std::vector<std::pair<juce::String, juce::String>> sets;
    juce::File state, saveState, sidechain;
    int blockSize = 512;
};

/** Opens a mono or stereo audio file to process; anything else fails with its reason. */
std::unique_ptr<juce::AudioFormatReader> openMainInput (juce::AudioFormatManager&, const juce::File& input);

/** Reads the whole file into a buffer of `channels` channels. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader&, int channels);

/** Loads a state file, applies the preset and the --set values, in that order. */
void configure (LumbrelProcessor&, const Settings&);

/** Renders `input` to `output` through the processor, latency removed, in the input's
    format and bit depth. Writes a temporary file beside `output` and renames it at the end. */
void renderFile (const juce::File& input, const juce::File& output, const Settings&);

/** Runs audio through a prepared processor in blocks and returns it with the latency
    removed: same length as the input. `sidechain` may be empty. Returns the largest
    reduction the engine published. */
float process (LumbrelProcessor&, juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& sidechain,
               double sampleRate, int blockSize, bool showProgress);

juce::String listPresets();
juce::String listParameters();
} // namespace lumbrel::render
