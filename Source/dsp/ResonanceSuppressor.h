#pragma once

#include "AnalysisSnapshot.h"
#include "Detection.h"
#include "DisplayFeed.h"
#include "EngineSettings.h"
#include "GainSmoothing.h"
#include "LatencyMode.h"
#include "LiveFilter.h"
#include "SensitivityCurve.h"
#include "Stft.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumbrel
{
/** How the engine computes. The reference arithmetic (the radix-2 transform and scalar
    maths) is what the fast path is checked against; skipping silence and detecting only in
    the range are exact and only switched off to prove it. */
struct EngineOptions
{
    bool referenceArithmetic = false;
    bool skipSilence = true;
    bool detectOnlyInRange = true; // no envelope, target or spread where no bin can be cut
    LatencyMode latency = LatencyMode::standard;
    bool measureLargestCut = false; // keep largestCutDb, for a renderer's summary
};

/** The engine: the units a frame passes through, in the order it passes them, and what a
    block carries from one stretch to the next. ResonanceSuppressor.cpp runs them. Sized by
    prepare(); nothing here allocates afterwards. */
struct ResonanceSuppressor
{
    AnalysisSnapshot snapshot;
    EngineSettings settings;
    EngineOptions options; // read by prepare()
    double sampleRate = 48000.0;

    Stft stft;
    Detection detection;
    SensitivityCurve sensitivity;
    GainSmoothing gains;
    DisplayFeed display;
    LiveFilter live;                 // prepared only for Live, where it takes the place of resynthesis
    RunningSums sums;                // the window means' work space, which detection and spreading take in turn
    RangeMaximumSpace maximumTables; // the range maxima's, which spreading and the display take in turn

    float inputGain = 1.0f;            // gliding towards the input level setting
    std::vector<float> gainRamp;       // the input gain per sample of one stretch, a hop's worth
    float wet = 1.0f;                  // bypass crossfade: 0 bypassed, 1 processing
    bool heardNothing = true;          // no block run since preparation or a restart
    std::array<bool, 2> passAtRest {}; // a pass whose smoothed power and reductions are all zero

    // With options.measureLargestCut: the deepest cut the output has had since preparation, in
    // dB, as it reaches the listener (through the mix and the bypass crossfade), frame by frame
    // whatever the block size.
    float largestCutDb = 0.0f;

    // A bin half as wide holds half the noise power but all of a tone's, so a tone stands
    // further out of the envelope: the threshold moves with the frame so that Low and High cut
    // a resonance as Standard does. Zero at the rate's own frame length.
    float resolutionOffsetDb = 0.0f;

    bool isLive() const noexcept { return options.latency == LatencyMode::live; }

    /** Samples by which the output lags the input. */
    int latencySamples() const noexcept { return isLive() ? 0 : stft.frameLength(); }
};

/** The settings of one frame, as the units take them. */
struct FrameConstants
{
    float powerCoeff; // 20 ms smoothing of the detector power
    float depth;      // dB, 0..24
    float threshold;  // dB of excess over the envelope before reduction starts
    float knee;       // dB
    float lowEdge;    // log2 Hz
    float highEdge;   // log2 Hz
    float attackCoeff;
    float releaseCoeff;
    float mix;              // 0..1
    float outputGain;       // linear
    float sensitivityGlide; // the share of a band's move left after one frame

    static FrameConstants from (const ResonanceSuppressor&) noexcept;
};

/** Sizes and fills every table and buffer for `sampleRate` (non-positive or NaN means
    48 kHz) and the latency mode of `engine.options`, clears all history and publishes an empty display. `engine.settings` must
    already hold the current settings. */
void prepare (ResonanceSuppressor& engine, double sampleRate);

/** Prepares the engine again at its rate, for the latency mode of `engine.options`, as
    prepare() does. Allocates nothing and takes no lock once the engine has been prepared at
    that rate for that mode and for the mode with the longest frame, as ModeSwitchingEngine
    prepares it. */
void prepareAgain (ResonanceSuppressor& engine) noexcept;

/** Forgets all history, as preparation leaves the engine, for its current settings, without
    allocating: the output restarts from silence (Live: from the input). */
void restart (ResonanceSuppressor& engine) noexcept;

/** Runs one host block through the engine, in place. `main` holds `mainChannels`
    channels (only the first two are processed); `sidechain` holds `sidechainChannels`
    (0 when no sidechain is connected; a mono sidechain feeds both detectors).
    `engine.settings` must hold this block's settings; the first block after preparation or a
    restart takes them as they stand, without gliding from those the engine was prepared with
    (a host may activate the plug-in first and give it its settings with the first block).
    Allocates nothing. */
void processBlock (ResonanceSuppressor& engine, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept;
} // namespace lumbrel
