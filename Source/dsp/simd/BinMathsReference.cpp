// The scalar reference for the per-bin kernels: the standard library's log10 and pow, one
// bin at a time, in the order the vectorised kernels must match up to rounding.
#include "dsp/simd/BinMaths.h"
#include "dsp/RangeMaximum.h"

#include <algorithm>
#include <cmath>

namespace lumbrel
{
// Scalar kernels that turn a power spectrum into per-bin gains, plus the window means and maxima
// they read, handed out as one table of function pointers. Powers are smoothed into levels in dB;
// targets sets each level against its envelope and passes the excess through knee, depth and gate;
// smoothReductions follows those targets in time and yields the gains that applyGains multiplies
// in. The kernels hold no state of their own: history lives in the caller's smoothed and state
// arrays, which must persist from one call to the next.
float kneeCurve (float x, float knee) noexcept
{
    if (x <= -knee * 0.5f)
        return 0.0f;
    // The parabola meets both neighbours: 0 at -knee/2 and knee/2 at +knee/2. With a knee of 6, an
    // excess of 0 gives 9 / 12 = 0.75 dB. A knee of 0 never gets to this division, as the two
    // tests then leave no x between them.
    if (x < knee * 0.5f)
        return (x + knee * 0.5f) * (x + knee * 0.5f) / (2.0f * knee);
    return x;
}

float depthCurve (float y, float depth, bool hard) noexcept
{
    // Written as a negated test so that a NaN in either value also returns 0, and a depth of 0
    // never divides below.
    if (! (depth > 0.0f && y > 0.0f))
        return 0.0f;
    return hard ? std::min (y, depth) : depth * (1.0f - std::exp (-0.8f * y / depth));
}

float levelGate (float levelDb) noexcept
{
    // -100 dB gives 0, -90 gives 0.5, and -80 or more gives 1.
    return std::clamp ((levelDb + 100.0f) / 20.0f, 0.0f, 1.0f);
}

namespace
{
PowerSummary smoothPower (const float* power, float* smoothed, float* levelDb, std::size_t n, std::size_t levels, float coeff)
{
    PowerSummary summary { true, true };
    for (std::size_t k = 0; k < n; ++k)
    {
        // Powers 4, 0, 0 give q = 3, 1, 0: repeating the end bins keeps the total. Since power[k -
        // 1] is read after smoothed[k - 1] is written, the two arrays must not overlap.
        const float below = k == 0 ? power[0] : power[k - 1];
        const float above = k + 1 == n ? power[n - 1] : power[k + 1];
        const float q = 0.5f * power[k] + 0.25f * below + 0.25f * above;
        smoothed[k] = std::isfinite (smoothed[k]) ? q * (1.0f - coeff) + smoothed[k] * coeff : q;
        if (k < levels)
        {
            levelDb[k] = 10.0f * std::log10 (smoothed[k] + 1e-14f);
            // A NaN level fails this comparison and so leaves the gate open.
            summary.gateShut = summary.gateShut && levelDb[k] <= -100.0f;
        }
        summary.allZero = summary.allZero && smoothed[k] == 0.0f;
    }
    return summary;
}

void targets (const float* levelDb, float* envelope, const float* tiltDecades, const float* bandWeight,
              float* target, std::size_t n, const TargetShape& shape)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        // Overwritten in place, so each call needs fresh mean powers; a second call would take the
        // logarithm of decibels.
        envelope[k] = 10.0f * std::log10 (envelope[k] + 1e-14f);
        float excess = (levelDb[k] - envelope[k] - shape.threshold) + shape.tilt * tiltDecades[k];
        if (shape.sensitivityDb != nullptr)
            excess += shape.sensitivityDb[k];
        const float reduction = depthCurve (kneeCurve (excess, shape.knee), shape.depth, shape.hard);
        target[k] = reduction * levelGate (levelDb[k]) * bandWeight[k];
    }
}

bool smoothReductions (const float* target, float* state, float* gain, std::size_t n, float attack, float release)
{
    bool allZero = true;
    for (std::size_t k = 0; k < n; ++k)
    {
        const float alpha = state[k] < target[k] ? attack : release;
        // Without the restart, one NaN in the state would feed itself into every later frame.
        state[k] = std::isfinite (state[k]) ? (1.0f - alpha) * target[k] + alpha * state[k] : target[k];
        if (gain != nullptr)
            gain[k] = std::pow (10.0f, -0.05f * state[k]);
        allZero = allZero && state[k] == 0.0f;
    }
    return allZero;
}
void power (const std::complex<float>* a, const std::complex<float>* b, float weight, float* out, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        float sum = std::norm (a[k]);
        if (b != nullptr)
            sum += std::norm (b[k]);
        out[k] = sum * weight;
    }
}

void applyGains (const float* gain, const GainMix& mix, std::complex<float>* a, std::complex<float>* b, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        const float f = mix.factor (gain[k]);
        a[k] *= f;
        if (b != nullptr)
            b[k] *= f;
    }
}

void keepLarger (const float* values, const float* floor, float* largest, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k)
    {
        const float l = floor != nullptr ? *floor : largest[k];
        largest[k] = l < values[k] ? values[k] : l;
    }
}

void windowMeans (const float* source, const float* ceiling, const int32_t* lo, const int32_t* hi,
                  const double* scale, const WindowPlan*, double* prefix, float* out, std::size_t n, std::size_t values)
{
    double sum = 0.0;
    prefix[0] = 0.0;
    for (std::size_t k = 0; k < values; ++k)
    {
        // The argument order matters: std::min returns its first argument when the comparison
        // fails, so a NaN source becomes three times the ceiling.
        sum += static_cast<double> (ceiling == nullptr ? source[k] : std::min (3.0f * ceiling[k], source[k]));
        prefix[k + 1] = sum;
    }
    // Runs only once all sums are in, which lets out overwrite ceiling. A window 2..4 takes
    // prefix[5] - prefix[2], times 1/3.
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<float> ((prefix[hi[k] + 1] - prefix[lo[k]]) * scale[k]);
}

void planWindows (const int32_t*, const int32_t*, std::size_t, WindowPlan& plan)
{
    plan.lanes = 0; // read one window at a time
}

void planMaximumWindows (const int32_t*, const int32_t*, const int32_t*, std::size_t, std::size_t, WindowPlan& plan)
{
    plan.lanes = 0;
}

void windowMaximum (const float* table, std::size_t rowLength, std::size_t n, const int32_t* level, const int32_t* lo,
                    const int32_t* hi, const WindowPlan*, float* out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = rangeMaximum (table, rowLength, level[k], lo[k], hi[k]);
}
} // namespace

const BinMaths& referenceBinMaths()
{
    // Filled by position, so the order must follow the fields of BinMaths.
    static constexpr BinMaths maths { smoothPower, targets, smoothReductions, power, applyGains, keepLarger, buildRangeMaximum,
                                      windowMaximum, planMaximumWindows, windowMeans, planWindows };
    return maths;
}
} // namespace lumbrel
