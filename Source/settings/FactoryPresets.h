#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace lumbrel
{
/** The factory presets. A preset moves the eleven parameters that shape the
    suppression; gains and switches (input, output, delta, sidechain, bypass) stay. */
struct LumbrelPresets
{
    struct Preset
    {
        const char* category;
        const char* name;
        float depth, sharpness, selectivity, attack, release;
        bool hard;
        float lowFreq, highFreq, tilt, mix;
        int stereo;
    };

    static constexpr int numPresets = 15;
    static const std::array<Preset, numPresets> all;

    /** The preset's name as its row under its category's heading reads: without a prefix
        that says the heading again ("Vox: Sibilance" reads "Sibilance" under VOCAL). The
        whole name stays the preset's name everywhere else. */
    static juce::String nameUnderHeading (const Preset&);

    /** Applies the preset with selector item ID `itemId` (row + 1), one host gesture per
        parameter. IDs outside 1..15 do nothing. */
    static void apply (juce::AudioProcessorValueTreeState& state, int itemId);

    /** The first row that the current parameter values match (as ParameterValues::matches
        tells), if any. */
    static std::optional<int> currentRow (const juce::AudioProcessorValueTreeState& state);
};
} // namespace lumbrel
