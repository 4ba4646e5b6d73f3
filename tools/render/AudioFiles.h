#pragma once

#include "Failure.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace lumbrel::render
{
enum class FileKind
{
    wav,
    aiff,
    flac,
    ogg
};

/** How samples are stored: integer PCM of `bits`, or float of `bits`. */
struct SampleFormat
{
    int bits = 24;
    bool isFloat = false;
};

/** An opened audio file, its reader chosen by what the file holds, not by its name. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    FileKind kind = FileKind::wav;
    SampleFormat format;
    WavLayout wav;                  // how a WAV input lays out its samples and other chunks
    juce::int64 declaredLength = 0; // the length its header claims; more than it holds if cut short
};

/** Opens `file` for reading; fails with a message naming `role` if it is no audio file we read. */
InputFile openAudio (const juce::File& file, const juce::String& role);

/** How an output file will be written. */
struct OutputPlan
{
    FileKind kind = FileKind::wav;
    SampleFormat format;
    juce::String note; // said on stderr when the format had to change
};

/** Chooses the writer from the output's extension (the input's kind when it has none)
    and a sample format that holds every bit of the input's. Fails, before any work, on
    an extension we cannot write or a depth the chosen format cannot hold. */
OutputPlan planOutput (const juce::File& output, const InputFile& input);

/** Creates the writer for `plan` on `stream` (taking it), carrying over what the input's
    format allows: a WAV input's channel mask and chunks, an AIFF input's metadata. */
std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputPlan&, std::unique_ptr<juce::OutputStream> stream,
                                                       const InputFile& input, juce::int64 expectedFrames);

juce::String nameOf (FileKind);
} // namespace lumbrel::render
