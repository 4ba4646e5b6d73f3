#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace lumbrel
{
/** The bytes of a small file the user points at (a state, a preset), or nothing, with the
    reason in a few words in `whyNot`: "not found", "a folder", "not a regular file", "too
    large" (over `maxBytes`) or "cannot be read". A device or a pipe is refused before it is
    opened, since /dev/zero never ends and a pipe with no writer never opens, and no more
    than `maxBytes` + 1 bytes are read, so a file that grows meanwhile is refused too. */
std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, size_t maxBytes, juce::String& whyNot);
} // namespace lumbrel
