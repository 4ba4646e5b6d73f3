#include "SensitivityCurve.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
namespace
{
// A bell g / (1 + u^2)^2 is at half its gain where u^2 = sqrt 2 - 1: this scales the distance
// from its centre so that happens half its width away. Its skirts fall as the fourth power, so
// two widths away it is down to a fiftieth.
constexpr float bellScale = 1.2871885f; // 2 sqrt (sqrt 2 - 1)

// Octaves over which a shelf makes the middle of its move (t = 1 is 85 % of the way).
constexpr float shelfSpan = 0.5f;

float clampedGain (float db) noexcept { return std::clamp (db, -12.0f, 12.0f); }
float clampedWidth (float octaves) noexcept { return std::clamp (octaves, 0.1f, 4.0f); }
float octaveOf (float hz) noexcept { return std::log2 (std::clamp (hz, 20.0f, 20000.0f)); }

// The share of a bell's gain `distance` octaves from its centre, `scale` being bellScale over
// its width; and of a shelf's, `direction` being ±1 over shelfSpan (minus for the low shelf).
// Plain arithmetic, for the per-bin loops to take several bins at once.
inline float bellShare (float distance, float scale) noexcept
{
    const float u = distance * scale;
    const float d = 1.0f + u * u;
    return 1.0f / (d * d);
}

inline float shelfShare (float distance, float direction) noexcept
{
    const float t = distance * direction;
    return 0.5f + 0.5f * t / std::sqrt (1.0f + t * t);
}

float bellScaleFor (const SensitivityBand& band) noexcept { return bellScale / clampedWidth (band.widthOctaves); }
float shelfDirectionFor (SensitivityShape shape) noexcept { return (shape == SensitivityShape::lowShelf ? -1.0f : 1.0f) / shelfSpan; }

// Moves `value` a frame's way to `target` and lands on it once within `close`.
void glideTo (float& value, float target, float glide, float close) noexcept
{
    value = target + (value - target) * glide;
    if (std::abs (value - target) < close)
        value = target;
}
} // namespace

float sensitivityDb (const SensitivityBands& bands, float octave) noexcept
{
    float sum = 0.0f;
    for (int b = 0; b < numSensitivityBands; ++b)
    {
        const auto& band = bands[static_cast<std::size_t> (b)];
        const float gain = clampedGain (band.gainDb);
        if (gain == 0.0f)
            continue;
        const auto shape = sensitivityShape (b);
        const float distance = octave - octaveOf (band.hz);
        sum += gain * (shape == SensitivityShape::bell ? bellShare (distance, bellScaleFor (band)) : shelfShare (distance, shelfDirectionFor (shape)));
    }
    return sum;
}

void SensitivityCurve::prepare (const std::vector<float>& binOctaves, const SensitivityBands& bands)
{
    octaves = &binOctaves;
    curveDb.assign (binOctaves.size(), 0.0f);
    reset (bands);
}

void SensitivityCurve::reset (const SensitivityBands& bands) noexcept
{
    now = bands;
    workOutBins();
}

void SensitivityCurve::follow (const SensitivityBands& bands, float glide) noexcept
{
    if (now == bands)
        return; // at rest: the usual case, and free

    bool moved = false;
    for (std::size_t b = 0; b < now.size(); ++b)
    {
        auto& band = now[b];
        const auto before = band;
        const auto& target = bands[b];

        // Frequency glides in octaves, as the ear and the display hear and show it.
        float octave = octaveOf (band.hz);
        const float targetOctave = octaveOf (target.hz);
        glideTo (octave, targetOctave, glide, 0.001f);
        band.hz = octave == targetOctave ? target.hz : std::exp2 (octave);
        glideTo (band.gainDb, target.gainDb, glide, 0.01f);
        glideTo (band.widthOctaves, target.widthOctaves, glide, 0.001f);

        moved = moved || band != before;
    }
    if (moved)
        workOutBins();
}

void SensitivityCurve::workOutBins() noexcept
{
    flat = std::all_of (now.begin(), now.end(), [] (const SensitivityBand& b) { return clampedGain (b.gainDb) == 0.0f; });
    if (flat)
        return;

    // Band by band over all bins, one loop per shape of plain arithmetic that the compiler
    // turns into vector instructions: a moving curve is worked out again every frame.
    std::fill (curveDb.begin(), curveDb.end(), 0.0f);
    const float* octave = octaves->data();
    float* out = curveDb.data();
    const std::size_t n = curveDb.size();
    for (int b = 0; b < numSensitivityBands; ++b)
    {
        const auto& band = now[static_cast<std::size_t> (b)];
        const float gain = clampedGain (band.gainDb);
        if (gain == 0.0f)
            continue;
        const float centre = octaveOf (band.hz);
        const auto shape = sensitivityShape (b);
        if (shape == SensitivityShape::bell)
        {
            const float scale = bellScaleFor (band);
            for (std::size_t k = 0; k < n; ++k)
                out[k] += gain * bellShare (octave[k] - centre, scale);
        }
        else
        {
            const float direction = shelfDirectionFor (shape);
            for (std::size_t k = 0; k < n; ++k)
                out[k] += gain * shelfShare (octave[k] - centre, direction);
        }
    }
}
} // namespace lumbrel
