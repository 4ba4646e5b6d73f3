#pragma once

// "-" for a render's input or output, as sox and ffmpeg take it.
#include "Failure.h"

namespace lumbrel::render
{
/** Standard input as a file that libsndfile can open twice and seek in: the file itself when
    it is one (`< in.wav`), otherwise (a pipe) a copy in an unnamed temporary file of $TMPDIR,
    which goes with the process however it ends. Fails with the reason, a full disk included. */
juce::File standardInputAsFile();

/** Where an output to standard output is rendered first, by the name of its format's
    extension: a pipe cannot be renamed over, so nothing reaches it until the file is whole. */
juce::File standardOutputStand (const juce::String& extension);

/** Fails unless standard output can take audio: not a terminal. */
void checkStandardOutput();

/** Copies `file` to standard output, every byte; a write that fails or stops short is a
    failure with the reason. A regular file behind it is synced to the disk. */
void copyToStandardOutput (const juce::File& file);
} // namespace lumbrel::render
