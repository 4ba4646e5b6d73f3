/*
 * Checks the factory preset table, the applying of a preset and the search for the one the
 * parameters currently match. Item ids, as apply takes them, start at 1, while rows, as currentRow
 * returns them, start at 0, so id 10 is row 9. A recorder listening to the processor's parameters
 * shows what the host would see: it counts gestures and value changes by parameter index. It is
 * created after the parameters have been given their starting values, so only the preset's own
 * effect is counted.
 */
#include "settings/FactoryPresets.h"
#include "support/TestHelpers.h"

#include <map>

using namespace lumbrel;
using namespace lumbrel::test;

namespace
{
// Counts the gestures and value changes each parameter sends to the host.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    explicit HostRecorder (LumbrelProcessor& p) : processor (p)
    {
        for (auto* param : p.getParameters())
            param->addListener (this);
    }
    // Runs while the processor still exists, as a recorder is declared after it and so destroyed
    // first; a listener left behind would be called after its death.
    ~HostRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[index]; }
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }

    LumbrelProcessor& processor;
    // Reading with [] adds a zero entry, so a check that a map is empty has to come before any
    // lookup in it.
    std::map<int, int> begins, ends, changes;
};

int indexOf (LumbrelProcessor& p, const char* id)
{
    return param (p, id).getParameterIndex();
}

// The curve's parameters are in neither list, though applying a preset flattens them as well.
const char* const covered[] = { "depth", "sharpness", "selectivity", "attack", "release", "mode",
                                "lowFreq", "highFreq", "tilt", "mix", "stereo" };
const char* const untouched[] = { "input", "output", "delta", "sidechain", "bypass" };
} // namespace

TEST (Presets, TableIsGroupedByCategory)
{
    juce::StringArray categories;
    // A category is added whenever it differs from the one before, so one split over two places
    // would appear twice and fail the comparison.
    for (const auto& preset : LumbrelPresets::all)
        if (categories.isEmpty() || categories[categories.size() - 1] != preset.category)
            categories.add (preset.category);

    EXPECT_EQ (categories, juce::StringArray ({ "INIT", "VOCAL", "ELECTRIC GUITAR", "CYMBALS", "OTHER" }));
    EXPECT_STREQ (LumbrelPresets::all[9].name, "Cymbals: Ring");
}

TEST (Presets, ApplySetsElevenParametersWithOneGestureEach)
{
    LumbrelProcessor p;
    const std::pair<const char*, float> others[] = { { "input", 6.0f }, { "output", -3.0f }, { "delta", 1.0f }, { "sidechain", 1.0f }, { "bypass", 1.0f } };
    for (auto [id, v] : others)
        setValue (p, id, v);
    // Moved away from what the preset asks for, 0 and 100, so that apply has to change them.
    setValue (p, "stereo", 2.0f);
    setValue (p, "mix", 50.0f);

    HostRecorder host (p);
    LumbrelPresets::apply (p.apvts, 8); // "E.Gtr: Max Tame"

    for (auto* id : covered)
    {
        EXPECT_EQ (host.begins[indexOf (p, id)], 1) << id;
        EXPECT_EQ (host.ends[indexOf (p, id)], 1) << id;
    }
    for (auto* id : untouched)
        EXPECT_EQ (host.begins[indexOf (p, id)] + host.changes[indexOf (p, id)], 0) << id;
    for (auto [id, v] : others)
        EXPECT_FLOAT_EQ (getValue (p, id), v) << id;

    EXPECT_FLOAT_EQ (getValue (p, "depth"), 12.0f);
    EXPECT_FLOAT_EQ (getValue (p, "mode"), 1.0f);
    EXPECT_FLOAT_EQ (getValue (p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (getValue (p, "stereo"), 0.0f);
}

TEST (Presets, EveryPresetShowsAsCurrentAfterApplying)
{
    LumbrelProcessor p;
    for (int row = 0; row < LumbrelPresets::numPresets; ++row)
    {
        LumbrelPresets::apply (p.apvts, row + 1);
        EXPECT_EQ (LumbrelPresets::currentRow (p.apvts), std::optional<int> (row)) << LumbrelPresets::all[(size_t) row].name;
    }

    LumbrelPresets::apply (p.apvts, 10); // "Cymbals: Ring" is hard
    EXPECT_FLOAT_EQ (getValue (p, "mode"), 1.0f);
    LumbrelPresets::apply (p.apvts, 9); // "Cymbals: Tame" is soft again
    EXPECT_FLOAT_EQ (getValue (p, "mode"), 0.0f);
}

TEST (Presets, DefaultsMatchInitWhateverTheGains)
{
    LumbrelProcessor p;
    EXPECT_EQ (LumbrelPresets::currentRow (p.apvts), std::optional<int> (0));

    setValue (p, "input", 6.0f);
    setValue (p, "bypass", 1.0f);
    EXPECT_EQ (LumbrelPresets::currentRow (p.apvts), std::optional<int> (0));
}

TEST (Presets, MatchingTolerance)
{
    struct Case
    {
        float depth;
        bool matches;
    };
    // Around the default depth of 6, 0.07 either way still matches and 0.08 does not. Where no
    // match is expected, no other preset may claim the settings either, as currentRow must then be
    // empty.
    const Case cases[] = { { 6.07f, true }, { 5.93f, true }, { 6.08f, false }, { 5.9f, false } };

    LumbrelProcessor p;
    for (auto c : cases)
    {
        setValue (p, "depth", c.depth);
        EXPECT_EQ (LumbrelPresets::currentRow (p.apvts).has_value(), c.matches) << c.depth;
    }
}

TEST (Presets, ItemIdsOutsideTheTableApplyNothing)
{
    LumbrelProcessor p;
    setValue (p, "depth", 17.0f);
    const auto before = saveState (p);

    for (int id : { 0, -1, 16, 1000 })
    {
        // A new recorder for each id, so its maps start empty.
        HostRecorder host (p);
        LumbrelPresets::apply (p.apvts, id);
        EXPECT_TRUE (host.begins.empty() && host.changes.empty()) << id;
    }
    EXPECT_EQ (saveState (p), before);
}

// A factory preset listens where its range and tilt say: whatever curve was drawn before, it
// leaves the curve flat, and a curve drawn afterwards makes it no longer the current preset.
TEST (Presets, EveryPresetLeavesTheCurveFlat)
{
    LumbrelProcessor p;
    setValue (p, "band3Gain", 8.0f);
    setValue (p, "band5Freq", 9000.0f);
    LumbrelPresets::apply (p.apvts, 4); // "Vox: Sibilance"
    EXPECT_EQ (getValue (p, "band3Gain"), 0.0f);
    EXPECT_NEAR (getValue (p, "band5Freq"), 7000.0f, 0.01f);
    EXPECT_EQ (LumbrelPresets::currentRow (p.apvts), std::optional<int> (3));

    setValue (p, "band3Gain", 3.0f);
    EXPECT_EQ (LumbrelPresets::currentRow (p.apvts), std::nullopt);
}
