/*
 * Maps values to plot pixels and back on linear scales, apart from frequency, which is
 * logarithmic.
 */
#include "AnalyserPlot.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
float AnalyserPlot::xForFrequency (float hz) const noexcept
{
    // The span from 20 Hz to 20 kHz is a ratio of 1000, so 632 Hz lands halfway across. hz must be
    // above zero.
    return left + width * std::log (hz / 20.0f) / std::log (1000.0f);
}

float AnalyserPlot::frequencyForX (float x) const noexcept
{
    const float t = width > 0.0f ? (x - left) / width : 0.0f;
    return 20.0f * std::pow (1000.0f, std::clamp (t, 0.0f, 1.0f));
}

float AnalyserPlot::yForLevel (float db) const noexcept
{
    return bottom() - height * std::clamp ((db + 96.0f) / 96.0f, 0.0f, 1.0f);
}

float AnalyserPlot::yForReduction (float db) const noexcept
{
    return top + std::clamp (db, 0.0f, 24.0f) / 24.0f * 0.45f * height;
}

float AnalyserPlot::yForSensitivity (float db) const noexcept
{
    return top + height * (0.5f - 0.4f * db / 12.0f);
}

float AnalyserPlot::sensitivityForY (float y) const noexcept
{
    // Inverts yForSensitivity: a tenth of the height below the top gives 12 dB.
    return height > 0.0f ? std::clamp ((0.5f - (y - top) / height) * 12.0f / 0.4f, -12.0f, 12.0f) : 0.0f;
}
} // namespace lumbrel
