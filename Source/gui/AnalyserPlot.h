#pragma once

namespace lumbrel
{
/** Where things sit on the analyser's plot, in the view's pixels: frequency across on a
    logarithmic scale from 20 Hz to 20 kHz; the input level rising from the bottom (0 to
    -96 dB); the reduction hanging from the top (24 dB at 45 % of the height); the
    sensitivity curve about 62 % of the height, below the reduction's deepest line (12 dB
    either way at 26 % of the height, clear of the readout). */
struct AnalyserPlot
{
    float left, top, width, height;

    float right() const noexcept { return left + width; }
    float bottom() const noexcept { return top + height; }

    float xForFrequency (float hz) const noexcept;
    float frequencyForX (float x) const noexcept; // held to 20 Hz .. 20 kHz
    float yForLevel (float db) const noexcept;
    float yForReduction (float db) const noexcept;
    float yForSensitivity (float db) const noexcept;
    float sensitivityForY (float y) const noexcept; // held to -12 .. 12 dB
};
} // namespace lumbrel
