/*
 * Formats the closing line of a render and keeps a block of progress text in place on a terminal.
 * ProgressLine remembers how many rows it last drew; each show() erases those before drawing, so
 * finish() must run before anything else is printed to the terminal.
 */
#include "Summary.h"

#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lumbrel::render
{
namespace
{
juce::String duration (juce::int64 frames, double rate)
{
    const double seconds = rate > 0.0 ? static_cast<double> (frames) / rate : 0.0;
    const auto minutes = static_cast<int> (seconds / 60.0);
    // 9859200 frames at 48000 Hz are 205.4 seconds, shown as 3:25.40; padding to five characters
    // turns 5.40 into 05.40.
    return juce::String (minutes) + ":" + juce::String (seconds - 60.0 * minutes, 2).paddedLeft ('0', 5);
}

juce::String decibels (float gain)
{
    const double db = 20.0 * std::log10 (gain);
    // The plus sign starts where one decimal first shows 0.1, so a peak barely over full scale
    // reads 0.0. A gain of zero has no finite level and reads silent.
    return gain > 0.0f ? (db >= 0.05 ? "+" : "") + juce::String (db, 1) + " dBFS" : juce::String ("silent");
}
} // namespace

juce::String summaryLine (const juce::String& inputName, const juce::String& outputPath, const RenderStats& s)
{
    return inputName + " -> " + outputPath + ": " + duration (s.frames, s.sampleRate) + " at "
           + juce::String (juce::roundToInt (s.sampleRate)) + " Hz, largest reduction "
           + juce::String (s.largestReductionDb, 1) + " dB, peak " + decibels (s.peak)
           + (s.lossy.isNotEmpty() ? " as decoded" : "") + ", "
           + juce::String (s.overFullScale) + (s.integerOutput ? " clipped" : " over 0 dBFS")
           + (s.lossy.isNotEmpty() ? ", lossy " + s.lossy : juce::String());
}

ProgressLine::ProgressLine (bool wanted) : active (wanted && ::isatty (STDERR_FILENO) != 0) {}

void ProgressLine::show (const juce::StringArray& lines)
{
    if (! active)
        return;
    finish();
    // A line the terminal wraps would take two rows, and the next show would clear one.
    struct winsize size
    {};
    // One column is left free: 80 give 79, which is also the fallback when the width is unknown.
    const int columns = ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    juce::StringArray shown;
    for (const auto& line : lines)
        shown.add (line.substring (0, columns));
    // No newline follows the last row, so the cursor stays on it, which is where finish() counts
    // from.
    std::fputs (shown.joinIntoString ("\n").toRawUTF8(), stderr);
    std::fflush (stderr);
    shownLines = shown.size();
}

void ProgressLine::finish()
{
    // Back to the first row shown, and clear from there to the end of the screen.
    if (active && shownLines > 0)
        std::fprintf (stderr, "\r%s\x1b[J", shownLines > 1 ? ("\x1b[" + juce::String (shownLines - 1) + "A").toRawUTF8() : "");
    // With the count back at zero, a repeated call erases nothing.
    shownLines = 0;
}
} // namespace lumbrel::render
