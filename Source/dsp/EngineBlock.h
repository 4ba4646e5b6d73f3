#pragma once

#include "ResonanceSuppressor.h"

namespace lumbrel
{
/** Runs one host block through the engine, in place. `main` holds `mainChannels`
    channels (only the first two are processed); `sidechain` holds `sidechainChannels`
    (0 when no sidechain is connected; a mono sidechain feeds both detectors).
    `engine.settings` must hold this block's settings. Allocates nothing. */
void processBlock (ResonanceSuppressor& engine, float* const* main, int mainChannels,
                   const float* const* sidechain, int sidechainChannels, int numSamples) noexcept;

/** The work of one frame, fired every hop by processBlock. */
void processFrame (ResonanceSuppressor& engine, int mainChannels, bool sidechainActive) noexcept;
} // namespace lumbrel
