#pragma once

#include "OutputPlan.h"
#include "SafePaths.h"

struct sf_private_tag; // libsndfile's SNDFILE

namespace lumbrel::render
{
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
} // namespace lumbrel::render
