#pragma once

#include "AlignedVector.h"
#include "AnalysisSnapshot.h"
#include "BinWindows.h"
#include "Detection.h"
#include "DisplayFeed.h"
#include "GainSmoothing.h"
#include "dsp/simd/BinMaths.h"
#include "Stft.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** What the main bus carries, as the channel badge shows it. */
enum class ChannelState : int
{
    Mono = 0,
    Stereo = 1,
    StereoIdentical = 2
};

/** The per-block settings, read from the parameter values. */
struct EngineSettings
{
    float depth = 6.0f;
    float sharpness = 4.0f;
    float selectivity = 3.5f;
    float attackMs = 5.0f;
    float releaseMs = 60.0f;
    bool hard = false;
    bool delta = false;
    float mix = 1.0f; // fraction, not percent
    float inputDb = 0.0f;
    float outputDb = 0.0f;
    float lowFreq = 40.0f;
    float highFreq = 20000.0f;
    float tilt = 0.0f;
    bool sidechain = false;
    int32_t stereoMode = 0; // 0 Linked, 1 L / R, 2 Mid / Side
    bool bypass = false;
};

/** How the engine computes. The reference arithmetic (the radix-2 transform and scalar
    maths) is what the fast path is checked against; skipping silence is exact and only
    switched off to prove it. */
struct EngineOptions
{
    bool referenceArithmetic = false;
    bool skipSilence = true;
};

/** The engine state. Sized by prepare(); nothing here allocates afterwards. */
struct ResonanceSuppressor
{
    AnalysisSnapshot snapshot;
    EngineSettings settings;
    EngineOptions options; // read by prepare()

    double sampleRate = 48000.0;

    Stft stft;
    std::vector<float> gainRamp; // input gain per sample of one stretch, a hop's worth

    Detection detection;

    GainSmoothing gains;

    std::array<bool, 2> passAtRest {}; // a pass whose smoothed power and reductions are all zero

    float inputGain = 1.0f;
    float wet = 1.0f; // bypass crossfade: 0 bypassed, 1 processing

    DisplayFeed display;

    /** Samples by which the output lags the input. */
    int latencySamples() const noexcept { return stft.frameLength(); }
};

/** Frame length for a sample rate: 2048 up to 50 kHz, 4096 up to 100 kHz, 8192 above. */
int frameLengthFor (double sampleRate);

/** Sizes and fills every table and buffer for `sampleRate` (non-positive or NaN means
    48 kHz), clears all history and publishes an empty display. `engine.settings` must
    already hold the current settings. */
void prepare (ResonanceSuppressor& engine, double sampleRate);
} // namespace lumbrel
