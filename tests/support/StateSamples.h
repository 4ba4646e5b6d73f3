// Saved-state blocks shared by the state tests and the fuzzer's seed corpus.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

namespace lumbrel::test
{
inline const std::string xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A state block as the framework frames it: magic, length, text, zero byte; the length
    field can be forced to any value. */
inline juce::MemoryBlock frameState (const std::string& text, std::optional<int32_t> lengthField = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or (static_cast<int32_t> (text.size())));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

inline std::string repeat (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

struct MalformedState
{
    const char* what;
    juce::MemoryBlock block;
};

/** Blocks a restore must ignore. Each would set depth to 20 if it were read. */
inline std::vector<MalformedState> malformedStates()
{
    const auto good = xmlHeader + "<LUMBREL><PARAM id=\"depth\" value=\"20\"/></LUMBREL>";
    auto wrongMagic = frameState (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const std::string depth20 = "<PARAM id=\"depth\" value=\"20\"/>";

    return {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (frameState (good).getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", frameState (good, 0) },
        { "negative length", frameState (good, -5) },
        { "unparsable XML", frameState ("<LUMBREL><PARAM id=") },
        { "not XML at all", frameState ("\x01\x02 garbage \xff") },
        { "wrong root tag", frameState (xmlHeader + "<OTHER>" + depth20 + "</OTHER>") },
        // JUCE's parser recurses per level: this one overflowed the stack.
        { "nested 100000 deep", frameState (xmlHeader + "<LUMBREL>" + depth20 + repeat ("<a>", 100000)
                                            + repeat ("</a>", 100000) + "</LUMBREL>") },
        { "nested 1000 deep", frameState (xmlHeader + "<LUMBREL>" + depth20 + repeat ("<a>", 1000)
                                          + repeat ("</a>", 1000) + "</LUMBREL>") },
        { "nested 1000 unclosed", frameState (xmlHeader + "<LUMBREL>" + depth20 + repeat ("<a x='1'>", 1000)) },
        { "flat but megabytes", frameState (xmlHeader + "<LUMBREL>" + depth20
                                            + repeat ("<PARAM id=\"pad\" value=\"0\"/>", 40000) + "</LUMBREL>") },
        { "entities from a DTD", frameState ("<!DOCTYPE LUMBREL [<!ENTITY e \"<PARAM id='depth' value='20'/>\">]>"
                                             "<LUMBREL>&e;</LUMBREL>") },
        { "unknown entity", frameState (xmlHeader + "<LUMBREL><PARAM id=\"depth\" value=\"20&e;\"/></LUMBREL>") },
        // JUCE's parser stepped over the zero at the end after a cut multi-byte sequence.
        { "cut UTF-8 sequence", frameState (xmlHeader + "<LUMBREL>" + depth20 + "</LUMBREL>\xf0") },
        { "bytes that are not UTF-8", frameState (xmlHeader + "<LUMBREL>\xff\xff" + depth20 + "</LUMBREL>") },
        { "an attribute twice", frameState (xmlHeader + "<LUMBREL><PARAM id=\"mix\" id=\"depth\" value=\"20\"/></LUMBREL>") },
        // JUCE's parser reads on after a stray quote in a tag, and finds the element inside.
        { "a stray quote in a tag", frameState (xmlHeader + "<LUMBREL><PARAM\"x\" id=\"a" + depth20 + "\"/></LUMBREL>") },
        // JUCE's parser never returned from this one.
        { "an instruction in text", frameState (xmlHeader + "<LUMBREL>x<?y?>z" + depth20 + "</LUMBREL>") },
        { "markup inside a tag", frameState (xmlHeader + "<LUMBREL <!-- x --> >" + depth20 + "</LUMBREL>") },
    };
}
} // namespace lumbrel::test
