#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lumbrel
{
/** Largest XML text a state block may carry. A saved state is about a kilobyte; a block
    hundreds of times that size is not one of ours. */
inline constexpr int maxStateTextBytes = 256 * 1024;

/** Deepest element nesting a state block may have. A state is a root with flat children. */
inline constexpr int maxStateNesting = 8;

/** The XML of a state block framed as the framework frames it (magic, length, text), or
    nothing if the block is malformed. Text that is larger or nested deeper than the limits
    above, that is not valid UTF-8, or that uses XML the plug-in never writes (a DTD,
    unknown entities, stray characters inside tags) is refused before it reaches the
    parser: JUCE's parser recurses once per nesting level, so a crafted block would
    overflow the stack, and it reads past the text after a cut UTF-8 sequence. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The XML of a state's text without the block's frame, as a preset file holds it, read by
    the rules of readStateXml; nothing for text that breaks them or holds a zero byte. */
std::unique_ptr<juce::XmlElement> readStateText (const char* text, size_t length);

/** The root of a saved state: the type of the processor's parameter tree. */
inline constexpr const char* stateRootTag = "LUMBREL";

/** Prepares a restored state for `state.replaceState`: the root takes the tree's own type
    name, a parameter child whose value is not a finite number (as parseNumber reads one) is
    dropped and every parameter without a child gets one holding its current value, so that
    parameter keeps what it has; a `uiScale` that is not a finite number gives way to the
    current one. Children and attributes the plug-in does not know stay as they are. */
void sanitiseRestoredState (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& state);
} // namespace lumbrel
