#pragma once

#include "RenderJob.h"

namespace lumbrel::render
{
/** Renders every input into `folder` (made if missing) under its own name, `jobs` files
    at a time. One line per file as it finishes: the summary on stdout (unless `quiet`),
    or the reason it failed on stderr; a failure does not stop the others. Ends with a
    count of files rendered and failed; returns how many failed. `unnamed` are inputs whose
    names are not UTF-8 (as shown): each is refused by its name and counted as failed. */
int renderBatch (const juce::Array<juce::File>& inputs, const juce::StringArray& unnamed, const juce::File& folder,
                 int jobs, const JobOptions&, bool quiet);
} // namespace lumbrel::render
