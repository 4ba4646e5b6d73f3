#pragma once

#include "ProcessorSettings.h"
#include "RenderLoop.h"

namespace lumbrel::render
{
/** Everything a render needs besides its input and output. */
struct JobOptions
{
    Settings settings;
    juce::File sidechain, saveState;
    bool dither = false;
    bool noClobber = false; // an output that exists is refused, and kept, never replaced
    bool toStandardOutput = false; // the output file is only where the render is kept until it goes to stdout
    std::vector<juce::File> otherInputs; // a batch's other inputs: never written over either
};

using Warn = std::function<void (const juce::String&)>;

/** Renders `input` to `output` through a processor of its own, in the steps listed in
    RenderSteps.h. Everything is checked, and the temporary files made, before the first
    sample is processed. On failure nothing is left behind and nothing read is touched. Safe to run on
    several threads at once. */
RenderStats renderFile (const juce::File& input, const juce::File& output, const JobOptions&,
                        const Warn& warn, const Progress& progress = {});
} // namespace lumbrel::render
