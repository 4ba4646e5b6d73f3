#pragma once

#include "SoundFileReader.h"

namespace lumbrel::render
{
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

/** libsndfile's SF_FORMAT_* major format, subtype and byte order for `plan`. */
int sndfileFormatOf (const OutputPlan& plan);
} // namespace lumbrel::render
