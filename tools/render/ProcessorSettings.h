#pragma once

#include "Failure.h"
#include "settings/UserPresets.h"

#include <optional>
#include <utility>
#include <vector>

namespace lumbrel
{
class LumbrelProcessor;
}

namespace lumbrel::render
{
/** What the processor is set to, in the order it is applied: a saved state, a preset,
    then each --set value. */
struct Settings
{
    juce::File state;
    juce::String preset;                                     // name or number, empty for none
    std::vector<std::pair<juce::String, juce::String>> sets; // ID and value text, as typed
    int blockSize = 512;
};

/** The preset file `settings` reads (a user preset, or one named by its path), if any: it is
    read as the state file is, and guarded as one. */
juce::File presetFileOf (const Settings&);

/** Applies `settings` to the processor. Fails on an unreadable state file, an unknown
    preset or parameter, and a value that is malformed or out of range. Returns what a
    state file held that could not be taken as it was (a clamped value), one line each. */
juce::StringArray configure (LumbrelProcessor&, const Settings&);

/** Whether the settings make the processor an identity: bypassed, or depth or mix at 0 with
    the input and output gains at 0 dB and delta off. The output is then the input, bit for bit. */
bool leavesTheSoundUnchanged (LumbrelProcessor&);

/** What in the settings is legal but likely not what was meant (a band whose low edge is
    above its high one), one line each. */
juce::StringArray doubtsAbout (LumbrelProcessor&);

/** Whether --set names the parameter `id`. */
bool setsParameter (const Settings&, const char* id);

/** A preset to apply: a factory preset (its selector item ID) or one of the user's. */
struct PresetChoice
{
    int factoryItemId = 0;
    std::optional<UserPresets::Preset> user;
};

/** The preset named or numbered (as --list-presets numbers them) by `nameOrNumber`: a
    factory preset, then a user preset of that name, or a preset file given by its path.
    Fails with the reason if there is none. */
PresetChoice findPreset (const juce::String& nameOrNumber, const UserPresets& = UserPresets());

/** The factory presets by category, then the user's, numbered; then any preset files that
    were skipped, with the reason. */
juce::String listPresets (const UserPresets& = UserPresets());
juce::String listParameters();

/** The parameter values in their units, one per line. */
juce::String describeState (LumbrelProcessor&);
} // namespace lumbrel::render
