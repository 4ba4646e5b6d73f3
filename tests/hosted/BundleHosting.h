#pragma once

// The built bundles, loaded through JUCE's own plug-in hosting as a host loads them: what the
// hosted tests and the stress host share.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace lumbrel::test
{
enum class Format
{
    vst3,
    lv2
};

/** "VST3" or "LV2", for the names of parameterised tests. */
std::string formatName (const testing::TestParamInfo<Format>& info);

/** The built bundle of `format`, prepared for `rate` and `blockSize`; null, with a test
    failure that says why, when it cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double rate, int blockSize);

/** Main input and output of one set, and the sidechain of another. */
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet main, juce::AudioChannelSet sidechain);
} // namespace lumbrel::test
