#pragma once

#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace lumbrel::render
{
/** How a WAV file stores its samples, and the chunks it carries besides them. A WAV
    output written from a WAV input takes all of it over unchanged. */
struct WavLayout
{
    bool isFloat = false;
    bool extensible = false; // WAVE_FORMAT_EXTENSIBLE, with its channel mask
    juce::uint32 channelMask = 0;
    // Every chunk but fmt, fact, data, ds64 and JUNK, as found. A std::vector, since copying an
    // empty juce::MemoryBlock passes a null pointer to memcpy in JUCE 7.0.5.
    std::vector<char> otherChunks;
};

/** Our own WAV reader: integer PCM of 8 to 32 bits, 32- and 64-bit float, plain or
    extensible, RIFF or RF64. Unlike JUCE's it reads 64-bit float, and it never reads
    past the end of the file: a data chunk that claims more than the file holds gives
    only the samples that are there (`declaredLength` keeps the claim).
    Integer samples come out left-justified in 32 bits, float samples as floats. */
class WavReader : public juce::AudioFormatReader
{
public:
    /** Null if `stream` does not hold a WAV file; `whyNot` then says why, if it looked like one. */
    static std::unique_ptr<WavReader> open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    juce::int64 declaredLength = 0;
    WavLayout layout;

private:
    WavReader (juce::InputStream*);
    juce::int64 dataStart = 0;
    int bytesPerFrame = 0;
    juce::HeapBlock<char> raw;
    size_t rawSize = 0;
};

/** Our own WAV writer, for what JUCE's cannot write: 32-bit integer PCM, 64-bit float,
    the extensible header with its channel mask, and chunks passed through. Switches to
    RF64 when `expectedFrames` would not fit a RIFF size field.
    Takes integer samples left-justified in 32 bits, float samples as floats. */
class WavWriter : public juce::AudioFormatWriter
{
public:
    WavWriter (juce::OutputStream* destination, double sampleRate, int numChannels, int bitsPerSample,
               const WavLayout&, juce::int64 expectedFrames);
    ~WavWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

private:
    void writeHeader();

    WavLayout layout;
    bool rf64 = false;
    juce::int64 framesWritten = 0;
    juce::HeapBlock<char> raw;
    size_t rawSize = 0;
    bool failed = false;
};
} // namespace lumbrel::render
