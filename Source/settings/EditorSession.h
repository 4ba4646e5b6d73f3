#pragma once

#include "ABCompare.h"
#include "EditHistory.h"
#include "UserPresets.h"

namespace lumbrel
{
/** What the editor keeps between its windows: the A/B slots, the undo history and the
    folder of the user's presets. Owned by the processor; only the A/B slots are saved. */
struct EditorSession
{
    explicit EditorSession (juce::AudioProcessorValueTreeState& parameters)
        : compare (parameters), history (parameters, compare) {}

    ABCompare compare;
    EditHistory history;
    UserPresets userPresets;
};
} // namespace lumbrel
