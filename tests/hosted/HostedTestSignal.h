#pragma once

// The signal and the settings the hosted tests play through the built bundles, whichever
// way they host them.
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace lumbrel::test
{
constexpr double testRate = 48000.0;
constexpr int testLength = 24000, testLatency = 2048, testBlockSize = 512;

// Noise with two loud tones, different in each channel: something for every stereo mode to
// treat differently.
inline juce::AudioBuffer<float> testInput()
{
    juce::AudioBuffer<float> input (2, testLength);
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < testLength; ++i)
            input.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f) + 0.4f * std::sin (static_cast<float> (i) * (0.39f + 0.1f * ch)));
    return input;
}
} // namespace lumbrel::test
