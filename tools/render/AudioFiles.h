#pragma once

#include "Failure.h"
#include "SafePaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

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

/** How an output file will be written. */
struct OutputPlan
{
    FileKind kind = FileKind::wav;
    SampleFormat format;
    bool lossy = false;
    std::vector<Chunk> chunks; // the input's chunks that go into the output
    juce::StringArray notes;   // said on stderr: what had to change, what could not be kept
};

/** The plan's note for a 64-bit float input: said unless the render copies it unchanged. */
extern const char* const doublesProcessedAsFloats;

/** Chooses the container from the output's extension (the input's kind when it has none)
    and a sample format that holds every bit of the input's. Fails, before any work, on an
    extension we cannot write, a depth the container cannot hold, or a rate or channel
    count it cannot take. */
OutputPlan planOutput (const juce::File& output, const InputFile& input);

/** Writes through libsndfile into a TemporaryFile, carrying over what the container can
    hold of the input: a WAV's channel map and its other chunks, an AIFF's chunks. Takes
    integer samples left-justified in 32 bits, float samples as float bits. */
class SoundFileWriter : public juce::AudioFormatWriter
{
public:
    SoundFileWriter (TemporaryFile&, const OutputPlan&, const InputFile&, juce::int64 expectedFrames);
    ~SoundFileWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

    /** Writes `frames` interleaved 64-bit floats; false once any write has failed. */
    bool writeDoubles (const double* interleaved, int frames);

    /** Finishes the file (the last frames, pages and header sizes are written now), and fails
        with the file system's or the encoder's reason if it could not, or if no frame was
        written to a format whose empty files libsndfile cannot make readable. */
    void close();

    /** Whether a write has failed; `throwFailure` then says why, the file system's reason first. */
    bool failed() const { return writeFailed; }
    [[noreturn]] void throwFailure() const;

private:
    TemporaryFile& file;
    ::sf_private_tag* handle = nullptr;
    FileKind kind;
    juce::int64 framesWritten = 0;
    bool isFloat = false, writeFailed = false;
    std::vector<int> interleaved;
    std::vector<float> floats;
};

/** The levels of a written file as a reader decodes it: for a lossy file, whose decoder
    rebuilds peaks that the encoder was given below full scale above it. */
struct DecodedLevels
{
    float peak = 0.0f;
    juce::int64 overFullScale = 0;
};
DecodedLevels decodedLevels (const juce::File&);

/** Writes `audio` as a 24-bit WAV file, whole or not at all: for the demo. */
void writeWavFile (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File&);

juce::String nameOf (FileKind);
} // namespace lumbrel::render
