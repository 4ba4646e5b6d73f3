#pragma once

#include "Failure.h"

#include <optional>
#include <utility>
#include <vector>

class LumbrelProcessor;

namespace lumbrel::render
{
/** What the processor is set to, in the order it is applied: a saved state, a preset,
    then each --set value. */
struct Settings
{
    juce::File state;
    juce::String preset;                                        // name or number, empty for none
    std::vector<std::pair<juce::String, juce::String>> sets;    // ID and value text, as typed
    int blockSize = 512;
};

/** Applies `settings` to the processor. Fails on an unreadable state file, an unknown
    preset or parameter, and a value that is malformed or out of range. */
void configure (LumbrelProcessor&, const Settings&);

/** Whether --set names the parameter `id`. */
bool setsParameter (const Settings&, const char* id);

/** The factory preset named or numbered (as --list-presets numbers them) by `nameOrNumber`,
    as a preset selector item ID; fails with the reason if there is none. */
int findPreset (const juce::String& nameOrNumber);

juce::String listPresets();
juce::String listParameters();

/** The sixteen parameter values in their units, one per line. */
juce::String describeState (LumbrelProcessor&);
} // namespace lumbrel::render
