#include "AnalyserPlot.h"
#include "dsp/AnalysisSnapshot.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
// The sensitivity curve's 0 dB well below the reduction's deepest line (24 dB at 45 % of the
// height), so that the flat curve never reads as a line of that scale.
constexpr float sensitivityCentre = 0.62f, sensitivitySpan = 0.26f;
} // namespace

float AnalyserPlot::xForFrequency (float hz) const noexcept
{
    // The span from 20 Hz to 20 kHz is a ratio of 1000, so 632 Hz lands halfway across. hz must be
    // above zero.
    return left + width * std::log (hz / 20.0f) / std::log (1000.0f);
}

float AnalyserPlot::frequencyForX (float x) const noexcept
{
    const float t = width > 0.0f ? (x - left) / width : 0.0f;
    return displayHz (std::clamp (t, 0.0f, 1.0f));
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
    return top + height * (sensitivityCentre - sensitivitySpan * db / 12.0f);
}

float AnalyserPlot::sensitivityForY (float y) const noexcept
{
    return height > 0.0f ? std::clamp ((sensitivityCentre - (y - top) / height) * 12.0f / sensitivitySpan, -12.0f, 12.0f) : 0.0f;
}
} // namespace lumbrel
