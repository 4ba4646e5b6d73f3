#pragma once

#include "LatencyMode.h"
#include "SensitivityCurve.h"

#include <cstdint>

namespace lumbrel
{
/** How two channels are detected and cut. */
enum class StereoMode : int32_t
{
    linked = 0,    // one cut for both, from the louder
    leftRight = 1, // each channel on its own
    midSide = 2    // the sum and the difference, each on its own
};

/** How a peak is cut once it stands out: Soft eases in over a wide knee and stops short of the
    full depth; Hard cuts from a narrow knee down to the whole depth. */
enum class ReductionMode : int32_t
{
    soft = 0,
    hard = 1
};

/** The per-block settings, one member for each parameter, in the engine's units. A default
    EngineSettings holds every parameter at its default: the plug-in's parameter table says
    what that is. */
struct EngineSettings
{
    EngineSettings() noexcept;

    float depth;
    float sharpness;
    float selectivity;
    float attackMs;
    float releaseMs;
    ReductionMode mode;
    bool delta;
    float mix; // fraction, not percent
    float inputDb;
    float outputDb;
    float lowFreq;
    float highFreq;
    float tilt;
    SensitivityBands sensitivity = defaultSensitivityBands; // the shelves' widths are fixed there
    bool sidechain;
    StereoMode stereoMode;
    bool bypass;
    LatencyMode latency; // which engine runs; each engine's own is in its options

    bool hard() const noexcept { return mode == ReductionMode::hard; }
};
} // namespace lumbrel
