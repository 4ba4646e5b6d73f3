#pragma once

#include "ParameterValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace lumbrel
{
/** The user's own presets: one readable XML file per preset in a folder, holding the
    sixteen parameter values the way the saved state does. A file is read by the state's
    rules, so one written by hand with only the values that matter, or a saved state's XML
    copied into the folder, is a preset too: the parameters it leaves out keep their values.
    Loading one never moves Bypass, which stays the host's and the user's switch.

    The folder is given, so tests and tools can point it anywhere; the plug-in uses
    `defaultFolder()`. Nothing here needs an editor. Message thread (or any single thread). */
class UserPresets
{
public:
    static constexpr int formatVersion = 1;
    static constexpr const char* fileExtension = ".lumbrelpreset";

    /** <user application data>/Lumbrel/Presets */
    static juce::File defaultFolder();

    explicit UserPresets (juce::File folder = defaultFolder());

    const juce::File& folder() const noexcept { return presetFolder; }

    /** One readable preset: its name and the values it sets, Bypass never among them. */
    struct Preset
    {
        juce::String name;
        juce::File file;
        ParameterValues values;
    };

    /** A preset file that was skipped, with the reason in a few words ("not XML", "no PARAM
        elements", "depth: not a number", "written by a newer Lumbrel (formatVersion 2)"). */
    struct Skipped
    {
        juce::File file;
        juce::String reason;
    };

    struct Listing
    {
        std::vector<Preset> presets; // sorted by name, case-insensitively
        std::vector<Skipped> skipped;
    };

    /** Reads every preset file of the folder; unreadable ones are listed as skipped. */
    Listing list() const;

    /** The preset of that name (case-insensitive), if one is readable. */
    std::optional<Preset> find (const juce::String& name) const;

    /** Reads one preset file, its root the preset's own or a saved state's; on failure the
        reason is in `whyNot`, in the words of Skipped. */
    static std::optional<Preset> load (const juce::File&, juce::String& whyNot);

    /** Why a name cannot be used for a new or renamed preset, or an empty string if it can. */
    static juce::String checkName (const juce::String& name);

    enum class Outcome
    {
        saved,
        nameTaken,
        badName,
        failed
    };
    struct Result
    {
        Outcome outcome;
        juce::String message; // one line for the user when not saved
    };

    /** Saves the current parameter values under `name`. A preset of that name is only
        replaced when `replace` is true; otherwise the outcome is `nameTaken` and nothing
        is written. The file is written whole or not at all. */
    Result save (const juce::String& name, const juce::AudioProcessorValueTreeState&, bool replace) const;

    /** Gives a preset a new name; a name taken by another preset is refused. */
    Result rename (const juce::String& oldName, const juce::String& newName) const;

    /** Deletes the preset's file (the editor asks first). */
    bool remove (const juce::String& name) const;

private:
    juce::File presetFolder;
};
} // namespace lumbrel
