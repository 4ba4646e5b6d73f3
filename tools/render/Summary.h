#pragma once

#include "RenderLoop.h"

namespace lumbrel::render
{
/** One line on what a render did: length, largest reduction, output peak, clipped samples.
    "vocal.wav -> tamed.wav: 3:25.40 at 48000 Hz, largest reduction 7.9 dB, peak -0.8 dBFS, 0 clipped" */
juce::String summaryLine (const juce::String& inputName, const juce::String& outputPath, const RenderStats&);

/** Writes "rendering 42%" over itself on stderr when stderr is a terminal, and nothing
    otherwise; several lines at once (a batch: one per file being rendered) are written over
    together. `finish` clears them for what is printed next. */
class ProgressLine
{
public:
    explicit ProgressLine (bool wanted);
    void show (const juce::String& text) { show (juce::StringArray { text }); }
    void show (const juce::StringArray& lines);
    void finish();

private:
    bool active;
    int shownLines = 0;
};
} // namespace lumbrel::render
