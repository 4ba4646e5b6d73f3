#pragma once

#include "ProcessorSettings.h"

namespace lumbrel::render
{
/** Builds the real editor at `scale`, after feeding `input` (if any) through the processor
    so that the analyser and the channel badge show it, and writes a PNG of the window. */
void writeSnapshot (const juce::File& png, double scale, const juce::File& input, const Settings&);
} // namespace lumbrel::render
