#pragma once

#include "ProcessorSettings.h"

namespace lumbrel::render
{
/** Synthesises a short harsh signal, renders it and prints a before/after table. */
void runDemo (const juce::File& folder, const Settings&);
} // namespace lumbrel::render
