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

/** One detection pass over its slots: detect, spread, smooth, show and apply. */
void runPass (ResonanceSuppressor&, const FrameConstants&, int pass, int firstSlot, int numSlots,
              float powerWeight, bool sidechainActive) noexcept;
} // namespace lumbrel
