#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace lumbrel::render
{
/** The containers the tool writes, chosen by the output's extension. An input of another
    kind libsndfile reads (AU, VOC, ...) is `other`, and written as WAV unless named. */
enum class FileKind
{
    wav,
    w64,
    aiff,
    aifc,
    caf,
    flac,
    ogg,
    opus,
    mp3,
    other
};

juce::String nameOf (FileKind);

/** The length of a file whose header does not say how long it is (an Ogg stream cut before its
    last page): far beyond any real file, yet with room to add a latency to it. */
constexpr juce::int64 unknownLength = std::numeric_limits<juce::int64>::max() / 4;

/** How samples are stored: integer PCM of `bits`, or float of `bits`. An encoding that packs
    integers (u-law, ADPCM, ALAC...) is libsndfile's subtype in `encoding`, with `bits` the
    integer depth that holds every sample it decodes to. */
struct SampleFormat
{
    int bits = 24;
    bool isFloat = false;
    int encoding = 0; // 0: plain PCM or float
};

/** A chunk of a WAV or AIFF file that holds no audio (cue points, loops, text...), as found. */
struct Chunk
{
    juce::String id;
    std::vector<char> bytes;
};
} // namespace lumbrel::render
