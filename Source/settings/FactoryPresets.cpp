/*
 * Holds the table of built-in presets and moves settings between it and the plugin's parameters.
 * Both directions go through valuesOf, which turns a row into a ParameterValues: apply writes that
 * set to the tree and currentRow compares the same set with it, so the two agree on what a preset
 * covers. No chosen preset is remembered here; it is worked out from the parameters on each call.
 */
#include "FactoryPresets.h"
#include "ParameterValues.h"
#include "plugin/Parameters.h"

namespace lumbrel
{
using ParamID::attack, ParamID::depth, ParamID::highFreq, ParamID::lowFreq,
    ParamID::mix, ParamID::mode, ParamID::release, ParamID::selectivity,
    ParamID::sharpness, ParamID::stereo, ParamID::tilt;

// A row's position is its identity, since selector IDs are row + 1: inserting a row shifts the ID
// of each one after it. Surplus rows fail to compile, but missing ones would leave zeroed entries
// with null names.
const std::array<LumbrelPresets::Preset, LumbrelPresets::numPresets> LumbrelPresets::all { {
    //  category           name                   depth sharp  sel  att  rel   hard   low    high   tilt mix  st
    { "INIT", "Init", 6, 4, 3.5, 5, 60, false, 40, 20000, 0, 100, 0 },
    { "VOCAL", "Vox: Harshness", 5, 5, 4, 4, 80, false, 1500, 9000, 0.5, 100, 0 },
    { "VOCAL", "Vox: Presence Bite", 6, 5.5, 4.5, 3, 60, false, 2000, 5500, 0, 100, 0 },
    { "VOCAL", "Vox: Sibilance", 7, 6.5, 5, 1.5, 40, false, 4500, 12000, 0, 100, 0 },
    { "ELECTRIC GUITAR", "E.Gtr: Fizz Tamer", 9, 4, 3, 6, 90, false, 2500, 10000, 1.5, 100, 0 },
    { "ELECTRIC GUITAR", "E.Gtr: Ice Pick", 8, 6, 4, 3, 70, false, 2500, 6000, 0, 100, 0 },
    { "ELECTRIC GUITAR", "E.Gtr: Smooth Lead", 7, 3.5, 3, 8, 110, false, 1200, 8000, 1, 100, 0 },
    { "ELECTRIC GUITAR", "E.Gtr: Max Tame", 12, 5, 2.5, 4, 80, true, 1500, 9000, 1, 100, 0 },
    { "CYMBALS", "Cymbals: Tame", 7, 5, 4, 1.5, 50, false, 3000, 16000, 1.5, 100, 0 },
    { "CYMBALS", "Cymbals: Ring", 10, 8, 5.5, 2, 120, true, 3000, 14000, 0, 100, 0 },
    { "CYMBALS", "Hats: Smooth", 6, 4.5, 4, 1, 35, false, 5000, 16000, 2, 100, 0 },
    { "OTHER", "A.Gtr: Zing", 5, 5, 4, 4, 70, false, 2000, 8000, 0.5, 100, 0 },
    { "OTHER", "Strings: Bow Edge", 6, 4.5, 3.5, 6, 100, false, 2500, 9000, 1, 100, 0 },
    { "OTHER", "Synth: Harsh Lead", 8, 4, 3, 5, 80, false, 1500, 12000, 1, 100, 0 },
    { "OTHER", "Mix: Gentle", 3, 3, 5, 10, 150, false, 200, 16000, 1, 100, 0 },
} };

namespace
{
// The prefixes of the factory names that say again what a category's heading says.
struct HeadingPrefix
{
    const char* category;
    const char* prefix;
};
constexpr HeadingPrefix headingPrefixes[] = { { "VOCAL", "Vox: " }, { "ELECTRIC GUITAR", "E.Gtr: " }, { "CYMBALS", "Cymbals: " } };

// The eleven covered parameters with the preset's value for each, in the order they are set,
// and the sensitivity curve flat: a preset's range and tilt say where it listens.
ParameterValues valuesOf (const LumbrelPresets::Preset& p)
{
    // Both the write and the match depend on this list, so a field left out here is neither set
    // nor compared.
    return ParameterValues { { depth, p.depth }, { sharpness, p.sharpness }, { selectivity, p.selectivity }, { attack, p.attack }, { release, p.release }, { mode, p.hard ? 1.0f : 0.0f }, { lowFreq, p.lowFreq }, { highFreq, p.highFreq }, { tilt, p.tilt }, { mix, p.mix }, { stereo, static_cast<float> (p.stereo) } }
        .withFlatCurveWhereMissing();
}
} // namespace

void LumbrelPresets::apply (juce::AudioProcessorValueTreeState& state, int itemId)
{
    // ID 1 picks row 0 and ID 15 picks row 14; the check keeps 0 from wrapping to a huge index in
    // the cast.
    if (itemId > 0 && itemId <= numPresets)
        valuesOf (all[static_cast<size_t> (itemId - 1)]).applyTo (state);
}

std::optional<int> LumbrelPresets::currentRow (const juce::AudioProcessorValueTreeState& state)
{
    // Table order breaks ties: if two rows lie within tolerance of the same settings, the earlier
    // one is reported.
    for (int row = 0; row < numPresets; ++row)
        if (valuesOf (all[static_cast<size_t> (row)]).matches (state))
            return row;
    return std::nullopt;
}

juce::String LumbrelPresets::nameUnderHeading (const Preset& preset)
{
    const juce::String name (preset.name);
    // Category and prefix must both fit, so "Cymbals: Ring" becomes "Ring" while "Hats: Smooth"
    // stays whole under CYMBALS.
    for (const auto& h : headingPrefixes)
        if (juce::String (h.category) == preset.category && name.startsWith (h.prefix))
            return name.substring (juce::String (h.prefix).length());
    return name;
}
} // namespace lumbrel
