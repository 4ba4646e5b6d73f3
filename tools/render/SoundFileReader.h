#pragma once

#include "AudioFileFormat.h"
#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

namespace lumbrel::render
{
/** An audio file read through libsndfile. Integer samples come out left-justified in 32 bits,
    exactly as stored (sf_readf_int); float samples as float bits. When the file ends before
    its header says, the samples that are there are read, the rest of the request is silence,
    and `lengthInSamples` shrinks to what the file held, so that a caller reading block by
    block notices. */
class SoundFileReader : public juce::AudioFormatReader
{
public:
    /** Opens `file`, recognised by its content; fails with a message naming `role`. */
    SoundFileReader (const juce::File& file, const juce::String& role);
    ~SoundFileReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Reads the next `count` frames into `frames`, interleaved, as 64-bit floats; returns how many there were. */
    int readDoubles (double* frames, int count);

    int format = 0;            // libsndfile's SF_FORMAT_* major and subtype
    juce::String endedBecause; // the decoder's reason, when the audio ended early with one

private:
    ::sf_private_tag* handle = nullptr;
    juce::int64 position = 0;
    std::vector<int> interleaved;
    std::vector<float> floats;
};

/** An opened audio file and what the output may keep of it. */
struct InputFile
{
    std::unique_ptr<SoundFileReader> reader;
    FileKind kind = FileKind::wav;
    SampleFormat format;
    juce::int64 declaredLength = -1; // the length its header claims, -1 if it claims none
    juce::int64 lengthSlack = 0;     // how far short of that claim a whole file may end
    std::vector<int> channelMap;     // libsndfile's SF_CHANNEL_MAP_*, empty if the file has none
    std::vector<Chunk> chunks;       // of a WAV or AIFF file, in their order
    juce::StringArray doubts;        // what about the file the user should hear of, one line each
};

/** Opens `file` for reading; fails with a message naming `role` if it is no audio file we read. */
InputFile openAudio (const juce::File& file, const juce::String& role);
} // namespace lumbrel::render
