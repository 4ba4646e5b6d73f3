#pragma once

#include "ResonanceSuppressor.h"

// The steps of one STFT frame, in the order processFrame runs them.
namespace lumbrel
{
/** Per-frame constants, from the settings of the current block. */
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
    float mix;        // 0..1
    float outputGain; // linear

    static FrameConstants from (const ResonanceSuppressor&) noexcept;
};

// Gain smoothing and application
void spreadTargets (ResonanceSuppressor&, const float* targetsDb) noexcept;
/** Returns whether every reduction of the pass is zero. `withGains` false leaves binGain alone. */
bool smoothGains (ResonanceSuppressor&, const FrameConstants&, int pass, bool withGains = true) noexcept;
/** Multiplies the spectra of the pass's audible slots (one may be null) by the gains with mix,
    delta, output and bypass folded in. */
void applyGains (ResonanceSuppressor&, const FrameConstants&, ChannelSlot* first, ChannelSlot* second) noexcept;

/** One detection pass over its slots: detect, spread, smooth, show and apply. */
void runPass (ResonanceSuppressor&, const FrameConstants&, int pass, int firstSlot, int numSlots,
              float powerWeight, bool sidechainActive) noexcept;
} // namespace lumbrel
