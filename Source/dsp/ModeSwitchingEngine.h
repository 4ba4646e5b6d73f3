#pragma once

#include "ResonanceSuppressor.h"

#include <algorithm>
#include <atomic>

namespace lumbrel
{
/** The engine in every latency mode, so that the mode can change while audio runs with
    nothing allocated or locked: the running mode fades out over 5 ms, the next one starts
    from silence (Live: from the input) and fades in over 5 ms. One mode runs at a time and
    each starts with no history, so one engine runs them all in turn: prepared for every mode
    up front, it holds room for the largest of them and the transforms of each, and preparing
    it again for the next mode allocates nothing. */
struct ModeSwitchingEngine
{
    EngineSettings settings; // this block's, for whichever mode runs
    EngineOptions options;   // read by prepare(); the latency is the running mode's
    ResonanceSuppressor suppressor;

    /** The mode whose output is heard, or is fading in. Read by the editor from any thread. */
    std::atomic<LatencyMode> running { LatencyMode::standard };

    LatencyMode target = LatencyMode::standard; // where a change under way is going
    float fadeGain = 1.0f;                      // on the running engine's output
    float fadeStep = 1.0f / 240.0f;             // per sample: 5 ms
    int64_t samplesRun = 0;                     // by the running engine since it started

    float largestCutBefore = 0.0f; // of the modes run since preparation, before the running one

    /** The engine that runs `mode`: the one engine, when that mode runs. */
    ResonanceSuppressor& engine (LatencyMode) noexcept { return suppressor; }

    /** What the editor's analyser shows: the running mode's display. */
    const AnalysisSnapshot& snapshot() const noexcept { return suppressor.snapshot; }

    /** Whether anyone reads the display, in every mode. */
    void setWatched (bool watched) noexcept;

    /** The deepest cut any mode has made since preparation (options.measureLargestCut). */
    float largestCutDb() const noexcept { return std::max (largestCutBefore, suppressor.largestCutDb); }
};

/** Prepares the engine for every mode at `sampleRate` with the settings and options, and
    runs `mode` from the first sample. Allocates. */
void prepare (ModeSwitchingEngine& modes, double sampleRate, LatencyMode mode);

/** One host block, as lumbrel::processBlock takes it, through the engine of `wanted`: the
    running one until it has faded out, if the mode has just changed. A change before the
    running engine has let out anything but its first silence takes effect at once (an LV2
    host hands over the saved mode in the first run after preparing). Allocates nothing. */
void processBlock (ModeSwitchingEngine& modes, LatencyMode wanted, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept;
} // namespace lumbrel
